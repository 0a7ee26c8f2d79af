// The view tree. Invariants, all on the core thread:
// - a view is in at most one list (children or modal children) of at most
//   one parent, and parent names that view; the tree has no cycle;
// - an entry of a list owns a reference to its view, or is empty after
//   RemoveChild until PruneEmptyChildren unlinks it, so that a walk over a
//   list survives a handler that removes views;
// - dirty is set from the first redraw request until the next build of the
//   view; while it is set, requests climb no further;
// - while updateDepth is above 0, a request stays at this view until the
//   bracket closes.
#include "toolkit/View.h"

#include "graphics/Draw.h"
#include "graphics/ShapeDraw.h"
#include "toolkit/Theme.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int32_t shadeEasing = ClsAnimatedValue::easeExponentialOut;
constexpr double shadeFactor = 1.2;

// Halves away from zero, as the display list rounds the current values.
int32_t Rounded(double value)
{
    return static_cast<int32_t>(std::lround(value));
}

ClsColour ShadeColour()
{
    ClsColour colour;
    // Reads the accent hue on every build, so the shade follows whatever SetUpTheme set.
    colour.hue = Theme().accent.hue;
    colour.saturation = 0.5f;
    colour.value = 0.2f;
    colour.ApplyHsv(0);
    return colour;
}

void SetOrAnimate(ClsAnimatedValue& value, double target, int32_t durationMs, int32_t easing, double factor)
{
    if (durationMs > 0)
    {
        value.AnimateTo(target, durationMs, easing, factor);
        return;
    }
    // A duration of 0 or less first drops the queued moves, so nothing left over carries the value
    // away from target.
    value.segments.Clear();
    value.value = target;
}
} // namespace

// self starts as a weak pointer made from the object itself; AddChild and PresentModal replace it
// with the counted pointer they receive.
ClsView::ClsView() : alpha(1.0), self(ClsWeakPointer<ClsView>::FromObject(this)) {}

ClsView::~ClsView()
{
    // A depth above 0 keeps SetDirty from climbing while the view leaves its parent and its lists
    // are emptied.
    updateDepth = 1;
    LeaveParent();
    for (auto* node = children.head; node; node = node->next)
        if (!node->value.IsEmpty()) node->value->parent.Clear();
    for (auto* node = modalChildren.head; node; node = node->next)
        node->value->parent.Clear();
    children.Clear();
    modalChildren.Clear();
    ClsViewPointerState& state = ViewPointerState();
    // Drops the process-wide references that name this view.
    if (state.dialogHost.Object() == this) state.dialogHost.Clear();
    if (state.pressTarget.Object() == this) state.pressTarget.Release();
    if (state.dragTarget.Object() == this) state.dragTarget.Release();
}

void ClsView::LeaveParent()
{
    ClsView* oldParent = parent.Object();
    if (oldParent == nullptr) return;
    // Tries the ordinary children first; RemoveChild clears parent itself. If the view is in
    // neither list, the parent link is left as it is.
    if (oldParent->RemoveChild(ClsPointer<ClsView>::FromUnowned(this))) return;
    if (!oldParent->modalChildren.Remove(ClsPointer<ClsView>::FromUnowned(this))) return;
    parent.Clear();
    // When the last modal view is gone, the shade fades out, as in DismissModal.
    if (oldParent->modalChildren.count == 0) oldParent->FadeShade(0);
}

int32_t ClsView::GetScale()
{
    // Walks up to the root, so a root that overrides GetScale sets the scale for its whole tree.
    return parent.IsEmpty() ? 1 : parent->GetScale();
}

bool ClsView::ClaimDrag(int32_t, int32_t)
{
    return false;
}

void ClsView::RequestRedraw(bool)
{
}

bool ClsView::OnShow(bool)
{
    return true;
}

bool ClsView::Draw(ClsViewDraw*)
{
    return true;
}

bool ClsView::DrawOverlay(ClsViewDraw*)
{
    return true;
}

bool ClsView::Layout(int32_t, int32_t)
{
    return true;
}

void ClsView::OnLayoutModeChanged(bool)
{
}

void ClsView::OnScaleChanged()
{
}

void ClsView::OnPointerEnter(int32_t, int32_t)
{
}

void ClsView::OnPointerLeave(int32_t, int32_t)
{
}

bool ClsView::OnPointerDown(int32_t, int32_t)
{
    return false;
}

bool ClsView::OnPointerMove(int32_t, int32_t)
{
    return false;
}

bool ClsView::OnPointerUp(int32_t, int32_t)
{
    return false;
}

bool ClsView::ClaimPress(int32_t, int32_t)
{
    return false;
}

bool ClsView::OnClick(int32_t, int32_t)
{
    return true;
}

bool ClsView::OnDrag(int32_t, int32_t, int32_t, int32_t)
{
    return true;
}

bool ClsView::OnDragEnd(int32_t, int32_t, float, float)
{
    return true;
}

bool ClsView::OnWheel(int32_t)
{
    return false;
}

bool ClsView::GetCursor(int32_t, int32_t, int32_t* kind)
{
    *kind = cursorArrow;
    return false;
}

void ClsView::SetAlpha(double newAlpha, int32_t durationMs, int32_t easing, double factor)
{
    // Compared with the target, not the current value, so asking again for a fade already under
    // way leaves it running.
    if (alpha.Target() == newAlpha) return;
    SetOrAnimate(alpha, newAlpha, durationMs, easing, factor);
}

void ClsView::SetPosition(int32_t newX, int32_t newY, int32_t durationMs, int32_t easing, double factor)
{
    // The skip needs both truncated targets to match. If either differs, both coordinates are set
    // again.
    if (static_cast<int32_t>(x.Target()) == newX && static_cast<int32_t>(y.Target()) == newY) return;
    SetOrAnimate(x, newX, durationMs, easing, factor);
    SetOrAnimate(y, newY, durationMs, easing, factor);
}

void ClsView::SetSize(int32_t newWidth, int32_t newHeight, int32_t durationMs, int32_t, double factor)
{
    // Compared with the targets. Layout gets the final size at once, while width and height may
    // still be easing toward it.
    if (FinalWidth() == newWidth && FinalHeight() == newHeight) return;
    SetOrAnimate(width, newWidth, durationMs, ClsAnimatedValue::easeExponentialOut, factor);
    SetOrAnimate(height, newHeight, durationMs, ClsAnimatedValue::easeExponentialOut, factor);
    Layout(newWidth, newHeight);
    for (auto* node = modalChildren.head; node; node = node->next)
        CentreModal(*node->value);
}

void ClsView::UpdateAnimations()
{
    alpha.Update();
    x.Update();
    y.Update();
    width.Update();
    height.Update();
}

void ClsView::SetShown(bool newShown)
{
    if (shown == newShown) return;
    shown = newShown;
    // OnShow runs here before the children are told, so a parent sees the change first.
    OnShow(newShown);
    for (auto* node = children.head; node; node = node->next)
        if (!node->value.IsEmpty()) node->value->SetShown(newShown);
}

void ClsView::SetLayoutMode(bool newLayoutMode)
{
    if (layoutMode == newLayoutMode) return;
    layoutMode = newLayoutMode;
    OnLayoutModeChanged(newLayoutMode);
    for (auto* node = children.head; node; node = node->next)
        if (!node->value.IsEmpty()) node->value->SetLayoutMode(newLayoutMode);
}

void ClsView::NotifyScaleChanged()
{
    OnScaleChanged();
    for (auto* node = children.head; node; node = node->next)
        if (!node->value.IsEmpty()) node->value->NotifyScaleChanged();
}

void ClsView::SetDirty(bool newDirty)
{
    if (!newDirty)
    {
        dirty = false;
        return;
    }
    if (dirty) return;
    dirty = true;
    // dirty is set before passing on, so a second request before the next build stops at the check
    // above.
    if (updateDepth == 0) PassDirtyOn();
}

void ClsView::PassDirtyOn()
{
    // Only a view without a parent asks for the rebuild; every other view hands the mark to its
    // parent.
    if (parent.IsEmpty())
        RequestRedraw(true);
    else
        parent->SetDirty(true);
}

void ClsView::BeginUpdate()
{
    // Drops the empty entries left by earlier removals before the bracket opens.
    PruneEmptyChildren();
    ++updateDepth;
}

void ClsView::EndUpdate()
{
    // Clamped at 0, so an EndUpdate without a matching BeginUpdate leaves the depth at 0. With
    // nested brackets the mark climbs only when the outermost one closes.
    updateDepth = std::max(0, updateDepth - 1);
    if (updateDepth == 0 && dirty)
    {
        PassDirtyOn();
        PruneEmptyChildren();
    }
}

bool ClsView::IsAncestorOf(const ClsView* view) const
{
    // Starts at view itself, so a view counts as its own ancestor and cannot be added to itself.
    for (const ClsView* walk = view; walk; walk = walk->parent.Object())
        if (walk == this) return true;
    return false;
}

bool ClsView::AddChild(const ClsPointer<ClsView>& child, const ClsPointer<ClsView>& before)
{
    ClsView* added = child.Object();
    if (added == nullptr) return false;
    // From here on, Self() on the child returns this counted pointer.
    added->self = child;
    if (added->IsAncestorOf(this) || IsAncestorOf(added)) return false;
    // Read under the old parent and compared with the scale under this one, to decide whether the
    // subtree hears OnScaleChanged.
    const int32_t oldScale = added->GetScale();
    ClsList<ClsPointer<ClsView>>::Node* beforeNode = nullptr;
    // If before is empty or not found, the child goes to the end of the list, where it is drawn on
    // top.
    for (auto* node = children.head; node && !before.IsEmpty(); node = node->next)
        if (node->value == before)
        {
            beforeNode = node;
            break;
        }
    if (beforeNode != nullptr)
        children.InsertAfter(beforeNode->prev, child);
    else
        children.Append(child);
    // Leaves the old parent only after the append. If the child already sits here, RemoveChild
    // empties its earlier entry and the new one stays, so re-adding moves it.
    added->LeaveParent();
    added->parent = self;
    if (added->GetScale() != oldScale) added->NotifyScaleChanged();
    // Takes this view's shown state after RemoveChild may have hidden it.
    added->SetShown(shown);
    return true;
}

bool ClsView::RemoveChild(const ClsPointer<ClsView>& child)
{
    // The copy keeps the view alive while its entry is released, because the entry may hold the
    // only reference.
    const ClsPointer<ClsView> kept(child);
    for (auto* node = children.head; node; node = node->next)
    {
        if (node->value.IsEmpty() || !(node->value == kept)) continue;
        kept->SetShown(false);
        node->value.Release();
        kept->parent.Clear();
        return true;
    }
    return false;
}

void ClsView::PruneEmptyChildren()
{
    for (auto* list : {&children, &modalChildren})
    {
        // Repeats while Remove finds an entry equal to an empty pointer.
        while (list->Remove(ClsPointer<ClsView>()))
        {
        }
        // Then descends, so pruning covers the whole subtree, modal views included.
        for (auto* node = list->head; node; node = node->next)
            node->value->PruneEmptyChildren();
    }
}

ClsView* ClsView::ActiveModal() const
{
    return modalChildren.tail ? modalChildren.tail->value.Object() : nullptr;
}

void ClsView::CentreModal(ClsView& view) const
{
    // For example, a 400x300 dialog on an 800x600 view is placed at once at (200, 150).
    view.SetPosition((FinalWidth() - view.FinalWidth()) / 2, (FinalHeight() - view.FinalHeight()) / 2, 0, 0,
                     0);
}

void ClsView::FadeShade(double target)
{
    shade.AnimateTo(target, shadeFadeMs, shadeEasing, shadeFactor);
}

void ClsView::PresentModal(const ClsPointer<ClsView>& view)
{
    if (view.IsEmpty()) return;
    CancelDrag();
    ViewPointerState().pressTarget.Release();
    view->self = view;
    // If the view is already modal here, it is removed and appended again, which moves it to the
    // top.
    view->LeaveParent();
    modalChildren.Append(view);
    view->parent = self;
    CentreModal(*view);
    // Fades to 128 of 255 over 400 ms, whatever the shade was.
    FadeShade(shadeAlpha);
    SetDirty(true);
}

void ClsView::DismissModal()
{
    if (modalChildren.tail != nullptr)
    {
        // The counted copy keeps the view alive after the list drops its entry, until its parent
        // link is cleared.
        const ClsPointer<ClsView> dismissed = modalChildren.tail->value;
        modalChildren.Remove(dismissed);
        dismissed->parent.Clear();
    }
    // Runs even when there is no modal view, in which case it still fades the shade to 0 and marks
    // the view dirty.
    if (modalChildren.count == 0) FadeShade(0);
    SetDirty(true);
}

void ClsView::BuildDraws(ClsView& view, ClsViewDraw* node)
{
    BuildDrawsIn(view, node, {0, 0, view.FinalWidth(), view.FinalHeight()});
}

void ClsView::BuildDrawsIn(ClsView& view, ClsViewDraw* node, const ClsRect& visible)
{
    // Cleared before Draw runs, so a SetDirty made during drawing climbs again and asks for
    // another build.
    view.dirty = false;
    view.Draw(node);
    for (auto* entry = view.children.head; entry; entry = entry->next)
        if (!entry->value.IsEmpty()) BuildChildDraws(*entry->value, node, visible);
    view.DrawOverlay(node);
    // Added on every build with the animated shade as its opacity; at shade 0 it is fully
    // transparent.
    node->AddDraw(new ClsRectDraw(ClsAnimatedValue(0), 0, ClsAnimatedValue(view.FinalWidth()),
                                  view.FinalHeight(), ShadeColour(), view.shade));
    // Uses the same visible rectangle as the children, and checks for no empty entries, since
    // modal entries are never emptied.
    for (auto* entry = view.modalChildren.head; entry; entry = entry->next)
        BuildChildDraws(*entry->value, node, visible);
}

bool ClsView::IsDrawnIn(const ClsView& parentView) const
{
    return IsDrawnInside({0, 0, parentView.FinalWidth(), parentView.FinalHeight()});
}

bool ClsView::IsDrawnInside(const ClsRect& visible) const
{
    // Left out only when both the current alpha and its target are 0 or below, so a view that is
    // fading in or out is still built.
    if (alpha.value <= 0 && alpha.Target() <= 0) return false;
    const int32_t x0 = RoundedValue(x);
    const int32_t x1 = Rounded(x.Target());
    const int32_t y0 = RoundedValue(y);
    const int32_t y1 = Rounded(y.Target());
    // For example, a 100-wide view moving from x 0 to 300, against a visible part 0 to 200: max
    // 300 + 100 >= 0 and min 0 < 200, so it is drawn.
    return std::max(x0, x1) + FinalWidth() >= visible.left && std::min(x0, x1) < visible.right &&
           std::max(y0, y1) + FinalHeight() >= visible.top && std::min(y0, y1) < visible.bottom;
}

bool ClsView::BuildChildDraws(ClsView& child, ClsViewDraw* node, const ClsRect& visible)
{
    // Animations advance before the test, so the test uses this tick's values.
    child.UpdateAnimations();
    if (!child.IsDrawnInside(visible)) return false;
    auto* childNode = new ClsViewDraw(child.alpha, child.x, child.y, child.width, child.height);
    node->AddDraw(childNode);
    // What can show of the child: the parent's visible part seen from every
    // place the child's move passes, within the child's own bounds. A long
    // list then builds only the rows its scroll view shows, before and after
    // the scroll that the built list eases through.
    const int32_t x0 = RoundedValue(child.x);
    const int32_t x1 = Rounded(child.x.Target());
    const int32_t y0 = RoundedValue(child.y);
    const int32_t y1 = Rounded(child.y.Target());
    // For example, a parent visible part of {0, 0, 400, 300} and a steady child at y -1000 that is
    // 5000 tall give top 1000 and bottom 1300 in the child's pixels.
    ClsRect inside = {visible.left - std::max(x0, x1), visible.top - std::max(y0, y1),
                      visible.right - std::min(x0, x1), visible.bottom - std::min(y0, y1)};
    inside.left = std::max(inside.left, 0);
    inside.top = std::max(inside.top, 0);
    inside.right = std::min(inside.right, std::max(child.FinalWidth(), RoundedValue(child.width)));
    inside.bottom = std::min(inside.bottom, std::max(child.FinalHeight(), RoundedValue(child.height)));
    // A child that only touches the visible part is drawn whole, as before.
    if (inside.left >= inside.right || inside.top >= inside.bottom)
        inside = {0, 0, child.FinalWidth(), child.FinalHeight()};
    BuildDrawsIn(child, childNode, inside);
    return true;
}
