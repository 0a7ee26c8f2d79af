#pragma once

#include "ButtonTestSupport.h"
#include "foundation/String.h"
#include "toolkit/ScrollView.h"
#include "toolkit/TableViewBase.h"
#include "toolkit/Theme.h"

#include <string>
#include <vector>

namespace
{
inline ClsString Text(const char* text)
{
    return ClsString::FromText(text);
}

inline std::string Indices(const char* what, int64_t section, int64_t row, int64_t column)
{
    return std::string(what) + " " + std::to_string(section) + "," + std::to_string(row) + "," +
           std::to_string(column);
}

// The theme's font names and the UI font folder, for tests that make views
// without a harness.
struct ThemedFonts : UiFonts
{
    ThemedFonts() { SetUpTheme(); }
};

// A table of any kind that writes the row handlers' calls into its log.
template <class Table> class Recording : public Table
{
public:
    bool OnRowPressed(int64_t section, int64_t row, int64_t column) override
    {
        log.push_back(Indices("pressed", section, row, column));
        return pressAnswer;
    }
    bool OnRowSelected(int64_t section, int64_t row, int64_t column) override
    {
        log.push_back(Indices("selected", section, row, column));
        return true;
    }
    bool OnRowChanged(int64_t section, int64_t row, int64_t column) override
    {
        log.push_back(Indices("changed", section, row, column));
        return Table::OnRowChanged(section, row, column);
    }

    std::vector<std::string> log;
    bool pressAnswer = false;
};

// The least a row needs to find its table: a scroll view held by a table.
class BareTable : public ClsTableViewBase
{
public:
    BareTable() { AddChild(ClsPointer<ClsView>::FromUnowned(&scroll)); }

    bool Layout(int32_t newWidth, int32_t newHeight) override
    {
        scroll.SetSize(newWidth, newHeight, 0, 0, 0);
        return true;
    }

    ClsScrollView scroll;
};
} // namespace
