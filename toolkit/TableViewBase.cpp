/*
 * Forwards row presses, selections and control changes to the handlers that screens override, with
 * defaults that decline presses and selections.
 */
#include "toolkit/TableViewBase.h"

bool ClsTableViewBase::RowPressed(int64_t section, int64_t row, int64_t column)
{
    return OnRowPressed(section, row, column);
}

bool ClsTableViewBase::RowSelected(int64_t section, int64_t row, int64_t column)
{
    return OnRowSelected(section, row, column);
}

bool ClsTableViewBase::RowChanged(int64_t section, int64_t row, int64_t column)
{
    return OnRowChanged(section, row, column);
}

bool ClsTableViewBase::OnRowPressed(int64_t, int64_t, int64_t)
{
    return false;
}

bool ClsTableViewBase::OnRowSelected(int64_t, int64_t, int64_t)
{
    return false;
}

// By default a change repaints the table and counts as handled.
bool ClsTableViewBase::OnRowChanged(int64_t, int64_t, int64_t)
{
    SetDirty(true);
    return true;
}
