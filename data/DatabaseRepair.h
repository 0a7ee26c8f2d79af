#pragma once
#include "foundation/DateTime.h"
#include "foundation/String.h"

#include <cstdint>

class ClsDatabase;

// How a damaged client.db was mended at start.
enum class ClsDatabaseMend
{
    // Only indexes were damaged: they were built again in place.
    IndexesRebuilt,
    // The damage lay outside the rows: every row went into a new file, which
    // took the old one's place; the old file is kept aside.
    RowsCarried,
};

// Mends folder + "client.db", open on database, after a check that found it
// damaged; the database is then open on the mended file, and asidePath names
// the old file when one was kept. False, with the database's failure, when
// its rows cannot all be read (the file is then as it was, and corrupt) or a
// step failed for a reason that may pass (a full disk), which keeps the file.
[[nodiscard]] bool MendDatabase(ClsDatabase& database, const ClsString& folder, const ClsDateTime& when,
                                int32_t busyTimeoutMs, ClsDatabaseMend& mend, ClsString& asidePath);
