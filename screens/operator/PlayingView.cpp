/*
 * The operator's playing screen: a queue table, a welcome view and a lyric preview above a bottom
 * band holding the transport buttons, the Talk, Soft and Full buttons and two settings icons. It
 * drives an arrangement player bound by AttachToPlayer, and the player reports back through
 * OnNothingToPlay, OnStopped, OnFadeFinished and OnCannotPlay, which move the queue's cursors.
 * RefreshControls re-derives everything shown from the queue and the player: which content view is
 * visible, the transport captions and actions, and the dynamics selection. Most handlers end by
 * calling it. Content views fade in and out, a fade timer detaches the ones that have faded out,
 * and a countdown timer keeps the mode countdown caption ticking.
 */
#include "screens/operator/PlayingView.h"

#include "data/QueryFilter.h"
#include "foundation/Log.h"
#include "graphics/Draw.h"
#include "graphics/ShapeDraw.h"
#include "library/ArrangementSimple.h"
#include "screens/operator/InternalView.h"
#include "screens/operator/MemberViews.h"
#include "toolkit/Application.h"
#include "toolkit/FocusView.h"
#include "toolkit/MessageView.h"
#include "toolkit/Theme.h"

namespace
{
// The screen constructed last. Instance returns it, and a destructor clears it only while it still
// points at that screen.
ClsPlayingView* instance = nullptr;

constexpr const char* iconFontFile = "material_icons.ttf";
constexpr int32_t buttonHeight = 44;
constexpr int32_t dynamicsHeight = 40;
// How long the transport buttons take to slide between the stopped and the playing layout.
constexpr int32_t moveMs = 400;
// How long the selection ring of a dynamics button takes to fade in or out.
constexpr int32_t selectMs = 200;
// Passed with easingFactor to every position, size, ring and alpha animation in this file.
constexpr int32_t easing = 2;
constexpr double easingFactor = 1.2;

// Sets hue, saturation and value and applies them through ApplyHsv, so the rest of the file can
// name its colours in HSV.
ClsColour Hsv(float hue, float saturation, float value)
{
    ClsColour colour;
    colour.hue = hue;
    colour.saturation = saturation;
    colour.value = value;
    colour.ApplyHsv(0);
    return colour;
}

ClsColour Darkened(const ClsColour& colour, float amount)
{
    ClsColour out;
    ClsColour::Darken(colour, out, amount);
    return out;
}

// The colour of the top and bottom bands. It is also used behind the settings icons so that they
// blend into the band.
ClsColour BandColour()
{
    return Darkened(Hsv(210, 0.1f, 0.1f), 0.05f);
}

// The selected button of Talk, Soft and Full wears the ring.
void Select(ClsButtonIconTextView& button, bool selected)
{
    // The ring animates to 255 when selected and to 0 otherwise. An animation starts only when the
    // target changes, so repeated refreshes do not restart a fade that is already under way.
    const double target = selected ? 255 : 0;
    if (button.ring.Target() != target) button.ring.AnimateTo(target, selectMs, easing, easingFactor);
}

// Ties a dynamics button (as a member pointer into the screen) to the mode it selects, its caption
// word and its press handler, so RefreshDynamics can treat all three buttons alike.
struct DynamicsButton
{
    ClsButtonIconTextView ClsPlayingView::*button;
    int32_t mode;
    const char* word;
    ClsViewCallbackFunction action;
};
} // namespace

ClsPlayingView::ClsPlayingView()
{
    instance = this;
}

ClsPlayingView::~ClsPlayingView()
{
    countdownTimer.Stop();
    fadeTimer.Stop();
    // Refused only when it was never registered: nothing is left to undo.
    (void)ClsKeyboardManager::Get()->RemoveTarget(this, false);
    // The running program deletes the process-wide player before the views.
    const bool alive = attachedProcessWide ? ClsArrangementPlayer::ExistingInstance() == attached
                                           : attached != nullptr;
    // Before touching the player, the alive check makes sure it still exists. The controller is
    // cleared only when it still names this screen, so a screen registered later keeps its
    // registration.
    if (alive && attached->controller == this) attached->controller = nullptr;
    if (instance == this) instance = nullptr;
}

ClsPlayingView* ClsPlayingView::Instance()
{
    return instance;
}

// Every callback registered in this file passes Self() as its target, which is what makes this
// downcast valid.
ClsPlayingView& ClsPlayingView::Of(ClsView* target)
{
    return *static_cast<ClsPlayingView*>(target);
}

// Runs once: loads the icon fonts, styles the buttons and icons, and adds the fixed controls as
// children. Returns whether the welcome view was set up; the queue table is set up in either case.
bool ClsPlayingView::SetUp()
{
    const ClsString iconFont = ThemeFontPath(ClsString::FromText(iconFontFile));
    leftButton.SetIconFont(iconFont, 46);
    rightButton.SetIconFont(iconFont, 50);
    talkButton.SetIconFont(iconFont, 32);
    softButton.SetIconFont(iconFont, 36);
    fullButton.SetIconFont(iconFont, 36);
    modeButton.LoadFonts();
    displaySettingsIcon.SetFontFile(ClsString::FromText(iconFontFile));
    audioSettingsIcon.SetFontFile(ClsString::FromText(iconFontFile));

    const bool ok = welcomeView.SetUp();
    queueView.SetUpTable();

    const ClsColour glyph = Darkened(Theme().white, 0.25f);
    const ClsColour iconBackground = BandColour();
    struct SettingsIcon
    {
        ClsIconView* icon;
        int32_t code;
        ClsViewCallbackFunction opener;
    };
    // Each settings icon gets its glyph and the band colours, and calls its opener with this
    // screen as the target.
    for (const SettingsIcon& entry : {SettingsIcon{&displaySettingsIcon, 0xEB97, OpenDisplaySettings},
                                      SettingsIcon{&audioSettingsIcon, 0xE429, OpenAudioSettings}})
    {
        ClsIconView* icon = entry.icon;
        const int32_t code = entry.code;
        const ClsViewCallbackFunction opener = entry.opener;
        icon->SetGlyph(code);
        icon->glyphColour = glyph;
        icon->backgroundColour = iconBackground;
        icon->showBackground = true;
        icon->callback.target = Self();
        icon->callback.function = opener;
    }

    leftButton.SetDims(0.2f, 0.5f);
    rightButton.SetDims(0.2f, 0.4f);
    for (ClsButtonIconTextView* button : {&talkButton, &softButton, &fullButton})
        button->SetDims(0.15f, 0.75f);
    leftButton.SetBackgroundColour(Hsv(2, 0.59f, 0.871f));
    rightButton.SetBackgroundColour(Hsv(84, 0.515f, 0.671f));
    for (ClsButtonIconTextView* button : {&talkButton, &softButton, &fullButton})
        button->SetBackgroundColour(Hsv(219, 0.182f, 0.302f));
    leftButton.SetIcon(0xE047, 0, -11);
    rightButton.SetIcon(0xE037, 0, -10);
    talkButton.SetIcon(0xE0B7, -4, -1);
    softButton.SetIcon(0xE04D, -2, -5);
    fullButton.SetIcon(0xE050, -2, -4);
    talkButton.SetText(ClsString::FromText("Talk"));
    softButton.SetText(ClsString::FromText("Soft"));
    fullButton.SetText(ClsString::FromText("Full"));
    // Full starts selected, matching the rule that a new queue starts in Full.
    Select(fullButton, true);

    modeButton.SetBackgroundColour(Hsv(210, 0.7f, 1.0f));
    modeButton.SetCallback(Self(), ToggleLayoutMode);

    // Only the fixed controls are added here. The welcome, queue and lyric views are added and
    // removed later by FadeChild and DetachFaded.
    for (ClsView* child : std::initializer_list<ClsView*>{&displaySettingsIcon, &audioSettingsIcon, &leftButton,
                                                          &rightButton, &talkButton, &softButton, &fullButton,
                                                          &modeButton})
        AddChild(ClsPointer<ClsView>::FromUnowned(child));

    // With the queue still empty, RefreshControls shows the welcome view and the empty-queue
    // transport.
    layoutMode = modeQueue;
    fading = false;
    RefreshControls();
    return ok;
}

// Records whether this is the process-wide player so the destructor can tell whether it still
// exists. The queue and the lyric preview drive the same player, and the player reports back to
// this screen as its controller.
void ClsPlayingView::AttachToPlayer(ClsArrangementPlayer& player)
{
    attached = &player;
    attachedProcessWide = &player == ClsArrangementPlayer::ExistingInstance();
    queueView.player = &player;
    lyricsPreview.AttachToPlayer(player, false);
    player.controller = this;
    RefreshControls();
}

// Measures the main internal view when there is one, otherwise this screen's own width, and
// compares it against wideFrom.
bool ClsPlayingView::Narrow() const
{
    const ClsInternalView* main = ClsInternalView::Instance();
    const int32_t width = main != nullptr ? main->FinalWidth() : FinalWidth();
    return width < wideFrom;
}

// Narrow windows get the mode button. Wide windows remove it and leave lyrics mode, since they
// already show the preview. The transport buttons snap into place at once (duration 0) in the look
// that matches the current stopped state.
bool ClsPlayingView::Layout(int32_t w, int32_t h)
{
    if (Narrow())
    {
        if (modeButton.Parent().IsEmpty()) AddChild(Unowned(modeButton));
    }
    else
    {
        if (modeButton.Parent().Object() == this) RemoveChild(Unowned(modeButton));
        if (layoutMode == modeLyrics)
        {
            // Wide windows show the lyric preview beside the library already.
            layoutMode = modeQueue;
            RefreshControls();
        }
    }
    const int32_t band = bandHeight;
    const int32_t top = h - band;
    PlaceTransport(Stopped(), 0);
    // The three dynamics buttons share the width minus 36 px, with 8 px gaps. For w = 360, d =
    // 108, so Talk spans 10 to 118, Soft 126 to 234 and Full 242 to 350.
    const int32_t d = (w - 36) / 3;
    talkButton.SetPosition(w / 2 - d / 2 - d - 8, top + 62, 0, easing, easingFactor);
    softButton.SetPosition(w / 2 - d / 2, top + 62, 0, easing, easingFactor);
    fullButton.SetPosition(d / 2 + w / 2 + 8, top + 62, 0, easing, easingFactor);
    for (ClsButtonIconTextView* button : {&talkButton, &softButton, &fullButton})
        button->SetSize(d, dynamicsHeight, 0, easing, easingFactor);
    modeButton.SetSize(80, 32, 0, easing, easingFactor);
    modeButton.SetPosition(w - 80 - 4, 4, 0, easing, easingFactor);
    displaySettingsIcon.SetSize(32, 32, 0, easing, easingFactor);
    displaySettingsIcon.SetPosition(10, top + 16, 0, easing, easingFactor);
    audioSettingsIcon.SetSize(30, 30, 0, easing, easingFactor);
    audioSettingsIcon.SetPosition(w - 40, top + 17, 0, easing, easingFactor);
    // The welcome and lyric views sit between the two bands. The queue starts at the very top and
    // runs down to the bottom band.
    welcomeView.SetPosition(0, topBand, 0, easing, easingFactor);
    welcomeView.SetSize(w, h - band - topBand, 0, easing, easingFactor);
    queueView.SetPosition(0, 0, 0, easing, easingFactor);
    queueView.SetSize(w, h - band, 0, easing, easingFactor);
    lyricsPreview.SetPosition(0, topBand, 0, easing, easingFactor);
    lyricsPreview.SetSize(w, h - band - topBand, 0, easing, easingFactor);
    // In queue mode, the caption says what a press would show: the lyrics alone when narrow, both
    // views when wide.
    if (layoutMode == modeQueue) modeButton.SetText(ClsString::FromText(Narrow() ? "Lyrics" : "Both"));
    return true;
}

// Left and right together span w − 100 px with an 8 px gap; the wide one takes 1.2 times half of
// the shared width. For w = 400: x0 = 50, wide = 175 and narrow = 117. Stopped, Clear is narrow
// and Start is wide; playing, the left button is the wide one.
void ClsPlayingView::PlaceTransport(bool stoppedLook, int32_t durationMs)
{
    const int32_t w = FinalWidth();
    const int32_t y = FinalHeight() - bandHeight + 10;
    const int32_t x0 = w / 2 - (w - 100) / 2;
    const auto wide = static_cast<int32_t>(1.2 * ((w - 108) / 2));
    const int32_t narrow = (w - 100) - wide - 8;
    const int32_t leftWidth = stoppedLook ? narrow : wide;
    const int32_t rightWidth = stoppedLook ? wide : narrow;
    leftButton.SetPosition(x0, y, durationMs, easing, easingFactor);
    leftButton.SetSize(leftWidth, buttonHeight, durationMs, easing, easingFactor);
    rightButton.SetPosition(x0 + leftWidth + 8, y, durationMs, easing, easingFactor);
    rightButton.SetSize(rightWidth, buttonHeight, durationMs, easing, easingFactor);
}

// Paints the top band (height topBand) and the bottom band (height bandHeight) across the full
// width.
bool ClsPlayingView::Draw(ClsViewDraw* node)
{
    const ClsColour band = BandColour();
    const int32_t w = FinalWidth();
    const int32_t h = FinalHeight();
    node->AddDraw(new ClsRectDraw(ClsAnimatedValue(0), 0, ClsAnimatedValue(w), topBand, band, ClsAnimatedValue(255)));
    node->AddDraw(new ClsRectDraw(ClsAnimatedValue(0), h - bandHeight, ClsAnimatedValue(w), bandHeight, band,
                                  ClsAnimatedValue(255)));
    return false;
}

// A child being shown is reattached if needed, using the mode button (or, without it, the display
// settings icon) as the reference sibling, and then fades to 1. A child being hidden stays
// attached while it fades to 0; DetachFaded removes it later.
void ClsPlayingView::FadeChild(ClsView& child, bool shown)
{
    const bool isChild = child.Parent().Object() == this;
    if (shown)
    {
        if (!isChild)
            AddChild(Unowned(child),
                     modeButton.Parent().Object() == this ? ClsPointer<ClsView>(Unowned(modeButton))
                                                          : ClsPointer<ClsView>(Unowned(displaySettingsIcon)));
        if (child.alpha.Target() != 1) child.SetAlpha(1, fadeMs, easing, easingFactor);
        return;
    }
    // Nothing to do when the child is already detached or already fading out.
    if (!isChild || child.alpha.Target() == 0) return;
    child.SetAlpha(0, fadeMs, easing, easingFactor);
    // A single timer serves every fading child; DetachFaded stops it.
    if (!fadeTimer.IsRunning()) StartTimer(fadeTimer, fadeTimerId, fadeTickMs);
}

// Called on each fade-timer tick. It advances the content views' alpha and removes those that have
// reached 0. The timer keeps running while any of them is still animating, including one fading
// in.
void ClsPlayingView::DetachFaded()
{
    bool animating = false;
    for (ClsView* child : std::initializer_list<ClsView*>{&welcomeView, &queueView, &lyricsPreview})
    {
        child->alpha.Update();
        if (child->alpha.IsAnimating())
            animating = true;
        else if (child->alpha.value == 0 && child->Parent().Object() == this)
            RemoveChild(Unowned(*child));
    }
    if (animating) return;
    fadeTimer.Stop();
    PruneEmptyChildren();
    SetDirty(true);
}

// Without a current application no timer is started, and its messages never arrive.
void ClsPlayingView::StartTimer(ClsTimer& timer, int32_t id, int32_t intervalMs)
{
    if (ClsApplication* application = ClsApplication::Current())
        timer.Start(&application->CoreLoop(), this, id, intervalMs);
}

// An empty queue shows only the welcome view. Otherwise the layout mode picks the lyric preview or
// the queue, and the keyboard target is registered so Space, Return, Escape and the arrows reach
// this screen.
void ClsPlayingView::RefreshContent()
{
    if (queueView.QueueLength() == 0)
    {
        FadeChild(queueView, false);
        FadeChild(lyricsPreview, false);
        FadeChild(welcomeView, true);
        return;
    }
    // Refused only when an earlier refresh registered it: it stays registered once.
    (void)ClsKeyboardManager::Get()->AddTarget(this, false);
    FadeChild(welcomeView, false);
    FadeChild(lyricsPreview, layoutMode == modeLyrics);
    FadeChild(queueView, layoutMode != modeLyrics);
}

// Order: content views, then transport, then dynamics, then the mode button caption. A redraw is
// requested last.
void ClsPlayingView::RefreshControls()
{
    RefreshContent();
    RefreshTransport();
    RefreshDynamics();
    const char* modeCaption = layoutMode == modeLyrics ? "Sections" : Narrow() ? "Lyrics" : "Both";
    modeButton.SetText(ClsString::FromText(modeCaption));
    SetDirty(true);
}

// Three looks. An empty queue has captions but no actions. Stopped shows Clear and Start.
// Otherwise the captions follow the player and the queue's cursors.
void ClsPlayingView::RefreshTransport()
{
    const bool stopped = Stopped();
    const ClsPointer<ClsView> self = Self();
    if (queueView.QueueLength() == 0)
    {
        leftButton.SetIconSize(46);
        leftButton.SetIcon(0xE047, 0, -11);
        leftButton.SetText(ClsString::FromText("Stop"));
        leftButton.SetCallback(self, nullptr);
        rightButton.SetText(ClsString::FromText("Start"));
        rightButton.SetCallback(self, nullptr);
        return;
    }
    PlaceTransport(stopped, moveMs);
    if (stopped)
    {
        leftButton.SetIconSize(42);
        leftButton.SetIcon(0xE5CD, 2, -8);
        leftButton.SetText(ClsString::FromText("Clear"));
        leftButton.SetCallback(self, ClearPressed);
        rightButton.SetText(ClsString::FromText("Start"));
        rightButton.SetCallback(self, RightButtonPressed);
        return;
    }
    // The Stop glyph at one height whatever shows, a pause as a song.
    leftButton.SetIconSize(46);
    leftButton.SetIcon(0xE047, 0, -11);
    leftButton.SetCallback(self, LeftButtonPressed);
    ClsArrangementPlayer& player = Player();
    if (!player.playing)
    {
        // Not playing but not stopped either: an empty background on the player's current item
        // gives Resume, anything else gives Next.
        const bool pausing = player.current.background.IsEmpty();
        leftButton.SetText(ClsString::FromText("Stop"));
        rightButton.SetText(ClsString::FromText(pausing ? "Resume" : "Next"));
        rightButton.SetCallback(self, RightButtonPressed);
        return;
    }
    // The lined-up cursor's mode, when it is set, overrides next's mode. SetNextMode and
    // LeftPressed read it the same way.
    const int32_t nextMode = queueView.linedUp.IsSet() ? queueView.linedUp.mode : queueView.next.mode;
    const char* left = "Fade";
    const int32_t step = player.FadeStep();
    // The caption mirrors LeftPressed's order: End Song when End is not already next, can be
    // reached, and neither the sounding mode nor the upcoming mode is Talk. Otherwise the fade
    // step decides: −2 gives Stop Quickly, −1 gives Stop, and 0 or more gives Fade.
    if (!queueView.IsNextEnd() && queueView.CanReachEnd() && queueView.DisplayedMode() != ClsPlayCursor::modeTalk &&
        nextMode != ClsPlayCursor::modeTalk)
        left = "End Song";
    else if (step < -1)
        left = "Stop Quickly";
    else if (step < 0)
        left = "Stop";
    leftButton.SetText(ClsString::FromText(left));
    if (fading)
    {
        rightButton.SetText(ClsString::FromText("Play"));
        rightButton.SetCallback(self, RightButtonPressed);
    }
    else if (queueView.IsNextEnd() && queueView.RecallIsSection())
    {
        rightButton.SetText(ClsString::FromText("Resume"));
        rightButton.SetCallback(self, RightButtonPressed);
    }
    else
    {
        rightButton.SetText(ClsString::FromText("Playing"));
        rightButton.SetCallback(self, nullptr);
    }
}

namespace
{
// Listed in the on-screen order, Talk, Soft, Full.
const DynamicsButton dynamicsButtons[] = {
    {&ClsPlayingView::talkButton, ClsPlayCursor::modeTalk, "Talk", ClsPlayingView::TalkPressed},
    {&ClsPlayingView::softButton, ClsPlayCursor::modeSoft, "Soft", ClsPlayingView::SoftPressed},
    {&ClsPlayingView::fullButton, ClsPlayCursor::modeFull, "Full", ClsPlayingView::FullPressed},
};
} // namespace

// Talk gets an action only while the queue has a section to talk over. Soft and Full always have
// one.
void ClsPlayingView::SetDynamicsActions()
{
    const ClsPointer<ClsView> self = Self();
    talkButton.SetCallback(self, queueView.HasTalkSection() ? TalkPressed : nullptr);
    softButton.SetCallback(self, SoftPressed);
    fullButton.SetCallback(self, FullPressed);
}

// Rings the button matching the effective cursor's mode. While the player is playing another mode,
// that button counts down the seconds to the queued section's end.
void ClsPlayingView::RefreshDynamics()
{
    if (queueView.QueueLength() == 0)
    {
        for (const DynamicsButton& entry : dynamicsButtons)
            (this->*entry.button).SetCallback(Self(), nullptr);
        if (countdownTimer.IsRunning()) countdownTimer.Stop();
        return;
    }
    SetDynamicsActions();
    ClsArrangementPlayer& player = Player();
    const ClsPlayCursor& effective = queueView.linedUp.IsSet() ? queueView.linedUp : queueView.next;
    bool counting = false;
    for (const DynamicsButton& entry : dynamicsButtons)
    {
        ClsButtonIconTextView& button = this->*entry.button;
        ClsString caption = ClsString::FromText(entry.word);
        if (effective.mode == entry.mode)
        {
            Select(button, true);
            if (player.playing && queueView.DisplayedMode() != entry.mode)
            {
                // The mode comes in where the player's queued section starts,
                // counted afresh in time as heard: the cursor's estimate was
                // made at the tempo then in force, and the clock runs at the
                // song's pace, a tenth faster than the ear at +10 %.
                const auto left =
                    (player.QueuedEndMs() - static_cast<int64_t>(player.PositionMs())) / 1000 + 1;
                caption.Format("%s in %lld", entry.word, static_cast<long long>(left));
                counting = true;
            }
        }
        else
            Select(button, false);
        button.SetText(caption);
    }
    // The countdown timer runs only while a caption is counting.
    if (counting && !countdownTimer.IsRunning())
        StartTimer(countdownTimer, countdownTimerId, countdownMs);
    else if (!counting && countdownTimer.IsRunning())
        countdownTimer.Stop();
}

bool ClsPlayingView::ToggleLayoutMode(ClsView* target, const ClsPointer<ClsView>&)
{
    ClsPlayingView& view = Of(target);
    view.layoutMode = view.layoutMode == modeLyrics ? modeQueue : modeLyrics;
    view.RefreshControls();
    return true;
}

// The openers are optional; when one is unset, the press does nothing but is still consumed.
bool ClsPlayingView::OpenDisplaySettings(ClsView* target, const ClsPointer<ClsView>&)
{
    const ClsPlayingView& view = Of(target);
    if (view.openDisplaySettings) view.openDisplaySettings();
    return true;
}

bool ClsPlayingView::OpenAudioSettings(ClsView* target, const ClsPointer<ClsView>&)
{
    const ClsPlayingView& view = Of(target);
    if (view.openAudioSettings) view.openAudioSettings();
    return true;
}

bool ClsPlayingView::RightButtonPressed(ClsView* target, const ClsPointer<ClsView>&)
{
    Of(target).RightPressed();
    return true;
}

// When the player is not playing, Start is refused if the player could not take next's row. While
// fading, the press goes to Fade(true). Otherwise it acts only as Resume.
void ClsPlayingView::RightPressed()
{
    ClsArrangementPlayer& player = Player();
    if (!player.playing)
    {
        if (RefuseUncuedStart()) return;
        if (player.Play()) RefreshControls();
        return;
    }
    if (fading)
    {
        // False when the fade runs at its fastest already: it goes on so.
        player.Fade(true);
        RefreshControls();
        return;
    }
    if (queueView.IsNextEnd() && queueView.RecallIsSection())
    {
        const ClsPlayCursor recall = queueView.recall;
        // The row is scrolled into view only when the cursor accepted the recall place.
        if (queueView.SetNextCursor(recall)) queueView.ScrollRowIntoView(queueView.RowAt(recall));
        RefreshControls();
    }
}

// Refuses only when next has a song row and the player did not take it. The message names the song
// when the arrangement has one. Returning true keeps Play from being called.
bool ClsPlayingView::RefuseUncuedStart()
{
    const ClsPlayingListRowView* row = queueView.RowAt(queueView.next);
    if (row == nullptr || row->arrangement.IsEmpty() || queueView.NextHandedOver()) return false;
    const ClsArrangement& arrangement = *row->arrangement;
    const ClsString section = row->MainText().Text();
    if (!arrangement.song.IsEmpty())
        ClsMessageView::Show("Cannot Start",
                             "%s (%s) cannot start at \"%s\": its recording has no way into that "
                             "section from the beginning of the song.",
                             arrangement.song->title.CStr(), arrangement.name.CStr(), section.CStr());
    else
        ClsMessageView::Show("Cannot Start",
                             "%s cannot start at \"%s\": its recording has no way into that section "
                             "from the beginning of the song.",
                             arrangement.name.CStr(), section.CStr());
    return true;
}

bool ClsPlayingView::LeftButtonPressed(ClsView* target, const ClsPointer<ClsView>&)
{
    return Of(target).LeftPressed();
}

// Tries in order: select End, start a fade, stop at once. Returns false only when already stopped.
bool ClsPlayingView::LeftPressed()
{
    ClsArrangementPlayer& player = Player();
    const int32_t nextMode = queueView.linedUp.IsSet() ? queueView.linedUp.mode : queueView.next.mode;
    if (!queueView.IsNextEnd() && queueView.DisplayedMode() != ClsPlayCursor::modeTalk &&
        nextMode != ClsPlayCursor::modeTalk && queueView.SelectEnd())
    {
        RefreshControls();
        return true;
    }
    if (player.playing && player.Fade(false))
    {
        fading = true;
        RefreshControls();
        return true;
    }
    if (Stopped()) return false;
    player.Stop(true);
    RefreshControls();
    return true;
}

// Clearing is allowed only while stopped, so nothing sounding loses its queue.
bool ClsPlayingView::ClearPressed(ClsView* target, const ClsPointer<ClsView>&)
{
    ClsPlayingView& view = Of(target);
    if (!view.Stopped()) return false;
    view.queueView.ClearQueue();
    view.UpdateDynamicsButtons();
    view.RefreshControls();
    return true;
}

// Does nothing when the effective mode already matches. Entering Talk records next's mode in
// modeBeforeTalk, which RowMode then uses for rows in place of Talk. The cursor keeps its section
// and row and gets time 0.
void ClsPlayingView::SetNextMode(int32_t mode)
{
    const int32_t nextMode = queueView.linedUp.IsSet() ? queueView.linedUp.mode : queueView.next.mode;
    if (nextMode == mode) return;
    if (mode == ClsPlayCursor::modeTalk && queueView.next.mode != ClsPlayCursor::modeTalk)
        queueView.modeBeforeTalk = queueView.next.mode;
    // A place the player cannot take keeps the mode it had, which the
    // controls then show.
    queueView.SetNextCursor({queueView.next.section, queueView.next.row, mode, 0});
    RefreshControls();
}

bool ClsPlayingView::TalkPressed(ClsView* target, const ClsPointer<ClsView>&)
{
    Of(target).SetNextMode(ClsPlayCursor::modeTalk);
    return true;
}

bool ClsPlayingView::SoftPressed(ClsView* target, const ClsPointer<ClsView>&)
{
    Of(target).SetNextMode(ClsPlayCursor::modeSoft);
    return true;
}

bool ClsPlayingView::FullPressed(ClsView* target, const ClsPointer<ClsView>&)
{
    Of(target).SetNextMode(ClsPlayCursor::modeFull);
    return true;
}

// Keys belong to a focused view or to an open modal on the dialog host.
bool ClsPlayingView::KeysBelongElsewhere() const
{
    if (ClsFocusView::Focused() != nullptr) return true;
    const ClsView* host = ViewPointerState().dialogHost.Lock().Object();
    return host != nullptr && host->ActiveModal() != nullptr;
}

// Space acts as the right button.
bool ClsPlayingView::OnText(ClsString* text)
{
    if (text == nullptr || KeysBelongElsewhere() || *text != ClsString::FromText(" ")) return false;
    RightPressed();
    return true;
}

// Tab is always consumed. Left and Up step next backwards; Right and Down step it forwards. Return
// and Escape are the right and left buttons.
bool ClsPlayingView::OnKey(int32_t code, bool, bool)
{
    switch (code)
    {
    case ClsKeyboardManager::keyTab:
        return true;
    case ClsKeyboardManager::keyReturn:
        if (KeysBelongElsewhere()) return false;
        RightPressed();
        return true;
    case ClsKeyboardManager::keyLeft:
    case ClsKeyboardManager::keyUp:
    case ClsKeyboardManager::keyRight:
    case ClsKeyboardManager::keyDown:
        if (KeysBelongElsewhere()) return false;
        queueView.MoveNextCursor(code == ClsKeyboardManager::keyLeft || code == ClsKeyboardManager::keyUp);
        // The left button's caption follows what a press would now do.
        RefreshControls();
        return true;
    case ClsKeyboardManager::keyEscape:
        if (KeysBelongElsewhere()) return false;
        LeftPressed();
        return true;
    default:
        return false;
    }
}

// The player's report arrives here and moves the queue's cursors on.
void ClsPlayingView::OnNothingToPlay()
{
    queueView.AdvanceCursors();
    // Whether End can be reached changes as the song moves on, not only
    // whether End is next: the captions follow every section start.
    RefreshControls();
}

// Only an upward fade refreshes the controls here.
void ClsPlayingView::OnFadeFinished(bool up)
{
    fading = false;
    if (up) RefreshControls();
}

// After a stop, the queue is cued again at its start, so Start is ready at once.
void ClsPlayingView::OnStopped()
{
    fading = false;
    queueView.CueQueue();
    RefreshControls();
}

void ClsPlayingView::OnCannotPlay(const ClsString& songTitle, const ClsString& what, bool stopped)
{
    // The operator hears why rather than meeting a silence. Stopped, the
    // queue is cued again; otherwise the service goes on with the next item
    // once what sounds has played out.
    if (!stopped) queueView.LeaveOutFailedItem();
    const char* const outcome = stopped ? "so playback stopped" : "so the rest of the song is left out";
    if (songTitle.IsEmpty())
        ClsMessageView::Show("Cannot Play", "\"%s\" cannot be played, %s.", what.CStr(), outcome);
    else
        ClsMessageView::Show("Cannot Play", "\"%s\" of %s cannot be played, %s. The song may need to be downloaded again.",
                             what.CStr(), songTitle.CStr(), outcome);
    RefreshControls();
}

// Both timers post to this screen; their ids tell them apart.
bool ClsPlayingView::OnMessage(int32_t message, uint64_t)
{
    if (message == fadeTimerId) DetachFaded();
    if (message == countdownTimerId) RefreshControls();
    return true;
}

// Reloads the arrangement by id from the default and user sets, so the queue holds a stored copy.
// Fails when the load fails or the id is not found. When stopped, the arrangement replaces the
// queue and is cued; otherwise it is appended behind what is playing.
bool ClsPlayingView::QueueArrangement(const ClsPointer<ClsArrangement>& arrangement)
{
    if (arrangement.IsEmpty()) return false;
    ClsArrangementSet loaded;
    loaded.defaults = true;
    loaded.user = true;
    ClsString where;
    where.Format("id = %lld", static_cast<long long>(arrangement->id));
    const ClsArrangementSet::Node* found = nullptr;
    if (!loaded.LoadWhere(where) || !loaded.Find(arrangement->id, found)) return false;
    // A picture or pause showing mid-service is not a stopped player: the
    // rest of the service stays queued.
    const bool stopped = Stopped();
    if (stopped) queueView.ClearQueue();
    queueView.AppendItem({found->value, ClsString(), {}, {}});
    if (stopped) queueView.CueQueue();
    UpdateDynamicsButtons();
    RefreshControls();
    return true;
}

// When stopped, the queue is replaced. The loop walks originals and copies in step, relying on
// CopyPlaylistItemsForPlay appending exactly one copy per item in order. A song item whose copy
// found no arrangement is listed by its summary's title and name, or by its id when there is no
// summary.
bool ClsPlayingView::QueuePlaylist(const ClsList<ClsPointer<ClsPlaylistItem>>& items)
{
    ClsList<ClsPointer<ClsPlaylistItem>> copies;
    if (!CopyPlaylistItemsForPlay(copies, items)) return false;
    if (!queueView.QueuePlaylistItems(copies, Stopped())) return false;
    ClsString missing;
    const auto* copy = copies.head;
    for (const auto* node = items.head; node && copy; node = node->next, copy = copy->next)
    {
        if (node->value->idArrangement == 0 || !copy->value->arrangement.IsEmpty()) continue;
        const ClsArrangementSimple* summary = node->value->arrangement.Object();
        ClsString line;
        if (summary != nullptr && !summary->song.IsEmpty())
            line.Format("\n%s (%s)", summary->song->title.CStr(), summary->name.CStr());
        else if (summary != nullptr)
            line.Format("\n%s", summary->name.CStr());
        else
            line.Format("\nArrangement %lld", static_cast<long long>(node->value->idArrangement));
        missing.Append(line);
    }
    if (!missing.IsEmpty())
        ClsMessageView::Show("Songs Left Out",
                             "These songs of the playlist are no longer stored on this computer "
                             "and were left out:%s",
                             missing.CStr());
    UpdateDynamicsButtons();
    RefreshControls();
    return true;
}

// Reads every referenced arrangement summary in one query, skipped when no item has an id. A song
// item copies its id and the summary found, and stays without an arrangement when none is found.
// Any other item copies its playlist fields. Returns false only when the query fails.
bool CopyPlaylistItemsForPlay(ClsList<ClsPointer<ClsPlaylistItem>>& out,
                              const ClsList<ClsPointer<ClsPlaylistItem>>& items)
{
    ClsString ids;
    for (const auto* node = items.head; node; node = node->next)
        if (node->value->idArrangement != 0) ClsQueryFilter::AppendId(ids, node->value->idArrangement);
    ClsArrangementSimpleSet loaded;
    loaded.defaults = true;
    loaded.user = true;
    if (!ids.IsEmpty())
    {
        ClsString where;
        where.Format("id IN (%s)", ids.CStr());
        if (!loaded.LoadWhere(where)) return false;
    }
    for (const auto* node = items.head; node; node = node->next)
    {
        const ClsPlaylistItem& source = *node->value;
        auto copy = ClsPointer<ClsPlaylistItem>::FromObject(new ClsPlaylistItem());
        if (source.idArrangement != 0)
        {
            const ClsArrangementSimpleSet::Node* found = nullptr;
            copy->idArrangement = source.idArrangement;
            if (loaded.Find(source.idArrangement, found)) copy->arrangement = found->value;
        }
        else
        {
            copy->id = source.id;
            copy->idPlaylist = source.idPlaylist;
            copy->sequence = source.sequence;
            copy->background = source.background;
            copy->colourFrom = source.colourFrom;
            copy->colourTo = source.colourTo;
        }
        out.Append(copy);
    }
    return true;
}
