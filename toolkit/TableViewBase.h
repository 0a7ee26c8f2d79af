#pragma once

#include "toolkit/StackView.h"

#include <cstdint>

// The base of every table. Rows report presses, selections and changes of
// their controls through the first three operations, which pass them on to
// the screen's handlers below; a two-dimensional table passes other indices.
// Screens override the handlers. Core thread only.
class ClsTableViewBase : public ClsStackableView
{
public:
    virtual bool RowPressed(int64_t section, int64_t row, int64_t column);
    virtual bool RowSelected(int64_t section, int64_t row, int64_t column);
    virtual bool RowChanged(int64_t section, int64_t row, int64_t column);
    // True keeps a selectable row from going on to report a selection.
    virtual bool OnRowPressed(int64_t section, int64_t row, int64_t column);
    virtual bool OnRowSelected(int64_t section, int64_t row, int64_t column);
    // Marks the table dirty.
    virtual bool OnRowChanged(int64_t section, int64_t row, int64_t column);
};
