#pragma once

#include "foundation/Pointer.h"
#include "library/Arrangement.h"
#include "library/ArrangementSection.h"
#include "library/Section.h"
#include "toolkit/TableEditView.h"
#include "toolkit/TableTextRowView.h"

#include <cstdint>

// A row of the section order editor: one arrangement section, included or
// offered. Its right end is the drag handle and shows the hand cursor.
class ClsSectionRowView : public ClsTableTextRowView
{
public:
    ClsPointer<ClsArrangementSection> section;

    bool GetCursor(int32_t x, int32_t y, int32_t* kind) override;
};

// "Sections": which sections of the song an arrangement plays, and in which
// order, edited by dragging rows. "Included..." holds the play order;
// "Available..." offers every section of the song, dragged up as a copy so a
// section can be added more than once. Dragging an included row down into
// the available part removes it. A move is accepted only when the order
// stays playable from the song's first state to an ending state; otherwise
// the row returns (a copy vanishes).
//
// The page edits a working copy of the arrangement and never writes: its
// owner stores the working copy when the page closes with Modified() set.
// Core thread only; the auto-scroll ticks come through the core loop.
class ClsSectionListEditView : public ClsTableEditView
{
public:
    ~ClsSectionListEditView() override;

    // Starts an editing round: the working copy taken afresh from stored,
    // the modified mark cleared, the title "Sections" and the rows built.
    void Prepare(const ClsPointer<ClsArrangement>& stored);
    void BuildRows();

    bool CanDragRow(int64_t section, int64_t row, bool& copy) override;
    ClsPointer<ClsTableRowView> CreateDragRow(int64_t section, int64_t row) override;
    bool RowDragStarted(int64_t section, int64_t row, bool copy) override;
    bool MoveDraggedRow(int64_t section, int64_t index, bool& remove) override;
    bool RowDropped(int64_t section, int64_t row, int64_t column) override;

    // Set by a drop that leaves the order different from the stored one;
    // only the owner clears it.
    bool Modified() const { return modified; }
    void ClearModified() { modified = false; }
    ClsArrangement& WorkingCopy() { return workingCopy; }
    const ClsPointer<ClsArrangement>& Arrangement() const { return arrangement; }

private:
    ClsPointer<ClsSectionRowView> MakeSectionRow(const ClsPointer<ClsArrangementSection>& entry) const;
    ClsPointer<ClsSectionRowView> MakeAvailableRow(const ClsPointer<ClsSection>& songSection);

    ClsPointer<ClsArrangement> arrangement;
    ClsArrangement workingCopy;
    // Where the current drag started; -1 for a copy.
    int64_t dragSection = -1;
    int64_t dragRow = -1;
    // The entry the current copy drag carries.
    ClsPointer<ClsArrangementSection> newSection;
    bool modified = false;
};
