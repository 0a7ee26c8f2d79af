#pragma once

#include "foundation/List.h"
#include "foundation/MessageLoop.h"
#include "foundation/Pointer.h"
#include "foundation/Timer.h"
#include "library/Arrangement.h"
#include "library/Playlist.h"
#include "playback/ArrangementTargets.h"
#include "playback/LyricsView.h"
#include "screens/operator/EmptyView.h"
#include "screens/operator/PlayingListView.h"
#include "toolkit/ButtonIconTextView.h"
#include "toolkit/ButtonView.h"
#include "toolkit/IconView.h"
#include "toolkit/KeyboardManager.h"
#include "toolkit/View.h"

#include <cstdint>
#include <functional>

// The playing screen, the right page of the operator's pager, from which the
// operator runs a service: the queue (or, in a narrow window, a lyric preview
// in its place), the welcome panel while nothing is queued, the transport
// buttons, Talk, Soft and Full with their countdowns, and the keys. It is the
// controller of the arrangement player: the player's reports reach the queue
// through it. Other screens queue through QueueArrangement and
// CopyPlaylistItemsForPlay. Core thread only.
class ClsPlayingView : public ClsView,
                       public ClsArrangementPlayerControllerTarget,
                       public ClsMessageTarget,
                       public ClsKeyboardTarget
{
public:
    // Below this width of the main view the page shows its own lyric preview.
    static constexpr int32_t wideFrom = 701;
    static constexpr int32_t bandHeight = 112;
    static constexpr int32_t topBand = 40;
    static constexpr int32_t countdownMs = 200;
    static constexpr int32_t countdownTimerId = 1;
    static constexpr int32_t fadeTimerId = 0;
    static constexpr int32_t fadeMs = 400;
    static constexpr int32_t fadeTickMs = 500;
    static constexpr int32_t modeLyrics = 0;
    static constexpr int32_t modeQueue = 1;

    ClsPlayingView();
    ~ClsPlayingView() override;

    // The one playing view; null before it is made and after it is gone.
    static ClsPlayingView* Instance();

    // Once, by the main view's set-up.
    bool SetUp();
    // Makes this view the player's controller and its lyric preview the
    // player's; once, after SetUp. Until then the page is the welcome panel
    // with inert buttons.
    void AttachToPlayer(ClsArrangementPlayer& player);
    bool Layout(int32_t newWidth, int32_t newHeight) override;
    bool Draw(ClsViewDraw* node) override;

    // Queues one arrangement, reloaded: while the player is stopped it
    // replaces the queue and is cued, otherwise it is appended. False,
    // changing nothing, when it no longer loads.
    [[nodiscard]] bool QueueArrangement(const ClsPointer<ClsArrangement>& arrangement);
    // Replaces the queue with the playlist's items while stopped (else
    // appends them); false, changing nothing, when they cannot be read.
    [[nodiscard]] bool QueuePlaylist(const ClsList<ClsPointer<ClsPlaylistItem>>& items);
    // Talk, Soft and Full keep the places SetUp and Layout gave them whatever
    // is queued; their actions and captions follow RefreshControls. The
    // queuing screens call this after queuing, so nothing is left to do.
    void UpdateDynamicsButtons() {}
    // Content, transport and dynamics buttons after any change of the queue
    // or the player.
    void RefreshControls();

    static bool OpenDisplaySettings(ClsView* target, const ClsPointer<ClsView>& sender);
    static bool OpenAudioSettings(ClsView* target, const ClsPointer<ClsView>& sender);
    static bool ToggleLayoutMode(ClsView* target, const ClsPointer<ClsView>& sender);
    static bool LeftButtonPressed(ClsView* target, const ClsPointer<ClsView>& sender);
    static bool RightButtonPressed(ClsView* target, const ClsPointer<ClsView>& sender);
    static bool ClearPressed(ClsView* target, const ClsPointer<ClsView>& sender);
    static bool TalkPressed(ClsView* target, const ClsPointer<ClsView>& sender);
    static bool SoftPressed(ClsView* target, const ClsPointer<ClsView>& sender);
    static bool FullPressed(ClsView* target, const ClsPointer<ClsView>& sender);

    bool OnText(ClsString* text) override;
    bool OnKey(int32_t code, bool shift, bool ctrl) override;

    void OnNothingToPlay() override;
    void OnFadeFinished(bool up) override;
    void OnNextChanged() override { RefreshControls(); }
    void OnStopped() override;
    void OnIdle() override { RefreshControls(); }
    void OnCannotPlay(const ClsString& songTitle, const ClsString& what, bool stopped) override;

    bool OnMessage(int32_t message, uint64_t param) override;

    bool CountdownRunning() const { return countdownTimer.IsRunning(); }
    bool FadeTimerRunning() const { return fadeTimer.IsRunning(); }
    int32_t LayoutMode() const { return layoutMode; }

    ClsButtonIconTextView leftButton;
    ClsButtonIconTextView rightButton;
    ClsButtonIconTextView talkButton;
    ClsButtonIconTextView softButton;
    ClsButtonIconTextView fullButton;
    ClsButtonView modeButton;
    ClsIconView displaySettingsIcon;
    ClsIconView audioSettingsIcon;
    ClsEmptyView welcomeView;
    ClsPlayingListView queueView;
    ClsLyricsView lyricsPreview;
    // What the settings icons open: the pages live with the library screens,
    // which install these.
    std::function<bool()> openDisplaySettings;
    std::function<bool()> openAudioSettings;

private:
    ClsArrangementPlayer& Player() { return queueView.Player(); }
    // Stopped: neither playing nor idle (a picture or a pause showing).
    bool Stopped() const { return attached == nullptr || (!attached->playing && !attached->idle); }
    bool Narrow() const;
    // Shows a content view by fading it in (adding it when it has no parent)
    // or hides it by fading it out; the fade timer detaches it once faded.
    void FadeChild(ClsView& child, bool shown);
    void DetachFaded();
    void StartTimer(ClsTimer& timer, int32_t id, int32_t intervalMs);
    void RefreshContent();
    void RefreshTransport();
    void RefreshDynamics();
    void SetDynamicsActions();
    void PlaceTransport(bool stoppedLook, int32_t durationMs);
    void SetNextMode(int32_t mode);
    void RightPressed();
    // While stopped with the player refusing the cued song's first row:
    // tells the operator, naming the arrangement, and says true.
    bool RefuseUncuedStart();
    bool LeftPressed();
    // A text field has the focus or a dialog is up: their keys are theirs.
    bool KeysBelongElsewhere() const;
    static ClsPlayingView& Of(ClsView* target);

    ClsTimer countdownTimer;
    ClsTimer fadeTimer;
    ClsArrangementPlayer* attached = nullptr;
    bool attachedProcessWide = false;
    int32_t layoutMode = modeQueue;
    bool fading = false;
};

// The playlist's items prepared for the queue: an item with an arrangement
// carries only that arrangement's summary, freshly loaded (none when it no
// longer loads); any other item is copied. False when the summaries cannot
// be read.
[[nodiscard]] bool CopyPlaylistItemsForPlay(ClsList<ClsPointer<ClsPlaylistItem>>& out,
                                            const ClsList<ClsPointer<ClsPlaylistItem>>& items);
