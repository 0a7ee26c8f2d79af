#pragma once
#include "foundation/String.h"

// When client.db at path could not be opened for a cause the operator can
// mend (a path longer than the database takes, a folder in the file's place,
// a file this user may not read and write), text says which and what to do;
// false when the file system names no such cause.
[[nodiscard]] bool DescribeDatabaseOpenFailure(const ClsString& path, ClsString& text);
