#pragma once

#include "data/CurrentUser.h"
#include "foundation/Pointer.h"
#include "net/DataManager.h"
#include "screens/library/SyncSpinner.h"
#include "toolkit/StackView.h"
#include "toolkit/TableHeaderFooterView.h"
#include "toolkit/TableTextRowView.h"
#include "toolkit/TableView.h"

#include <cstdint>

// A library tab that lists the current user's own records: a first section
// of "Create New ..." and "Synchronize with cloud", then a row a record, each
// opening its Page (which has StoreEdits() and Change()). Rebuilds on every
// data-changed notice and after a page that stored something closes, which
// also schedules the upload of the changes.
//
// The spinner covers the list only while an exchange that the operator asked
// for is under way (ClsSyncSpinner). Core thread only.
template <class Page>
class ClsOwnListView : public ClsTableView, public ClsDataManagerTarget
{
public:
    ~ClsOwnListView() override { spinner.Hide(*this); }

    virtual void BuildRows() = 0;

    bool Layout(int32_t newWidth, int32_t newHeight) override
    {
        spinner.Fit(newWidth, newHeight);
        return ClsTableView::Layout(newWidth, newHeight);
    }

    void OnDataChanged() override
    {
        spinner.Hide(*this);
        BuildRows();
        SetDirty(true);
    }

    bool OnRowSelected(int64_t section, int64_t row, int64_t) override
    {
        if (section == 0) return row == 0 ? Create() : spinner.Start(*this);
        return OpenRow(row);
    }

    bool OnPageClosed(ClsPointer<ClsView> page) override
    {
        auto* closed = dynamic_cast<Page*>(page.Object());
        if (closed == nullptr) return true;
        if (closed == openPage.Object()) openPage = {};
        closed->StoreEdits();
        if (closed->Change().id == 0 && ClsCurrentUser::Id() != 0) return true;
        BuildRows();
        ClsDataManager::Instance()->ScheduleChangesSync(false, false);
        return true;
    }

    // Stores what the open page holds unstored (at quit).
    void StoreOpenEdits()
    {
        if (!openPage.IsEmpty()) openPage->StoreEdits();
    }

    bool Spinning() const { return spinner.Shown(*this); }

protected:
    static ClsPointer<ClsTableTextRowView> SelectableRow(const ClsString& text)
    {
        auto row = ClsPointer<ClsTableTextRowView>::FromObject(new ClsTableTextRowView());
        row->SetText(text);
        row->selectable = true;
        return row;
    }

    // Clears the list and adds the first section, up to the records'
    // section header.
    void BeginRows(const char* createText)
    {
        BeginUpdateAndClear();
        AddRow(SelectableRow(ClsString::FromText(createText)));
        AddRow(SelectableRow(ClsString::FromText("Synchronize with cloud")));
        NewSection();
        SetSectionHeader(ClsPointer<ClsTableHeaderFooterView>::FromObject(new ClsTableHeaderFooterView(true, false)));
    }

    // Pushes a page this list opened, which it keeps until the page closes.
    bool PushPage(const ClsPointer<Page>& page)
    {
        auto* stack = dynamic_cast<ClsStackView*>(parent.Object());
        if (stack == nullptr) return true;
        openPage = page;
        return stack->Push(page, ClsPointer<ClsStackableView>::FromUnowned(this));
    }

    // "Create New ..." pressed.
    virtual bool Create() = 0;
    // A record's row pressed (row counts the records from 0).
    virtual bool OpenRow(int64_t row) = 0;

private:
    ClsSyncSpinner spinner;
    ClsPointer<Page> openPage;
};
