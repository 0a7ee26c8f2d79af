#pragma once
#include "data/Database.h"
#include "foundation/DateTime.h"
#include "foundation/String.h"

#include <cstdint>

// How a damaged client.db was mended at start.
enum class ClsDatabaseMend
{
    // Only indexes were damaged: they were built again in place.
    IndexesRebuilt,
    // The damage lay outside the rows that read: every one of them (but the
    // rows whose cells the file's end cut or left out, and those under them) went
    // into a new file, which took the old one's place; the old file is kept
    // aside.
    RowsCarried,
};

// What a mend of client.db did, and what it means for the rows.
struct ClsDatabaseRescue
{
    ClsDatabaseMend mend = ClsDatabaseMend::IndexesRebuilt;
    // The damaged file, kept when the rows were carried.
    ClsString asidePath;
    // What the check said of rows that no longer read.
    ClsDamageFindings findings;
    // The rows of the new file that refer to a row which is not there.
    ClsOrphans orphans;
    // Whether some rows may not have come into the new file.
    bool RowsMayBeLost() const { return findings.rowsMayBeLost || orphans.rows > 0; }
};

// Mends folder + "client.db", open on database, after a check that found it
// damaged, or with database closed after an Open that refused it because
// its end lacks whole pages; the database is then open on the mended file,
// and rescue says what was done. A file that ends short of its last page,
// inside a page of a table's tree or before whole pages, is read through a
// copy beside it (client.db.uncut) in which those pages are laid down again
// holding their whole cells alone (WriteUncut); the copy goes before the
// rows are carried. False, with the database's failure, when its rows
// cannot all be read (the file is then as it was, and corrupt) or a step
// failed for a reason that may pass (a full disk), which keeps the file.
// Before the rows are carried, the rescue is noted beside the file
// (client.db.rescue) with the name the damaged file is kept under, taken
// from when unless a note of an earlier rescue of the same file is there:
// a rescue ended at any moment and begun again keeps one copy aside.
[[nodiscard]] bool MendDatabase(ClsDatabase& database, const ClsString& folder, const ClsDateTime& when,
                                int32_t busyTimeoutMs, ClsDatabaseRescue& rescue);

// The noted rescue whose new file took the damaged one's place, for the
// operator to be told; false when none is noted, or the noted one has not
// replaced the file yet (the next mend takes it up).
[[nodiscard]] bool ReadFinishedRescue(const ClsString& folder, ClsDatabaseRescue& rescue);

// Removes the note of a rescue, once the operator was told of it.
[[nodiscard]] bool ForgetRescue(const ClsString& folder);
