#pragma once

#include "foundation/Map.h"
#include "foundation/String.h"
#include "foundation/Variant.h"

#include <cstdint>

// Every setting is a row of the Settings table; the store holds the whole
// table in memory as key -> value and writes each change through to the
// table at once. Keys are case-sensitive. Values are stored as the variant's
// text and read back as string variants; reads convert on the way out.
//
// Every read names its default: the caller sets its variable to the default
// and the getter leaves it untouched for an absent key. A table that could
// not be read is not an empty one: IsLoaded tells them apart, and the store
// tries the table again at the next Instance() until it has read it.
class ClsSettings : public ClsMap<ClsString, ClsVariant>
{
public:
    // The process-wide store, made on the first call and loaded from the
    // table of the shared connection.
    static ClsSettings& Instance();
    // Frees the store; the next Instance makes and loads a new one.
    static void Destroy();

    // False while the table could not be read; error then says why.
    bool IsLoaded() const { return loaded; }

    // True and out set when the key is present; false, out untouched, when it
    // is absent (or the table could not be read).
    bool GetString(const ClsString& key, ClsString& out) const;
    bool GetInt(const ClsString& key, int32_t& out) const;
    bool GetDouble(const ClsString& key, double& out) const;

    // Writes the value's text to the table, then keeps the typed value. False
    // when the table refused it, or could not be read (a write would then not
    // know whether the key already has a row); the store is then unchanged
    // and error says why.
    [[nodiscard]] bool Set(const ClsString& key, ClsVariant& value);
    // Deletes the key's rows; true also for an absent key. False, with error,
    // when the table refused it.
    [[nodiscard]] bool Remove(const ClsString& key);

    // The table's schema step from version from to from + 1.
    [[nodiscard]] static bool UpgradeTable(int32_t from, int32_t to);

    ClsString error;

private:
    ClsSettings() = default;
    [[nodiscard]] bool Load();
    [[nodiscard]] bool Refuse(const char* text);
    // out = convert(a copy of the value) when the key is present.
    template <typename Out, typename Convert>
    bool Read(const ClsString& key, Out& out, Convert convert) const;

    bool loaded = false;
};
