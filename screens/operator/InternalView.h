#pragma once

#include "foundation/Pointer.h"
#include "playback/AudioProblemQuestion.h"
#include "screens/operator/DataView.h"
#include "screens/operator/LeftRightView.h"
#include "screens/operator/PlayingView.h"
#include "toolkit/DisplayView.h"
#include "toolkit/StackView.h"

#include <cstdint>

// The root view of the operator's window, and the one place every screen
// reaches it through: the library panel's stack view, whose first page is
// the pager with the library tabs on its left page ("Songs") and the playing
// screen on its right page ("Playing"). It is also the view every message
// and question dialog is presented on, and the target of the buttons of the
// program-wide questions, the players' "Audio Problem" among them.
//
// One per process, held by value by the program entry; the members are
// handed to the view toolkit as pointers without a count, so attaching them
// never deletes them. Core thread only, once set up.
class ClsInternalView : public ClsDisplayView, public ClsAudioProblemAsker
{
public:
    // From this width on the library panel keeps its own width beside the
    // rest of the window; below it, it fills the window.
    static constexpr int32_t wideFrom = 701;
    static constexpr int32_t panelWidth = 400;
    static constexpr int32_t shortcutsWidth = 450;

    // Becomes the process-wide main view, the dialog host and the players'
    // asker.
    ClsInternalView();
    ~ClsInternalView() override;

    // The main view; null before it is made and after it is gone.
    static ClsInternalView* Instance();

    // Once, on the core thread, after the settings are read and before any
    // start-up dialog is shown.
    bool SetUp();
    bool Layout(int32_t newWidth, int32_t newHeight) override;

    // The keyboard shortcuts, with "Don't Show Again" until the operator
    // chose it.
    bool ShowKeyboardShortcuts();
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

    // The library panel; screens push their detail pages and editors on it.
    ClsStackView stackView;
    // The stack's first page; ShowRightPage brings the playing page forward.
    ClsLeftRightView pager;
    // The pager's left page; its tab view switches the library tab.
    ClsDataView dataView;
    // The pager's right page.
    ClsPlayingView playingView;
};
