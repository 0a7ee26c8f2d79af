#pragma once

#include "foundation/MessageLoop.h"
#include "foundation/Pointer.h"
#include "foundation/Timer.h"
#include "net/DataManager.h"
#include "playback/AudioProblemQuestion.h"
#include "playback/LyricsView.h"
#include "screens/operator/DataView.h"
#include "screens/operator/LeftRightView.h"
#include "screens/operator/PlayingView.h"
#include "toolkit/ButtonView.h"
#include "toolkit/DisplayView.h"
#include "toolkit/KeyboardManager.h"
#include "toolkit/StackView.h"

#include <cstdint>

// The root view of the operator's window, and the one place every screen
// reaches it through: the library panel's stack view, whose first page is
// the pager with the library tabs on its left page ("Songs") and the playing
// screen on its right page ("Playing"). It is also the view every message
// and question dialog is presented on, and the target of the buttons of the
// program-wide questions, the players' "Audio Problem" and the crash report
// among them. In a wide window a preview of the words stands beside the
// library panel, which the Hide button folds away; a swipe over space that
// no control claims moves the queue's next section, and F11 toggles full
// screen.
//
// One per process, held by value by the program entry; the members are
// handed to the view toolkit as pointers without a count, so attaching them
// never deletes them. Core thread only, once set up.
class ClsInternalView : public ClsDisplayView,
                        public ClsAudioProblemAsker,
                        public ClsMessageTarget,
                        public ClsKeyboardTarget,
                        public ClsDataManagerTarget
{
public:
    // From this width on the library panel keeps its own width beside the
    // lyric preview; below it, it fills the window.
    static constexpr int32_t wideFrom = 701;
    static constexpr int32_t panelWidth = 400;
    static constexpr int32_t shortcutsWidth = 450;
    // The Hide button: shown on a pointer move outside the panel, faded out
    // after the pointer rested, taken away once faded.
    static constexpr int32_t hideFadeMs = 400;
    static constexpr double hideFadeFactor = 1.2;
    static constexpr int32_t restMs = 2000;
    static constexpr int32_t restTimerId = 0;
    static constexpr int32_t fadedTimerId = 1;
    // How far the pointer travels sideways (and less than that up or down)
    // for a swipe.
    static constexpr int32_t swipeDistance = 100;

    // Becomes the process-wide main view, the dialog host and the players'
    // asker.
    ClsInternalView();
    ~ClsInternalView() override;

    // The main view; null before it is made and after it is gone.
    static ClsInternalView* Instance();

    // Once, on the core thread, after the settings are read and before any
    // start-up dialog is shown.
    void SetUp();
    // Attaches the playing screen as the player's controller and the lyric
    // preview as a preview (not live) of its words, with chords and the
    // background's brightness as stored; once, after SetUp.
    void AttachToPlayer(ClsArrangementPlayer& player);
    // Chords and the background's brightness on both lyric views of the
    // operator's window, the preview beside the panel and the playing
    // page's; from the stored settings when attached to the player, at once
    // when the operator changes them.
    void SetChordsVisible(bool shown);
    void SetBackgroundBrightness(double level);
    bool Layout(int32_t newWidth, int32_t newHeight) override;
    bool LeftPanelShown() const { return leftPanelShown; }
    // Another user signed in, or the last one out: every page the panel
    // had open over the tabs' screens and the pager closes, so nothing of
    // one account stays open to the next. The playing queue stays: it is
    // the service being run on this computer.
    void OnDataChanged() override;

    // A swipe is a drag of space that no control below claimed: a press on
    // a button, a slider, a text field or a scrolled or reordered table is
    // that control's, never a swipe. Every pointer move outside the shown
    // panel brings the Hide button, unless a dialog is shown.
    bool ClaimDrag(int32_t x, int32_t y) override;
    bool OnDrag(int32_t x, int32_t y, int32_t dx, int32_t dy) override;
    bool OnDragEnd(int32_t x, int32_t y, float vx, float vy) override;
    bool OnPointerMove(int32_t x, int32_t y) override;
    // The Hide button's timer.
    bool OnMessage(int32_t message, uint64_t param) override;
    // F11, whatever the modifiers.
    bool OnKey(int32_t code, bool shift, bool ctrl) override;
    ClsTimer& HideControlsTimer() { return hideControlsTimer; }

    // The keyboard shortcuts, with "Don't Show Again" until the operator
    // chose it.
    void ShowKeyboardShortcuts();
    // Whether to change to the fast audio engine, after a play that fell behind.
    void AskAudioProblem() override;

    // Button callbacks; the target is the main view, the sender only released.
    // Ends the program's event loop with quitExitCode, which shuts it down.
    // Quit is offered only on an error that stops the program, so a script
    // that started it must see that the run failed.
    static constexpr int quitExitCode = 1;
    static bool Quit(ClsView* target, const ClsPointer<ClsView>& sender);
    // For the answers that leave things as they are: the dialog has already
    // closed itself.
    static bool NoAction(ClsView* target, const ClsPointer<ClsView>& sender);
    static bool ShortcutsOk(ClsView* target, const ClsPointer<ClsView>& sender);
    // Stores showKeyboardShortcuts = 0.
    static bool DontShowShortcutsAgain(ClsView* target, const ClsPointer<ClsView>& sender);
    // Store pitchChoice = -1 and changeAudioIgnore = 1; the engine and the
    // audio settings read them when they next need them.
    static bool UseFastAudioEngine(ClsView* target, const ClsPointer<ClsView>& sender);
    static bool IgnoreAudioProblems(ClsView* target, const ClsPointer<ClsView>& sender);
    // Folds the library panel away or brings it back; the shortcuts come up
    // with every fold until the operator chose "Don't Show Again".
    static bool ToggleLeftPanel(ClsView* target, const ClsPointer<ClsView>& sender);
    // "Yes" to the crash report of an earlier run: uploads it without
    // holding the core thread; once sent it is archived; when it cannot be
    // sent it stays, and the operator is asked whether to try again at the
    // next start.
    static bool SendCrashReport(ClsView* target, const ClsPointer<ClsView>& sender);
    // Moves the crash report aside under the local time, so that it is not
    // offered again.
    static bool ArchiveCrashDump(ClsView* target, const ClsPointer<ClsView>& sender);
    // Drops an upload still running; the application's stop, before the
    // socket poll that carries it stops.
    static void EndCrashReport();

    // The library panel; screens push their detail pages and editors on it.
    ClsStackView stackView;
    // The stack's first page; ShowRightPage brings the playing page forward.
    ClsLeftRightView pager;
    // The pager's left page; its tab view switches the library tab.
    ClsDataView dataView;
    // The pager's right page.
    ClsPlayingView playingView;
    // The words of the section the player previews, beside the panel.
    ClsLyricsView lyricsPreview;
    ClsButtonView hideButton;

private:
    // Where the preview and the Hide button stand in a wide window, and the
    // Hide button's look, as the panel is shown or not.
    void PlaceBesidePanel(int32_t newWidth, int32_t newHeight);
    void SetPanelShown(bool shown);
    // Brings the Hide button in and restarts the count of the pointer's rest.
    void ShowControls(int32_t x);
    void RestartHideTimer(int32_t id);

    ClsTimer hideControlsTimer;
    // The user whose pages the panel may show; 0 for nobody.
    int64_t shownUser = 0;
    bool leftPanelShown = true;
    bool swipeActive = false;
    int32_t swipeStartX = 0;
    int32_t swipeStartY = 0;
    bool swipeDone = false;
};
