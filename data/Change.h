#pragma once

#include "data/DataObject.h"
#include "data/QueryFilter.h"

#include <cstdint>
#include <span>

// One edit of a synchronised object: which row of which table, whose, when,
// what kind of edit and the object's whole JSON after it. Edits made here are
// sent to the server; edits made elsewhere come back in the same form and are
// replayed onto the records (ClsChangeList).
class ClsChange : public ClsDataObject<ClsChange>
{
public:
    enum : int32_t
    {
        ChangeDelete = -1,
        ChangeUpdate = 0,
        ChangeInsert = 1,
    };
    // idTable codes of the synchronised tables.
    enum : int32_t
    {
        TablePlays = 1,
        TableSongs = 2,
        TableArrangements = 3,
        TablePlaylists = 4,
    };

    int64_t id = 0;
    int32_t idTable = 0;
    int64_t idObject = 0;
    int64_t idUser = 0;   // 0: no user, stored as NULL
    ClsDateTime datetime; // UTC
    int32_t change = ChangeInsert;
    ClsJson object;       // the object after the change; null for a fresh delete
    ClsDateTime uploaded; // when the server took the change; null while pending

    static constexpr const char* Table = "Changes";
    // A change kept while this installation has no client id has a
    // provisional id of its own (Insert), which no other record's maps to.
    static constexpr bool KeepsNegativeIds = true;
    static std::span<const ClsColumn<ClsChange>> Columns();
    static std::span<const ClsQueryKey> QueryKeys();

    // Records the state of object on this change, which the caller keeps for
    // later edits of the same object after setting idTable, idObject, idUser
    // and change. The row is rewritten in place while the server has not
    // taken it; after that the next edit starts a new row. Without a user
    // nothing is recorded (true); an unchanged object writes nothing. A
    // failure leaves its cause in error, which the operator is shown.
    [[nodiscard]] bool Record(const ClsDataObjectBase& object);
    // Why an edit written with Record in one transaction was not kept:
    // Record's own cause, else the database's last failure (the edit's own
    // write or the commit refused). The caller forgets the database's earlier
    // failure before the transaction.
    ClsString FailureCause() const;

    // A change dated before the cutoff is not stored (true, no row). While
    // this installation has no client id, a change is stored under a
    // provisional (negative) id, which is never uploaded.
    [[nodiscard]] bool Insert() override;
    // Gives every change stored under a provisional id an id of this
    // installation's range, in the order they were made; given tells how
    // many. Nothing is done while there is no client id.
    [[nodiscard]] static bool GiveProvisionalIds(int64_t& given);
    [[nodiscard]] bool Update() override;
    // Change rows go only by Consolidate, never one by one.
    [[nodiscard]] bool Remove() override { return false; }

    // The settings changeCutoff and changeLastSychronization; null when absent,
    // empty or unreadable.
    static ClsDateTime GetCutoff();
    static ClsDateTime GetLastSynchronization();
    [[nodiscard]] static bool SetLastSynchronization(const ClsDateTime& time);

    // Whether the change is dated before cutoff, so not stored.
    bool BeforeCutoff(const ClsDateTime& cutoff) const;

    // While one lives, Insert and Update compare with the cutoff as it was
    // when it began instead of reading the setting for each change: a
    // synchronisation stores thousands. Scopes nest; the outermost one reads it.
    class ClsCutoffScope
    {
    public:
        ClsCutoffScope() : cutoff(GetCutoff()), owner(held == nullptr)
        {
            if (owner) held = &cutoff;
        }
        ~ClsCutoffScope()
        {
            if (owner) held = nullptr;
        }
        ClsCutoffScope(const ClsCutoffScope&) = delete;
        ClsCutoffScope& operator=(const ClsCutoffScope&) = delete;

    private:
        friend class ClsChange;
        static inline const ClsDateTime* held = nullptr;
        const ClsDateTime cutoff;
        bool owner;
    };

    // Deletes the changes dated before the cutoff.
    [[nodiscard]] static bool Consolidate();
    [[nodiscard]] static bool UpgradeTable(int32_t from, int32_t to);

private:
    // Record's row: rewritten while pending, else a new one.
    [[nodiscard]] bool WriteRecorded();
    // Whether the row of id is still there and the server has not taken it.
    [[nodiscard]] bool RowIsPending(bool& pending) const;
    bool BeforeCutoff() const;
    [[nodiscard]] static bool MoveSynchronisationTime();
};
