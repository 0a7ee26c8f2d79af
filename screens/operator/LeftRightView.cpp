// ClsLeftRightView invariants, all on the core thread:
// - at rest only the shown page and the button leading away from it are
//   children; during a slide both pages and both buttons are, the page
//   coming in above the other;
// - the left page's place is x 0 while it is shown and -width / 2 while the
//   right page is; the right page's is 0 while shown and width otherwise;
//   a move only ever heads for the place of the page shown now;
// - the slide timer runs from a Show until the outgoing page has come to rest.
#include "screens/operator/LeftRightView.h"

#include "toolkit/Application.h"

namespace
{
constexpr int32_t easing = ClsAnimatedValue::easeExponentialInOut;

// Drops the view's moves: a resize puts everything where it belongs at once.
void PlaceAtOnce(ClsView& view, int32_t x, int32_t y)
{
    view.x.segments.Clear();
    view.x.value = x;
    view.y.segments.Clear();
    view.y.value = y;
}
} // namespace

ClsLeftRightView::~ClsLeftRightView()
{
    timer.Stop();
    Detach();
}

void ClsLeftRightView::Init()
{
    if (!leftButton.IsEmpty()) return;
    leftButton = ClsPointer<ClsButtonView>::FromObject(new ClsButtonView());
    rightButton = ClsPointer<ClsButtonView>::FromObject(new ClsButtonView());
    for (ClsButtonView* button : {leftButton.Object(), rightButton.Object()})
    {
        button->LoadFonts();
        button->SetSize(buttonWidth, buttonHeight, 0, 0, 0);
    }
    leftButton->SetPosition(buttonInset, buttonInset, 0, 0, 0);
    rightButton->SetPosition(FinalWidth() - buttonWidth - buttonInset, buttonInset, 0, 0, 0);
    leftButton->SetIcon(ClsButtonView::iconBack);
    rightButton->SetIcon(ClsButtonView::iconForward);
    leftButton->SetCallback(Self(), OnLeftButton);
    rightButton->SetCallback(Self(), OnRightButton);
    rightPageShown = true;
}

bool ClsLeftRightView::SetLeftPage(const ClsPointer<ClsView>& page, const ClsString& title,
                                   const ClsColour& colour)
{
    return InstallPage(page, title, colour, false);
}

bool ClsLeftRightView::SetRightPage(const ClsPointer<ClsView>& page, const ClsString& title,
                                    const ClsColour& colour)
{
    return InstallPage(page, title, colour, true);
}

bool ClsLeftRightView::InstallPage(const ClsPointer<ClsView>& page, const ClsString& title,
                                   const ClsColour& colour, bool right)
{
    ClsPointer<ClsView>& slot = right ? rightPage : leftPage;
    // The button that leads to this page, and the one shown on it.
    const ClsPointer<ClsButtonView>& leading = right ? rightButton : leftButton;
    const ClsPointer<ClsButtonView>& onPage = right ? leftButton : rightButton;
    if (page.IsEmpty() || leading.IsEmpty()) return false;
    // A page replaced leaves the tree with its place.
    if (!slot.IsEmpty() && !(slot == page)) RemoveChild(slot);
    slot = page;
    leading->SetText(title);
    leading->SetBackgroundColour(colour);
    page->SetSize(FinalWidth(), FinalHeight(), 0, 0, 0);
    PlaceAtOnce(*page, RestingX(right, FinalWidth()), 0);
    if (right != rightPageShown) return true;
    AddChild(page, onPage);
    AddChild(onPage);
    leading->SetAlpha(0, 0, 0, 0);
    SetDirty(true);
    return true;
}

int32_t ClsLeftRightView::RestingX(bool right, int32_t newWidth) const
{
    if (right == rightPageShown) return 0;
    return right ? newWidth : -(newWidth / 2);
}

bool ClsLeftRightView::OnLeftButton(ClsView* target, const ClsPointer<ClsView>& sender)
{
    static_cast<ClsLeftRightView*>(target)->ShowLeftPage(sender);
    return true;
}

bool ClsLeftRightView::OnRightButton(ClsView* target, const ClsPointer<ClsView>& sender)
{
    static_cast<ClsLeftRightView*>(target)->ShowRightPage(sender);
    return true;
}

void ClsLeftRightView::ShowRightPage(const ClsPointer<ClsView>&)
{
    Show(true);
}

void ClsLeftRightView::ShowLeftPage(const ClsPointer<ClsView>&)
{
    Show(false);
}

void ClsLeftRightView::Show(bool right)
{
    if (right == rightPageShown || leftPage.IsEmpty() || rightPage.IsEmpty()) return;
    // The right page always slides above the left one.
    if (right)
        AddChild(rightPage);
    else
        AddChild(leftPage, rightPage);
    const ClsPointer<ClsButtonView>& leading = right ? rightButton : leftButton;
    const ClsPointer<ClsButtonView>& back = right ? leftButton : rightButton;
    leading->SetAlpha(0, slideMs, easing, slideFactor);
    AddChild(back);
    back->SetAlpha(1, slideMs, easing, slideFactor);
    rightPageShown = right;
    leftPage->SetPosition(RestingX(false, FinalWidth()), 0, slideMs, easing, slideFactor);
    rightPage->SetPosition(RestingX(true, FinalWidth()), 0, slideMs, easing, slideFactor);
    SetDirty(true);
    StartTicking();
}

void ClsLeftRightView::StartTicking()
{
    if (timer.IsRunning()) return;
    ClsApplication* application = ClsApplication::Current();
    if (application != nullptr) timer.Start(&application->CoreLoop(), this, 0, tickMs);
}

bool ClsLeftRightView::Layout(int32_t newWidth, int32_t newHeight)
{
    if (!rightButton.IsEmpty())
        rightButton->SetPosition(newWidth - buttonWidth - buttonInset, buttonInset, 0, 0, 0);
    for (const bool right : {false, true})
    {
        const ClsPointer<ClsView>& page = right ? rightPage : leftPage;
        if (page.IsEmpty()) continue;
        page->SetSize(newWidth, newHeight, 0, 0, 0);
        PlaceAtOnce(*page, RestingX(right, newWidth), 0);
    }
    return true;
}

bool ClsLeftRightView::OnMessage(int32_t, uint64_t)
{
    const ClsPointer<ClsView> kept = Self();
    const ClsPointer<ClsView>& outgoing = rightPageShown ? leftPage : rightPage;
    outgoing->UpdateAnimations();
    if (outgoing->x.IsAnimating()) return true;
    RemoveChild(outgoing);
    RemoveChild(rightPageShown ? rightButton : leftButton);
    timer.Stop();
    PruneEmptyChildren();
    // The page that slid out leaves the tree: the screen must lose it too.
    SetDirty(true);
    return true;
}
