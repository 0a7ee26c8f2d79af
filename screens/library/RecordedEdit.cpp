/*
 * Runs an edit's store and its change record together in one database transaction, and rolls the
 * change back when either fails.
 */
#include "screens/library/RecordedEdit.h"

#include "data/Database.h"
#include "toolkit/MessageView.h"

bool StoreRecorded(ClsChange& change, const ClsDataObjectBase& object, const char* recordFailure,
                   const std::function<bool()>& store)
{
    const ClsChange before = change;
    ClsDatabase& database = ClsDatabase::Instance();
    database.ForgetFailure();
    // Separates the two kinds of failure: store shows its own message, so only a record or
    // transaction failure is shown below.
    bool storeFailed = false;
    const auto work = [&]
    {
        storeFailed = !store();
        return !storeFailed && change.Record(object);
    };
    if (database.InTransaction(work)) return true;
    if (!storeFailed) ClsMessageView::Show("Error", "%s: %s", recordFailure, change.FailureCause().CStr());
    change = before;
    return false;
}
