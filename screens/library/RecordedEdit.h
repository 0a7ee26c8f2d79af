#pragma once

#include "data/Change.h"

#include <functional>

// What the arrangement's pages say when an edit's change cannot be kept.
inline constexpr const char* arrangementRecordFailure = "Failed to record the arrangement's change";

// Runs store, which writes an edit of object and shows its own failure,
// then records object's state on change, in one transaction: the edit and
// the change that sends it to the server are kept together or not at all,
// since an edit kept alone here would never reach the server nor the other
// computers. When store succeeded but the change cannot be kept (nor the
// transaction begun or committed), "recordFailure: cause" is shown. On any
// failure change is as it was before, so that the same state is recorded
// again at the next try; what store changed in memory is the caller's to
// put back.
[[nodiscard]] bool StoreRecorded(ClsChange& change, const ClsDataObjectBase& object, const char* recordFailure,
                                 const std::function<bool()>& store);
