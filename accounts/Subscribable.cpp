/*
 * Keeps the subscription tiers' table: its columns and query keys, and the steps that create it,
 * add a bits mask and, from version 63, remap stored masks and seed two named tiers. The seeding
 * step records the id of "Legacy Songs" in LegacySubscribableId, which later steps of other tables
 * read through FindLegacySubscribable. That function looks the tier up by name when the seeding
 * step did not run in this process. Reads go through ClsRecordset and writes through ClsTableStep.
 */
#include "accounts/Subscribable.h"

#include "data/Recordset.h"
#include "data/TableStep.h"

int64_t LegacySubscribableId = 0;

namespace
{
// Masks of the tiers; this program only stores and merges them.
constexpr int32_t firstMask = 1;            // every tier stored before masks existed
constexpr int32_t songsMask = 1 << 1;       // replaces firstMask
constexpr int32_t oldSongsMask = 1 << 2;    // an older tier mask
constexpr int32_t playlistsMask = 1 << 3;   // replaces oldSongsMask
constexpr int32_t legacySongsMask = 1 << 4; // "Legacy Songs"
constexpr int32_t freeSongsMask = 1 << 5;   // "Free Songs"

// The id of the tier named name, 0 when there is none; false when the
// query fails.
bool FindTier(const char* name, int64_t& id)
{
    ClsString sql;
    sql.Format("SELECT id FROM Subscribables WHERE name = '%s'", name);
    ClsRecordset recordset;
    if (!recordset.Prepare(sql)) return false;
    id = 0;
    // A found row gives its id, and the answer is whether the id could be read. No row leaves id
    // at 0, and the answer is then whether the query ran without failing, so "not there" and
    // "failed" stay apart.
    if (recordset.Next(true)) return recordset.GetInt64(0, id);
    return !recordset.Failed();
}

bool InsertTier(const char* name, int32_t bits, int64_t& id)
{
    ClsSubscribable tier;
    tier.name = ClsString::FromText(name);
    tier.bits = bits;
    if (!tier.Insert()) return false;
    id = tier.id;
    return true;
}

bool SeedTiers()
{
    ClsString sql;
    // Stored masks 1 become 2, and 4 become 8. Neither target is the other pair's source, so a row
    // is remapped at most once.
    for (auto [from, to] : {std::pair{firstMask, songsMask}, {oldSongsMask, playlistsMask}})
    {
        sql.Format("UPDATE Subscribables SET bits = %d WHERE bits = %d", to, from);
        if (!ClsTableStep::Run({sql.CStr()})) return false;
    }
    int64_t legacy = 0;
    // Each tier is looked up by name before it is inserted, so running the step again adds no
    // second tier.
    if (!FindTier("Legacy Songs", legacy) ||
        (legacy == 0 && !InsertTier("Legacy Songs", legacySongsMask, legacy)))
        return false;
    LegacySubscribableId = legacy;
    int64_t free = 0;
    return FindTier("Free Songs", free) && (free != 0 || InsertTier("Free Songs", freeSongsMask, free));
}
} // namespace

std::span<const ClsColumn<ClsSubscribable>> ClsSubscribable::Columns()
{
    static const ClsColumn<ClsSubscribable> columns[] = {
        {"name", &ClsSubscribable::name},
        {"stripeCode", &ClsSubscribable::stripeCode},
        {"bits", &ClsSubscribable::bits},
    };
    return columns;
}

std::span<const ClsQueryKey> ClsSubscribable::QueryKeys()
{
    // The bits key tests bits & value, so it selects tiers that share any bit with the given mask:
    // value 10 matches tiers with bits 2 or 8.
    static const ClsQueryKey keys[] = {
        {"id", "id = %s", QueryLiteral},
        {"name", "name like %s", QueryContains},
        {"stripeCode", "stripeCode like %s", QueryContains},
        {"bits", "bits & %s", QueryLiteral},
    };
    return keys;
}

bool ClsSubscribable::UpgradeTable(int32_t from, int32_t)
{
    switch (from)
    {
    case 46:
        return ClsTableStep::Run(
            {"CREATE TABLE Subscribables (id INTEGER PRIMARY KEY,name TEXT NOT NULL,stripeCode "
             "TEXT NOT NULL)"});
    case 53:
    {
        ClsString copy;
        // Every row kept through the rebuild gets firstMask, which the step from 63 later turns
        // into songsMask.
        copy.Format(
            "INSERT INTO Subscribables (id, name, stripeCode, bits) SELECT id, name, stripeCode, %d FROM "
            "TempSubscribables",
            firstMask);
        return ClsTableStep::Rebuild("Subscribables", "TempSubscribables",
                                     "CREATE TABLE Subscribables (id INTEGER PRIMARY KEY,name TEXT NOT "
                                     "NULL,stripeCode TEXT NOT NULL,bits INTEGER NOT NULL)",
                                     {copy.CStr()});
    }
    case 63:
        return SeedTiers();
    }
    return true;
}

bool FindLegacySubscribable(int64_t& id)
{
    // A lookup that finds nothing stores 0 again, so the next call queries once more.
    if (LegacySubscribableId == 0 && !FindTier("Legacy Songs", LegacySubscribableId)) return false;
    id = LegacySubscribableId;
    return id != 0;
}
