#pragma once

#include "foundation/List.h"
#include "foundation/Pointer.h"
#include "graphics/AnimatedValue.h"
#include "graphics/Rect.h"

#include <cstdint>

class ClsViewDraw;

// The base of every element of both windows: a node of a retained tree under
// a display's root view. A view never draws to the screen; it marks itself
// dirty, the mark climbs to the root, the root asks its owner to rebuild, and
// the rebuild turns the tree into a display list with BuildDraws. Pointer
// input enters at the root through the Dispatch operations. Core thread only.
//
// The handlers answer true when they take an input and false to leave it to
// other views. Coordinates handed to them are in the view's own pixels, (0, 0)
// at its top-left corner.
class ClsView
{
public:
    static constexpr int32_t cursorArrow = 0;
    static constexpr int32_t cursorIBeam = 1;
    static constexpr int32_t cursorHand = 2;
    static constexpr int32_t cursorHidden = 3;
    // How far the pointer may wander from a press and still click.
    static constexpr int32_t clickSlop = 5;
    static constexpr int32_t shadeAlpha = 128;
    static constexpr int32_t shadeFadeMs = 400;

    ClsView();
    virtual ~ClsView();
    ClsView(const ClsView&) = delete;
    ClsView& operator=(const ClsView&) = delete;

    // Device pixels per logical pixel: the parent's, 1 without a parent.
    virtual int32_t GetScale();
    virtual bool ClaimDrag(int32_t x, int32_t y);
    // Reaches a view without parent when something under it changed; a root
    // view's owner rebuilds the display list.
    virtual void RequestRedraw(bool redraw);
    virtual bool OnShow(bool shown);
    // Adds the view's own items to its node, under its children.
    virtual bool Draw(ClsViewDraw* node);
    // Adds items above the children.
    virtual bool DrawOverlay(ClsViewDraw* node);
    virtual bool Layout(int32_t newWidth, int32_t newHeight);
    virtual void OnLayoutModeChanged(bool layoutMode);
    virtual void OnScaleChanged();
    virtual void OnPointerEnter(int32_t x, int32_t y);
    virtual void OnPointerLeave(int32_t x, int32_t y);
    virtual bool OnPointerDown(int32_t x, int32_t y);
    virtual bool OnPointerMove(int32_t x, int32_t y);
    virtual bool OnPointerUp(int32_t x, int32_t y);
    virtual bool ClaimPress(int32_t x, int32_t y);
    virtual bool OnClick(int32_t x, int32_t y);
    // dx and dy count from the point where the drag was claimed.
    virtual bool OnDrag(int32_t x, int32_t y, int32_t dx, int32_t dy);
    // Also ends a drag that a modal view cut short: then at the press point,
    // without velocity, so that the drag comes to rest where it began.
    virtual bool OnDragEnd(int32_t x, int32_t y, float vx, float vy);
    virtual bool OnWheel(int32_t delta);
    // Sets kind to one of the cursor constants; true ends the search.
    virtual bool GetCursor(int32_t x, int32_t y, int32_t* kind);

    // Geometry. None of these marks the view dirty: the caller decides.
    // A duration of 0 sets the value at once and drops its running moves.
    void SetAlpha(double newAlpha, int32_t durationMs, int32_t easing, double factor);
    void SetPosition(int32_t newX, int32_t newY, int32_t durationMs, int32_t easing, double factor);
    // Sizes always ease out, whatever easing is asked; lays the view out and
    // centres its modal views again.
    void SetSize(int32_t newWidth, int32_t newHeight, int32_t durationMs, int32_t easing, double factor);
    // Brings the five geometry values to the current tick.
    void UpdateAnimations();
    int32_t FinalWidth() const { return static_cast<int32_t>(width.Target()); }
    int32_t FinalHeight() const { return static_cast<int32_t>(height.Target()); }

    // Passed down to the children (not the modal views).
    void SetShown(bool newShown);
    void SetLayoutMode(bool newLayoutMode);
    void NotifyScaleChanged();

    // A mark climbs to the root once until the next build, and not at all
    // while an update bracket is open here: the bracket's end passes it on.
    void SetDirty(bool newDirty);
    void BeginUpdate();
    void EndUpdate();

    // False when the child is this view or an ancestor of it, or already a
    // descendant. A child of another view moves here. Marks nothing dirty.
    bool AddChild(const ClsPointer<ClsView>& child, const ClsPointer<ClsView>& before = {});
    // The entry stays, empty, until pruned, so that removing a view while the
    // children are walked does not disturb the walk.
    bool RemoveChild(const ClsPointer<ClsView>& child);
    void PruneEmptyChildren();

    // Shows view above the children, centred, under a shade. A drag in
    // progress ends (as a cancel) and a pending press is dropped, so that
    // nothing under the modal view moves or clicks any more.
    void PresentModal(const ClsPointer<ClsView>& view);
    // Takes the topmost modal view away.
    void DismissModal();
    ClsView* ActiveModal() const;

    // Adds to node the display list of view's children, overlay, shade and
    // modal views, after view's own items; views outside the part of their
    // parent that can show (every container clips to its bounds), or
    // transparent for good, are left out with everything under them.
    static void BuildDraws(ClsView& view, ClsViewDraw* node);

    // The display calls these on the root view, in window pixels; true when
    // a view took the event.
    bool DispatchPointerDown(int32_t x, int32_t y);
    bool DispatchPointerMove(int32_t x, int32_t y);
    bool DispatchPointerUp(int32_t x, int32_t y, float vx, float vy);
    bool DispatchWheel(int32_t x, int32_t y, int32_t delta);
    bool DispatchGetCursor(int32_t x, int32_t y, int32_t* kind);

    bool IsInside(int32_t pointX, int32_t pointY) const;
    // The drawing test, on the values as they stand: whether any part of the
    // view, now or where its moves end, lies inside parentView, at an
    // opacity above 0 now or at the end.
    bool IsDrawnIn(const ClsView& parentView) const;
    // The same test against visible, a rectangle in the parent's pixels.
    bool IsDrawnInside(const ClsRect& visible) const;
    // A counted pointer to this view (unowned while nothing shares it).
    ClsPointer<ClsView> Self() const { return self.Lock(); }
    ClsPointer<ClsView> Parent() const { return parent.Lock(); }

    // 0.0 to 1.0.
    ClsAnimatedValue alpha;
    // The top-left corner in the parent's pixels.
    ClsAnimatedValue x;
    ClsAnimatedValue y;
    ClsAnimatedValue width;
    ClsAnimatedValue height;
    bool layoutMode = false;
    // On a shown display.
    bool shown = false;
    // In drawing order, the last on top; an entry may be empty until pruned.
    ClsList<ClsPointer<ClsView>> children;
    ClsWeakPointer<ClsView> parent;
    // Without a count until the view is added or presented; then the pointer
    // used for that.
    ClsWeakPointer<ClsView> self;
    // The last is the active one.
    ClsList<ClsPointer<ClsView>> modalChildren;
    // 0..255, drawn between the children and the modal views.
    ClsAnimatedValue shade;
    bool hover = false;
    bool dirty = false;
    int32_t updateDepth = 0;
    // Where the view claimed the drag or the press, in its own pixels.
    int32_t pressX = 0;
    int32_t pressY = 0;

private:
    bool IsAncestorOf(const ClsView* view) const;
    void PassDirtyOn();
    void CentreModal(ClsView& view) const;
    void FadeShade(double target);
    void LeaveParent();
    // Ends the drag in progress as a cancel, at the drag target's press point.
    static void CancelDrag();
    // visible: the part of the view that can show, in its own pixels.
    static void BuildDrawsIn(ClsView& view, ClsViewDraw* node, const ClsRect& visible);
    static bool BuildChildDraws(ClsView& child, ClsViewDraw* node, const ClsRect& visible);
    // Delivers the press held at the root to its view, at once.
    bool ClickPressTarget(int32_t rootX, int32_t rootY);
    bool WalkPointerDown(int32_t pointX, int32_t pointY);
    // Enters or leaves the view; true while the point is inside or was
    // inside until now, when the children may still care about the move.
    bool UpdateHover(int32_t pointX, int32_t pointY);
    bool WalkPointerUp(int32_t pointX, int32_t pointY, float vx, float vy);
};

// The pointer state of the view toolkit, one for the process and shared by
// both displays' trees, so that a drag begun on one window ends on the window
// where the pointer is released. Core thread only.
struct ClsViewPointerState
{
    // The view that claimed the drag.
    ClsPointer<ClsView> dragTarget;
    // The view that claimed the press, until it clicks or the press is dropped.
    ClsPointer<ClsView> pressTarget;
    // The view holding the keyboard focus.
    ClsPointer<ClsView> focusedView;
    // The view that dialogs present themselves on.
    ClsWeakPointer<ClsView> dialogHost;
    // Set when the first move of a drag was delivered.
    bool dragging = false;
};

ClsViewPointerState& ViewPointerState();
// Takes the keyboard focus from the focused view.
void ClearViewFocus();
