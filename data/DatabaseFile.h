#pragma once
#include "foundation/DateTime.h"
#include "foundation/String.h"

#include <cstddef>
#include <string>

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

// folder + when formatted as "client_%Y_%m_%d_%H_%M_%S.db": the name a
// database set aside at that time takes.
ClsString DatabaseAsidePath(const ClsString& folder, const ClsDateTime& when);

// Keeps folder + "client.db" as asidePath too: a second name for it, or a
// copy on disk where the file system has no such names. Nothing is done when
// asidePath is a name of that file already. False, with nothing made, when
// a journal is beside client.db (it would be played into a new file put in
// its place) or a step fails.
[[nodiscard]] bool KeepDatabaseAside(const ClsString& folder, const ClsString& asidePath);

// Puts the database file at rebuiltPath in place of folder + "client.db" in
// one step, so that an end at any moment leaves client.db whole: the old
// file or the new.
[[nodiscard]] bool ReplaceDatabase(const ClsString& folder, const ClsString& rebuiltPath);

// Writes text to path under another name first, then puts it in place in
// one step: a reader finds the file whole or not at all.
[[nodiscard]] bool WriteFileWhole(const ClsString& path, const std::string& text);

// The full check of client.db at start may be skipped when the file is as
// the last clean end of the program left it. MarkCleanEnd stores its size,
// modification time and SQLite's change counter beside it once its last
// connection has closed; TakeCleanEnd tells whether the file still matches
// them with no journal beside it, and removes the mark either way, so that a
// run that does not end cleanly leaves none for the next start. Both read
// the file's header, and so are called only while no connection has it open:
// closing another descriptor of the file would drop SQLite's locks on it.
[[nodiscard]] bool MarkCleanEnd(const ClsString& folder);
[[nodiscard]] bool TakeCleanEnd(const ClsString& folder);
