#pragma once
#include "foundation/DateTime.h"
#include "foundation/String.h"

#include <cstddef>

// The local database file, client.db, in the data folder, and the copies of
// it that start-up sets aside.

// folder + "client.db"; folder ends in "/".
ClsString DatabasePath(const ClsString& folder);

// The longest path, in bytes, at which SQLite opens a database: a longer one
// fails to open whatever the file is.
size_t LongestDatabasePath();

// Moves folder + "client.db" to folder + when formatted as
// "client_%Y_%m_%d_%H_%M_%S.db" (asidePath receives that path), together
// with its rollback journal or write-ahead log when one is there: left
// behind, it would be played into the next database of the old name. False
// when the file is missing, the new name is taken or a move fails; nothing
// has moved then.
[[nodiscard]] bool SetDatabaseAside(const ClsString& folder, const ClsDateTime& when, ClsString& asidePath);
