// Pointer dispatch through the view tree, on the core thread. The process-wide
// state holds at most one view that claimed the drag and one that claimed the
// press. A press waits at the root only while another view holds the drag:
// then the release clicks it, unless the pointer wandered more than clickSlop
// pixels first. Each root pointer-down and each modal view that appears drops
// a pending press, so a click never lands on a view that a dialog hides or
// that an earlier, unfinished press chose. No drag outlives the release.
//
// Every handler may remove or free views, itself included: each dispatch
// holds a reference to its own view for the call, and the children are walked
// over counted copies, skipping any that left the view meanwhile.
#include "toolkit/View.h"

#include "toolkit/FocusView.h"

#include "graphics/Draw.h"

#include <cstdlib>
#include <vector>

namespace
{
// The modal view that view stands in (itself or its nearest ancestor that
// was presented); null for the page beneath every dialog.
const ClsView* DialogOf(const ClsView* view)
{
    while (view != nullptr)
    {
        const ClsPointer<ClsView> up = view->Parent();
        if (up.IsEmpty()) return nullptr;
        for (const auto* node = up->modalChildren.head; node; node = node->next)
            if (node->value.Object() == view) return view;
        view = up.Object();
    }
    return nullptr;
}

std::vector<ClsPointer<ClsView>> TopmostFirst(const ClsList<ClsPointer<ClsView>>& list)
{
    std::vector<ClsPointer<ClsView>> views;
    views.reserve(static_cast<size_t>(list.count));
    for (const auto* node = list.tail; node; node = node->prev)
        if (!node->value.IsEmpty()) views.push_back(node->value);
    return views;
}

// Hands an event to child in its own coordinates.
template <class Dispatch> bool PassTo(ClsView& child, int32_t x, int32_t y, Dispatch dispatch)
{
    child.UpdateAnimations();
    return dispatch(child, x - RoundedValue(child.x), y - RoundedValue(child.y));
}

// Offers an event to the active modal view, or to the children from the
// topmost down until one takes it.
template <class Dispatch> bool OfferBelow(ClsView& view, int32_t x, int32_t y, Dispatch dispatch)
{
    if (ClsView* modal = view.ActiveModal()) return PassTo(*modal, x, y, dispatch);
    for (const ClsPointer<ClsView>& child : TopmostFirst(view.children))
        if (child->parent.Object() == &view && PassTo(*child, x, y, dispatch)) return true;
    return false;
}

bool ContainsPoint(const ClsView& view, int32_t x, int32_t y)
{
    const int32_t left = RoundedValue(view.x);
    const int32_t top = RoundedValue(view.y);
    return left <= x && x < left + view.FinalWidth() && top <= y && y < top + view.FinalHeight();
}
} // namespace

ClsViewPointerState& ViewPointerState()
{
    // Never destroyed: a view that the state still holds at exit would reach
    // back into it from its destructor.
    static ClsViewPointerState& state = *new ClsViewPointerState();
    return state;
}

void ClearViewFocus()
{
    // A focus view also leaves the keyboard manager and hears of its loss.
    ClsFocusView::ClearFocus();
}

bool ClsView::IsInside(int32_t pointX, int32_t pointY) const
{
    return 0 <= pointX && pointX < FinalWidth() && 0 <= pointY && pointY < FinalHeight();
}

void ClsView::CancelDrag()
{
    ClsViewPointerState& state = ViewPointerState();
    const ClsPointer<ClsView> dragged = std::move(state.dragTarget);
    state.dragging = false;
    if (dragged.IsEmpty()) return;
    const int32_t startX = dragged->pressX;
    const int32_t startY = dragged->pressY;
    dragged->pressX = 0;
    dragged->pressY = 0;
    dragged->OnDragEnd(startX, startY, 0, 0);
}

bool ClsView::DispatchPointerDown(int32_t pointX, int32_t pointY)
{
    const ClsPointer<ClsView> kept = Self();
    ClsViewPointerState& state = ViewPointerState();
    const bool root = parent.IsEmpty();
    if (root)
    {
        state.dragging = false;
        state.pressTarget.Release();
    }
    const bool taken = WalkPointerDown(pointX, pointY);
    if (!root || state.pressTarget.IsEmpty()) return taken;
    // A press elsewhere on the focused view's own page or dialog ends its
    // editing; one on a dialog above it (a message's OK) leaves the focus
    // where the operator types once the dialog is gone.
    const bool samePage = DialogOf(state.pressTarget.Object()) == DialogOf(state.focusedView.Object());
    const ClsPointer<ClsView> unfocus =
        state.pressTarget == state.focusedView || !samePage ? ClsPointer<ClsView>() : state.focusedView;
    bool clicked = false;
    if (state.dragTarget.IsEmpty() || state.dragTarget == state.pressTarget)
        clicked = ClickPressTarget(pointX, pointY);
    if (!unfocus.IsEmpty() && unfocus == state.focusedView) ClearViewFocus();
    return taken || clicked;
}

bool ClsView::WalkPointerDown(int32_t pointX, int32_t pointY)
{
    if (!IsInside(pointX, pointY)) return false;
    const auto down = [](ClsView& view, int32_t x, int32_t y) { return view.DispatchPointerDown(x, y); };
    if (ActiveModal() != nullptr) return OfferBelow(*this, pointX, pointY, down);
    if (OnPointerDown(pointX, pointY) || OfferBelow(*this, pointX, pointY, down)) return true;
    ClsViewPointerState& state = ViewPointerState();
    if (state.dragTarget.IsEmpty() && ClaimDrag(pointX, pointY))
    {
        state.dragTarget = Self();
        pressX = pointX;
        pressY = pointY;
    }
    if (state.pressTarget.IsEmpty() && ClaimPress(pointX, pointY))
    {
        state.pressTarget = Self();
        pressX = pointX;
        pressY = pointY;
    }
    return false;
}

bool ClsView::ClickPressTarget(int32_t rootX, int32_t rootY)
{
    const ClsPointer<ClsView> pressed = std::move(ViewPointerState().pressTarget);
    int32_t pointX = rootX;
    int32_t pointY = rootY;
    for (const ClsView* walk = pressed.Object(); walk && !walk->parent.IsEmpty();
         walk = walk->parent.Object())
    {
        pointX -= static_cast<int32_t>(walk->x.value);
        pointY -= static_cast<int32_t>(walk->y.value);
    }
    return pressed->OnClick(pointX, pointY);
}

bool ClsView::DispatchPointerMove(int32_t pointX, int32_t pointY)
{
    const ClsPointer<ClsView> kept = Self();
    ClsViewPointerState& state = ViewPointerState();
    if (state.dragTarget.Object() == this)
    {
        const int32_t dx = pointX - pressX;
        const int32_t dy = pointY - pressY;
        if (std::abs(dx) <= clickSlop && std::abs(dy) <= clickSlop && !state.pressTarget.IsEmpty())
            return false;
        state.dragging = true;
        OnDrag(pointX, pointY, dx, dy);
        state.pressTarget.Release();
        return false;
    }
    if (state.dragTarget.IsEmpty() && !UpdateHover(pointX, pointY)) return false;
    if (state.dragTarget.IsEmpty() && hover && OnPointerMove(pointX, pointY)) return true;
    const auto move = [](ClsView& view, int32_t x, int32_t y) { return view.DispatchPointerMove(x, y); };
    return OfferBelow(*this, pointX, pointY, move);
}

bool ClsView::UpdateHover(int32_t pointX, int32_t pointY)
{
    const bool wasHovering = hover;
    if (IsInside(pointX, pointY))
    {
        if (!hover)
        {
            hover = true;
            OnPointerEnter(pointX, pointY);
        }
        return true;
    }
    if (hover)
    {
        hover = false;
        OnPointerLeave(pointX, pointY);
    }
    return wasHovering;
}

bool ClsView::DispatchPointerUp(int32_t pointX, int32_t pointY, float vx, float vy)
{
    const ClsPointer<ClsView> kept = Self();
    ClsViewPointerState& state = ViewPointerState();
    const bool root = parent.IsEmpty();
    if (root && !state.dragging && !state.pressTarget.IsEmpty() && !(state.pressTarget == state.focusedView))
        ClearViewFocus();
    const bool result = WalkPointerUp(pointX, pointY, vx, vy);
    // A drag that the release did not reach (its view left the tree, or a
    // view above took the release first) ends here as a cancel: with the
    // button up nothing may go on dragging, nor keep hover from every view.
    if (root) CancelDrag();
    return result;
}

bool ClsView::WalkPointerUp(int32_t pointX, int32_t pointY, float vx, float vy)
{
    ClsViewPointerState& state = ViewPointerState();
    if (state.dragTarget.Object() == this)
    {
        pressX = 0;
        pressY = 0;
        OnDragEnd(pointX, pointY, vx, vy);
        state.dragTarget.Release();
    }
    else if (state.pressTarget.Object() == this)
    {
        state.pressTarget.Release();
        if (IsInside(pointX, pointY) && OnClick(pointX, pointY)) return true;
    }
    if (ActiveModal() == nullptr && OnPointerUp(pointX, pointY)) return true;
    const auto up = [vx, vy](ClsView& view, int32_t x, int32_t y)
    { return view.DispatchPointerUp(x, y, vx, vy); };
    return OfferBelow(*this, pointX, pointY, up);
}

bool ClsView::DispatchWheel(int32_t pointX, int32_t pointY, int32_t delta)
{
    if (!IsInside(pointX, pointY)) return false;
    const ClsPointer<ClsView> kept = Self();
    if (ActiveModal() == nullptr && OnWheel(delta)) return true;
    const auto wheel = [delta](ClsView& view, int32_t x, int32_t y)
    { return view.DispatchWheel(x, y, delta); };
    return OfferBelow(*this, pointX, pointY, wheel);
}

bool ClsView::DispatchGetCursor(int32_t pointX, int32_t pointY, int32_t* kind)
{
    if (!IsInside(pointX, pointY)) return false;
    const ClsPointer<ClsView> kept = Self();
    const auto cursor = [kind](ClsView& view, int32_t x, int32_t y)
    { return view.DispatchGetCursor(x, y, kind); };
    if (ClsView* modal = ActiveModal())
    {
        modal->UpdateAnimations();
        if (ContainsPoint(*modal, pointX, pointY) && PassTo(*modal, pointX, pointY, cursor)) return true;
    }
    bool result = GetCursor(pointX, pointY, kind);
    for (const ClsPointer<ClsView>& child : TopmostFirst(children))
    {
        if (result) break;
        if (child->parent.Object() != this) continue;
        child->UpdateAnimations();
        if (!ContainsPoint(*child, pointX, pointY)) continue;
        PassTo(*child, pointX, pointY, cursor);
        result = child->alpha.value == 1.0;
    }
    return result;
}
