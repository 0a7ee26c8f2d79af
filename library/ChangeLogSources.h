#pragma once

// Hands the change log, which lies below the library and the accounts, what
// it cannot reach by itself: the record sets that replay the changes of each
// library table, and the user of the current session, whose changes it
// records and loads. Called once at start-up, after the schema upgrade.
void ConnectChangeLogSources();
