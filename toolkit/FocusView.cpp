/*
 * Keeps the one focused view, held in the shared pointer state, in step with the keyboard manager.
 * Focusing registers the new view, then calls OnFocusLost on the former one and unregisters it;
 * clearing does the same with no successor. The Tab chain links forward through the counted next
 * and back through the raw previous, and SetNext refuses any link that would close it into a ring.
 * The destructor unlinks the view from both neighbours and drops the focus without calling
 * OnFocusLost.
 */
#include "toolkit/FocusView.h"

namespace
{
// False when the view was not registered, which leaves nothing to undo.
bool Unregister(ClsFocusView& view)
{
    return ClsKeyboardManager::Get()->RemoveTarget(&view, true);
}
} // namespace

ClsFocusView::~ClsFocusView()
{
    // Without OnFocusLost: the view is half gone.
    ClsViewPointerState& state = ViewPointerState();
    if (state.focusedView.Object() == this) state.focusedView.Release();
    Unregister(*this);
    if (ClsFocusView* after = next.Object()) after->previous = previous;
    if (previous != nullptr) previous->next = next;
    next.Release();
    previous = nullptr;
}

bool ClsFocusView::Follows(const ClsFocusView* view) const
{
    for (const ClsFocusView* walk = view->next.Object(); walk != nullptr; walk = walk->next.Object())
        if (walk == this) return true;
    return false;
}

bool ClsFocusView::Precedes(const ClsFocusView* view) const
{
    for (const ClsFocusView* walk = view->previous; walk != nullptr; walk = walk->previous)
        if (walk == this) return true;
    return false;
}

bool ClsFocusView::SetNext(const ClsPointer<ClsFocusView>& view)
{
    ClsFocusView* successor = view.Object();
    // Follows(successor) means this view already comes after the successor, so linking to it would
    // close a ring.
    if (successor == nullptr || successor == this || Follows(successor)) return false;
    // Precedes walks back from this view; if it meets the successor, the successor already comes
    // before this one.
    if (successor->Precedes(this)) return false;
    // The former successor loses its back link and becomes the head of its own chain.
    if (ClsFocusView* former = next.Object()) former->previous = nullptr;
    // The chain stays doubly linked: a view that led to the successor so far
    // no longer does.
    if (successor->previous != nullptr && successor->previous != this) successor->previous->next.Release();
    next = view;
    successor->previous = this;
    return true;
}

ClsFocusView* ClsFocusView::Focused()
{
    return dynamic_cast<ClsFocusView*>(ViewPointerState().focusedView.Object());
}

bool ClsFocusView::Focus()
{
    ClsViewPointerState& state = ViewPointerState();
    if (state.focusedView.Object() == this) return true;
    ClsKeyboardManager* manager = ClsKeyboardManager::Get();
    // A view that is already registered is not added a second time, because AddTarget would refuse
    // it and the focus would fail.
    if (!manager->IsRegistered(this) && !manager->AddTarget(this, true)) return false;
    if (ClsFocusView* former = Focused())
    {
        former->OnFocusLost();
        former->SetDirty(true);
        Unregister(*former);
    }
    // This is stored before OnFocusGained runs, so Focused() called inside the handler already
    // returns this view.
    state.focusedView = Self();
    OnFocusGained();
    SetDirty(true);
    return true;
}

void ClsFocusView::ClearFocus()
{
    ClsViewPointerState& state = ViewPointerState();
    ClsFocusView* former = Focused();
    if (former == nullptr)
    {
        state.focusedView.Release();
        return;
    }
    former->OnFocusLost();
    Unregister(*former);
    former->SetDirty(true);
    state.focusedView.Release();
}

bool ClsFocusView::ClaimPress(int32_t, int32_t)
{
    return true;
}

bool ClsFocusView::OnClick(int32_t, int32_t)
{
    return Focus();
}

bool ClsFocusView::OnText(ClsString*)
{
    return false;
}

bool ClsFocusView::OnKey(int32_t code, bool shift, bool)
{
    if (code != ClsKeyboardManager::keyTab) return false;
    // For example, in the chain A→B→C, Tab on C finds no next and walks back to A, and Shift+Tab
    // on A walks forward to C.
    ClsFocusView* target = shift ? previous : next.Object();
    if (target == nullptr)
    {
        // Tab wraps to the other end of the chain.
        target = this;
        if (shift)
            while (target->next.Object() != nullptr) target = target->next.Object();
        else
            while (target->previous != nullptr) target = target->previous;
    }
    // A view standing alone wraps to itself, and Focus then returns true at once.
    return target->Focus();
}

bool ClsFocusView::OnCommand(int32_t, ClsString*)
{
    return true;
}
