#pragma once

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
};
