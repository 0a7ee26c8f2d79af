#pragma once

#include <cstdint>
#include <initializer_list>

// The statements of one schema step of a table, run in order on the shared
// connection. A record class's UpgradeTable(from, to) picks the step of its
// version pair and runs it:
//
//     switch (from)
//     {
//     case 0:
//         return ClsTableStep::Run({"CREATE TABLE Currencies (id INTEGER PRIMARY KEY,name TEXT NOT NULL)"});
//     case 23:
//         return ClsTableStep::Run({"ALTER TABLE Currencies ADD code TEXT NOT NULL default ''"});
//     }
//     return true;
class ClsTableStep
{
public:
    // False at the first statement that fails; the ones before it are not undone.
    [[nodiscard]] static bool Run(std::initializer_list<const char*> statements);

    // A table made anew around its rows: "PRAGMA foreign_keys = OFF", the
    // rename of table to temp, create, the copies (INSERT ... SELECT ... FROM
    // temp), the drop of temp, "PRAGMA foreign_keys = ON"; as Run.
    [[nodiscard]] static bool Rebuild(const char* table, const char* temp, const char* create,
                                      std::initializer_list<const char*> copies);

    // Adds textColumn (TEXT NOT NULL default '') to table and fills it, row
    // by row, with the SQL text of the date-time in column (a REAL is a
    // number of days). A row whose value cannot be read as a date-time keeps
    // the empty text and the step goes on; a failed read of the table or a
    // failed update fails the step.
    [[nodiscard]] static bool AddDateTimeText(const char* table, const char* column, const char* textColumn);

    // The lowest id of the Users table, 0 when it has no rows: the user that
    // steps give the rows which had no owner before. False when unreadable.
    [[nodiscard]] static bool LowestUserId(int64_t& id);
};
