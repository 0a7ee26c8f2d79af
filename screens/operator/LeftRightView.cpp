// ClsLeftRightView invariants, all on the core thread:
// - at rest only the shown page and the button leading away from it are
//   children; during a slide both pages and both buttons are, the page
//   coming in above the other;
// - the left page's place is x 0 while it is shown and -width / 2 while the
//   right page is; the right page's is 0 while shown and width otherwise;
//   a move only ever heads for the place of the page shown now;
// - the slide timer runs from a Show until the outgoing page has come to rest.
#include "screens/operator/LeftRightView.h"

#include "shell/Application.h"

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

bool ClsLeftRightView::Init()
{
    if (!leftButton.IsEmpty()) return true;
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
    return true;
}

void ClsLeftRightView::StyleButton(ClsButtonView& button, const ClsString& title, const ClsColour& colour)
{
    button.SetText(title);
    button.SetBackgroundColour(colour);
}

bool ClsLeftRightView::SetLeftPage(const ClsPointer<ClsView>& page, const ClsString& title,
                                   const ClsColour& colour)
{
    if (page.IsEmpty() || leftButton.IsEmpty()) return false;
    // A page replaced leaves the tree with its place.
    if (!leftPage.IsEmpty() && !(leftPage == page)) RemoveChild(leftPage);
    leftPage = page;
    StyleButton(*leftButton, title, colour);
    page->SetSize(FinalWidth(), FinalHeight(), 0, 0, 0);
    if (rightPageShown)
    {
        PlaceAtOnce(*page, -(FinalWidth() / 2), 0);
        return true;
    }
    AddChild(page, rightButton);
    PlaceAtOnce(*page, 0, 0);
    AddChild(rightButton);
    leftButton->SetAlpha(0, 0, 0, 0);
    SetDirty(true);
    return true;
}

bool ClsLeftRightView::SetRightPage(const ClsPointer<ClsView>& page, const ClsString& title,
                                    const ClsColour& colour)
{
    if (page.IsEmpty() || rightButton.IsEmpty()) return false;
    if (!rightPage.IsEmpty() && !(rightPage == page)) RemoveChild(rightPage);
    rightPage = page;
    StyleButton(*rightButton, title, colour);
    page->SetSize(FinalWidth(), FinalHeight(), 0, 0, 0);
    if (!rightPageShown)
    {
        PlaceAtOnce(*page, FinalWidth(), 0);
        return true;
    }
    AddChild(page, leftButton);
    PlaceAtOnce(*page, 0, 0);
    AddChild(leftButton);
    rightButton->SetAlpha(0, 0, 0, 0);
    SetDirty(true);
    return true;
}

bool ClsLeftRightView::OnLeftButton(ClsView* target, const ClsPointer<ClsView>& sender)
{
    return static_cast<ClsLeftRightView*>(target)->ShowLeftPage(sender);
}

bool ClsLeftRightView::OnRightButton(ClsView* target, const ClsPointer<ClsView>& sender)
{
    return static_cast<ClsLeftRightView*>(target)->ShowRightPage(sender);
}

bool ClsLeftRightView::ShowRightPage(const ClsPointer<ClsView>&)
{
    if (rightPageShown || leftPage.IsEmpty() || rightPage.IsEmpty()) return true;
    AddChild(rightPage);
    Slide(*rightButton, leftButton);
    leftPage->SetPosition(-(FinalWidth() / 2), 0, slideMs, easing, slideFactor);
    rightPage->SetPosition(0, 0, slideMs, easing, slideFactor);
    rightPageShown = true;
    SetDirty(true);
    StartTicking();
    return true;
}

bool ClsLeftRightView::ShowLeftPage(const ClsPointer<ClsView>&)
{
    if (!rightPageShown || leftPage.IsEmpty() || rightPage.IsEmpty()) return true;
    AddChild(leftPage, rightPage);
    Slide(*leftButton, rightButton);
    leftPage->SetPosition(0, 0, slideMs, easing, slideFactor);
    rightPage->SetPosition(FinalWidth(), 0, slideMs, easing, slideFactor);
    rightPageShown = false;
    SetDirty(true);
    StartTicking();
    return true;
}

void ClsLeftRightView::Slide(ClsButtonView& fadingOut, const ClsPointer<ClsButtonView>& fadingIn)
{
    fadingOut.SetAlpha(0, slideMs, easing, slideFactor);
    AddChild(fadingIn);
    fadingIn->SetAlpha(1, slideMs, easing, slideFactor);
}

void ClsLeftRightView::StartTicking()
{
    if (timer.IsRunning()) return;
    ClsApplication* application = ClsApplication::Current();
    if (application != nullptr) timer.Start(&application->CoreLoop(), this, 0, tickMs);
}

bool ClsLeftRightView::Layout(int32_t newWidth, int32_t newHeight)
{
    if (!rightButton.IsEmpty()) rightButton->SetPosition(newWidth - buttonWidth - buttonInset, buttonInset, 0, 0, 0);
    if (!leftPage.IsEmpty())
    {
        leftPage->SetSize(newWidth, newHeight, 0, 0, 0);
        PlaceAtOnce(*leftPage, rightPageShown ? -(newWidth / 2) : 0, 0);
    }
    if (!rightPage.IsEmpty())
    {
        rightPage->SetSize(newWidth, newHeight, 0, 0, 0);
        PlaceAtOnce(*rightPage, rightPageShown ? 0 : newWidth, 0);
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
    return true;
}
