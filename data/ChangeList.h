#pragma once

#include "data/Change.h"
#include "data/ChangeTable.h"
#include "data/DataObjectList.h"

#include <cstdint>

// The change log in datetime, id order: the current user's pending changes
// and those uploaded after since. Its JSON is the sync payload sent to the
// server; Apply stores the server's changes and replays them.
//
// The synchronisation: last = ClsChange::GetLastSynchronization(); a list
// with since = last, loaded with LoadWhere, gives the outgoing payload
// (ToJson). The reply, read into a list with LoadFromJson, is merged into
// another list with since = last loaded the same way (Apply); only when
// Apply succeeds does the last synchronisation move on, to the incoming
// list's GetLatestUpload().
class ClsChangeList : public ClsDataObjectList<ClsChange>
{
public:
    // The current user's changes (and those without a user) that are pending
    // or were uploaded after since, and where when it is not empty.
    [[nodiscard]] bool LoadWhere(const ClsString& where, const ClsString& orderBy) override;
    // The parameter "since" sets since.
    [[nodiscard]] bool QueryHook(const ClsList<ClsHttpParameter>& parameters, ClsString& where) override;
    // Stores the incoming changes (merged by id with flags) and replays, per
    // object that a change new to this database touches, every stored change
    // from the earliest new one on, in datetime, id order; new changes are
    // stored in the transaction that replays them. False when the incoming
    // changes cannot be stored, or when a replay failed: the failed objects'
    // new changes are then not kept, so that the server sends them again at
    // the next synchronisation, which replays them again.
    [[nodiscard]] bool Apply(ClsDataObjectList<ClsChange>& incoming, int32_t flags) override;

    // Appends the rows of Changes that match where (all when empty), in
    // orderBy (datetime, id when empty), and fills in, from the records, the
    // object of changes that were stored without one.
    [[nodiscard]] bool Select(const ClsString& where, const ClsString& orderBy);

    // The outgoing payload: the changes in order, each run of consecutive
    // changes of the same kind to the same object sent as its last change.
    // Null when a change cannot be written.
    [[nodiscard]] bool ToJson(ClsJson& json) const;

    // The latest of since and the upload times of the listed changes.
    ClsDateTime GetLatestUpload() const;

    ClsDateTime since;

private:
    // Changes appended after after (from the head when null) that have no
    // object although their object exists get its JSON.
    [[nodiscard]] bool FillObjects(Node* after);
};
