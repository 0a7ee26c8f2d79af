#pragma once

#include "foundation/MessageLoop.h"
#include "foundation/String.h"
#include "foundation/Timer.h"
#include "toolkit/SectionedTableView.h"

#include <cstdint>

// A sectioned table whose rows the user reorders, copies between sections or
// removes by dragging them by a handle, the 45-pixel strip at the right end
// of every row. The screen decides through five hooks what may be dragged,
// whether a drag carries the row or a new copy, and where it may land. While
// a row is dragged it floats above the list, the rows glide apart to open a
// gap where it would land, and holding it in the top or bottom 40 pixels
// scrolls the list every 100 ms. The title bar shows exactly while the title
// is not empty. Core thread only; the auto-scroll timer's thread only posts.
class ClsTableEditView : public ClsSectionedTableView, public ClsMessageTarget
{
public:
    static constexpr int32_t handleWidth = 45;
    static constexpr int32_t autoScrollZone = 40;
    static constexpr int32_t autoScrollStep = 100;
    static constexpr int32_t autoScrollMs = 100;
    static constexpr int32_t glideMs = 400;
    static constexpr double glideFactor = 1.7;

    ClsTableEditView();
    ~ClsTableEditView() override;

    // The hand over a row's drag handle: a row's cursor query for x in a row
    // of that width.
    static bool HandleCursor(int32_t x, int32_t rowWidth, int32_t* kind);

    void SetTitle(const ClsString& text);
    // Always visible, at least 50 pixels high.
    bool AddRow(const ClsPointer<ClsTableRowView>& row);
    // Ends a rebuild: the scroll view follows the content and every view gets
    // the row width; positions stay as the builder set them.
    void EndUpdate();
    // Lets every row glide to its place, with the gap open where a dragged
    // row would land, until the row width settles.
    void Relayout();

    // Whether the row may be dragged, and whether the drag carries a new copy
    // (from CreateDragRow) instead of the row itself. Default: no.
    virtual bool CanDragRow(int64_t section, int64_t row, bool& copy);
    // Whether the dragged row may land at index among the section's other
    // rows; remove set means that landing there removes it. Default: no.
    virtual bool MoveDraggedRow(int64_t section, int64_t index, bool& remove);
    // The row a copy drag carries. Default: none, so no copy drag starts.
    virtual ClsPointer<ClsTableRowView> CreateDragRow(int64_t section, int64_t row);
    // The dragged row floats; (-1, -1) for a copy.
    virtual bool RowDragStarted(int64_t section, int64_t row, bool copy);
    // The drag ended at that place, (-1, -1) when the row went. Every row is
    // numbered by its place again before this is called.
    virtual bool RowDropped(int64_t section, int64_t row, int64_t column);

    bool ClaimDrag(int32_t x, int32_t y) override;
    bool Draw(ClsViewDraw* node) override;
    bool Layout(int32_t newWidth, int32_t newHeight) override;
    bool OnPointerDown(int32_t x, int32_t y) override;
    bool OnPointerUp(int32_t x, int32_t y) override;
    bool OnDrag(int32_t x, int32_t y, int32_t dx, int32_t dy) override;
    bool OnDragEnd(int32_t x, int32_t y, float vx, float vy) override;
    // The auto-scroll tick.
    bool OnMessage(int32_t message, uint64_t param) override;

    // A section and an index; (-1, -1) names no place.
    struct Place
    {
        bool operator==(const Place&) const = default;
        int32_t section = -1;
        int32_t row = -1;
    };
    const ClsTableRowView* DraggedRow() const { return draggedRow.Object(); }
    Place Source() const { return source; }
    Place Target() const { return target; }
    bool IsAutoScrolling() const { return autoScrollUp || autoScrollDown; }
    bool IsAutoScrollTimerRunning() const { return autoScrollTimer.IsRunning(); }

protected:
    int32_t AddedViewWidth() const override { return FinalWidth(); }
    int32_t LayOutSections(int32_t rowWidth) override;

private:
    bool InHandle(int32_t x) const;
    // The content's top in the edit view's pixels.
    int32_t ContentTop() const;
    // The rows of the section other than the dragged one.
    int32_t OtherRowCount(int32_t section) const;
    // The row under y and its top; false over a header, a footer or nothing.
    bool FindPressedRow(int32_t y, Place& pressed, int32_t& rowTop) const;
    // Where the dragged row would land with the pointer at y.
    Place FindTarget(int32_t y) const;
    void UpdateAutoScroll(int32_t y);
    void StopAutoScroll();
    // Takes the dropped row out of its source and puts it in at the target;
    // false when memory for the row arrays cannot be had.
    bool MoveRowInSections(const ClsPointer<ClsTableRowView>& row);

    ClsPointer<ClsTableRowView> draggedRow;
    int32_t grabOffset = 0;
    Place source;
    Place target;
    ClsTimer autoScrollTimer;
    bool autoScrollUp = false;
    bool autoScrollDown = false;
};
