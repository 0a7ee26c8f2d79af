// ClsInternalView invariants, all on the core thread:
// - in a wide window the stack view is a child exactly while leftPanelShown,
//   and the lyric preview is always one; in a narrow window the stack view
//   fills the window, the panel is shown, and neither the preview nor the
//   Hide button is a child (a panel hidden when the window narrows comes
//   back, or the window would be blank);
// - the Hide button is a child from a pointer move outside the shown panel
//   until the rest timer's second tick; the timer runs exactly meanwhile;
// - a swipe is followed only from a press that nothing below claimed, and
//   moves the queue's next cursor at most once per press.
#include "screens/operator/InternalView.h"

#include "accounts/Session.h"
#include "foundation/Log.h"
#include "foundation/String.h"
#include "playback/ArrangementSettings.h"
#include "screens/operator/MemberViews.h"
#include "toolkit/Application.h"
#include "toolkit/Display.h"
#include "toolkit/Theme.h"

#include <cstdlib>

namespace
{
constexpr int32_t hideButtonInset = 5;
constexpr int32_t hideButtonWidth = 80;
constexpr int32_t hideButtonHeight = 30;
constexpr int32_t foldedButtonSize = 30;
constexpr const char* hideCaption = "Hide";

ClsInternalView* instance = nullptr;

ClsColour BlackColour()
{
    ClsColour black;
    black.ApplyHsv(0);
    return black;
}
} // namespace

ClsInternalView::ClsInternalView()
{
    instance = this;
    ViewPointerState().dialogHost = Self();
    SetAudioProblemAsker(this);
}

ClsInternalView::~ClsInternalView()
{
    hideControlsTimer.Stop();
    // Refused only when it was never registered: nothing is left to undo.
    (void)ClsKeyboardManager::Get()->RemoveTarget(this, false);
    if (ViewPointerState().dialogHost.Object() == this) ViewPointerState().dialogHost.Clear();
    if (instance == this) instance = nullptr;
    if (AudioProblemAsker() == this) SetAudioProblemAsker(nullptr);
}

ClsInternalView* ClsInternalView::Instance()
{
    return instance;
}

void ClsInternalView::SetUp()
{
    if (instance == nullptr) instance = this;
    if (ViewPointerState().dialogHost.IsEmpty()) ViewPointerState().dialogHost = Self();
    shownUser = GetCurrentSession().idUser;
    stackView.InitHeaderButton();
    pager.Init();
    dataView.SetUp();
    if (!playingView.SetUp()) ClsLog::Printf("Error: Failed to set up the welcome panel\n");
    AddChild(Unowned<ClsView>(stackView));
    stackView.PushImmediate(Unowned<ClsStackableView>(pager));
    pager.SetLeftPage(Unowned<ClsView>(dataView), ClsString::FromText("Songs"), Theme().accent);
    pager.SetRightPage(Unowned<ClsView>(playingView), ClsString::FromText("Playing"), BlackColour());
    hideButton.LoadFonts();
    hideButton.SetBackgroundColour(Theme().accent);
    hideButton.SetText(ClsString::FromText(hideCaption));
    hideButton.SetIcon(ClsButtonView::iconBack);
    hideButton.SetCallback(Self(), ToggleLeftPanel);
    hideButton.SetAlpha(0, 0, 0, 0);
    // Refused only on a second set-up, which registered it already: it stays registered once.
    (void)ClsKeyboardManager::Get()->AddTarget(this, false);
    Layout(FinalWidth(), FinalHeight());
}

void ClsInternalView::AttachToPlayer(ClsArrangementPlayer& player)
{
    lyricsPreview.AttachToPlayer(player, false);
    playingView.AttachToPlayer(player);
    SetChordsVisible(IntSetting("showChordsInternal", 0) != 0);
    SetBackgroundBrightness(DoubleSetting("brightnessInternal", 1.0));
}

void ClsInternalView::SetChordsVisible(bool shown)
{
    lyricsPreview.SetChordsVisible(shown);
    playingView.lyricsPreview.SetChordsVisible(shown);
}

void ClsInternalView::SetBackgroundBrightness(double level)
{
    lyricsPreview.SetBackgroundBrightness(level);
    playingView.lyricsPreview.SetBackgroundBrightness(level);
}

void ClsInternalView::OnDataChanged()
{
    const int64_t user = GetCurrentSession().idUser;
    if (user == shownUser) return;
    shownUser = user;
    // The modal pages first: an editor hands its edits to the page below
    // as it closes. They leave at once, since a modal editor may be a member
    // of a tab's page that the tab frees as soon as that page has slid out.
    stackView.PopTo({});
    stackView.SettleAtOnce();
    dataView.ReturnToFirstPages();
}

bool ClsInternalView::Layout(int32_t newWidth, int32_t newHeight)
{
    stackView.SetPosition(0, 0, 0, 0, 0);
    if (newWidth < wideFrom)
    {
        RemoveChild(Unowned<ClsView>(lyricsPreview));
        RemoveChild(Unowned<ClsView>(hideButton));
        hideControlsTimer.Stop();
        if (!leftPanelShown) SetPanelShown(true);
        stackView.SetSize(newWidth, newHeight, 0, 0, 0);
        return true;
    }
    if (lyricsPreview.Parent().IsEmpty())
        AddChild(Unowned<ClsView>(lyricsPreview), Unowned<ClsView>(hideButton));
    stackView.SetSize(panelWidth, newHeight, 0, 0, 0);
    PlaceBesidePanel(newWidth, newHeight);
    return true;
}

void ClsInternalView::PlaceBesidePanel(int32_t newWidth, int32_t newHeight)
{
    const int32_t left = leftPanelShown ? panelWidth : 0;
    lyricsPreview.SetPosition(left, 0, 0, 0, 0);
    lyricsPreview.SetSize(newWidth - left, newHeight, 0, 0, 0);
    hideButton.SetPosition(left + hideButtonInset, hideButtonInset, 0, 0, 0);
    if (leftPanelShown)
        hideButton.SetSize(hideButtonWidth, hideButtonHeight, 0, 0, 0);
    else
        hideButton.SetSize(foldedButtonSize, foldedButtonSize, 0, 0, 0);
}

void ClsInternalView::SetPanelShown(bool shown)
{
    leftPanelShown = shown;
    if (shown)
        AddChild(Unowned<ClsView>(stackView));
    else
        RemoveChild(Unowned<ClsView>(stackView));
    hideButton.SetText(ClsString::FromText(shown ? hideCaption : ""));
    hideButton.SetIcon(shown ? ClsButtonView::iconBack : ClsButtonView::iconForward);
    if (FinalWidth() >= wideFrom) PlaceBesidePanel(FinalWidth(), FinalHeight());
    SetDirty(true);
}

bool ClsInternalView::ClaimDrag(int32_t x, int32_t y)
{
    // Only space that no control below claimed, neither for a drag nor for
    // a press: a slider, a text field, a button or a table keeps its own.
    if (!ViewPointerState().pressTarget.IsEmpty()) return false;
    swipeActive = true;
    swipeStartX = x;
    swipeStartY = y;
    swipeDone = false;
    return true;
}

bool ClsInternalView::OnDrag(int32_t x, int32_t y, int32_t, int32_t)
{
    ShowControls(x);
    if (!swipeActive || swipeDone) return true;
    if (std::abs(x - swipeStartX) < swipeDistance || std::abs(y - swipeStartY) >= swipeDistance) return true;
    swipeDone = true;
    playingView.queueView.MoveNextCursor(swipeStartX > x);
    // The transport's captions follow what a press would now do.
    playingView.RefreshControls();
    return true;
}

bool ClsInternalView::OnDragEnd(int32_t, int32_t, float, float)
{
    swipeActive = false;
    return true;
}

bool ClsInternalView::OnPointerMove(int32_t x, int32_t)
{
    ShowControls(x);
    return false;
}

void ClsInternalView::ShowControls(int32_t x)
{
    // Under a dialog's shade nothing but the dialog answers the pointer.
    if (FinalWidth() < wideFrom || (leftPanelShown && x < panelWidth) || ActiveModal() != nullptr) return;
    if (hideButton.Parent().IsEmpty()) AddChild(Unowned<ClsView>(hideButton));
    if (hideButton.alpha.Target() < 1)
    {
        hideButton.SetAlpha(1, hideFadeMs, ClsAnimatedValue::easeExponentialInOut, hideFadeFactor);
        SetDirty(true);
    }
    RestartHideTimer(restTimerId);
}

void ClsInternalView::RestartHideTimer(int32_t id)
{
    hideControlsTimer.Stop();
    if (ClsApplication* application = ClsApplication::Current())
        hideControlsTimer.Start(&application->CoreLoop(), this, id, restMs);
}

bool ClsInternalView::OnMessage(int32_t message, uint64_t)
{
    if (message == restTimerId)
    {
        hideButton.SetAlpha(0, hideFadeMs, ClsAnimatedValue::easeExponentialInOut, hideFadeFactor);
        SetDirty(true);
        RestartHideTimer(fadedTimerId);
    }
    else if (message == fadedTimerId)
    {
        RemoveChild(Unowned<ClsView>(hideButton));
        hideControlsTimer.Stop();
        SetDirty(true);
    }
    return true;
}

bool ClsInternalView::OnKey(int32_t code, bool, bool)
{
    if (code != ClsKeyboardManager::keyF11) return false;
    fullScreen = !fullScreen;
    if (ClsDisplay* display = Display()) display->OnFullScreenChanged();
    return true;
}
