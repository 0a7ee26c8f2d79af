#pragma once
#include "foundation/DateTime.h"
#include "foundation/List.h"
#include "foundation/MessageLoop.h"
#include "foundation/Timer.h"
#include "library/State.h"
#include "platform/PowerRequest.h"
#include "playback/ArrangementSelection.h"
#include "playback/ArrangementTargets.h"

#include <cstdint>
#include <memory>

class ClsExternalView;
class ClsMultiPlayer;

// Walks an arrangement through its song's states towards the section the
// operator has queued, hands each state's audio to the multi-track player
// ahead of time, and tells its displays the lyric, the next line, the key,
// the background and the credits as the playback clock moves on. Every time
// below is in milliseconds on that clock: the current chain's song position.
// Core thread only; the timer only posts ticks.
class ClsArrangementPlayer : public ClsMessageTarget
{
public:
    // States are handed over this long before their earliest audio.
    static constexpr int64_t handOverMs = 600;
    static constexpr int32_t tickMs = 100;
    // A jump's new section starts no sooner than this.
    static constexpr int64_t jumpMinimumMs = 3500;
    static constexpr int32_t overlayFadeMs = 1000;

    // The process-wide player on the process-wide multi-track player and the
    // application's core loop, made on first use.
    static ClsArrangementPlayer* Instance();
    // The process-wide player if one was made: asking must not make one.
    static ClsArrangementPlayer* ExistingInstance();
    static void DeleteInstance();

    ClsArrangementPlayer(ClsMultiPlayer& audio, std::unique_ptr<ClsPowerRequest> power, ClsMessageLoop* loop);
    ~ClsArrangementPlayer() override;
    ClsArrangementPlayer(const ClsArrangementPlayer&) = delete;
    ClsArrangementPlayer& operator=(const ClsArrangementPlayer&) = delete;

    // Queues a new target; false, changing nothing, when no path leads into
    // the section or another song is given before this one reached "End".
    bool SetNext(const ClsPointer<ClsArrangement>& arrangement,
                 const ClsPointer<ClsArrangementSection>& arrangementSection, const ClsPointer<ClsSection>& section,
                 const ClsString& background, const ClsColour3& colourFrom, const ClsColour3& colourTo);
    bool CanSetNext(const ClsPointer<ClsArrangement>& arrangement,
                    const ClsPointer<ClsArrangementSection>& arrangementSection,
                    const ClsPointer<ClsSection>& section);
    // Whether the section could follow the queued one once that has begun:
    // a path leads from the queued section's own state into it (from a
    // song's first state, and any item without a song, after "End").
    // While the walk into the queued section goes on, this is what may be
    // chosen after it; nothing changes.
    bool CanFollowQueued(const ClsPointer<ClsArrangement>& arrangement, const ClsPointer<ClsSection>& section) const;
    uint64_t PositionMs();
    // When the target state starts, in time as heard.
    int64_t QueuedEndMs();
    void UpdateTimes();

    void Reset();
    // False when nothing is queued: the controller is told so at once.
    bool Play();
    // False when already at the fastest step in that direction.
    bool Fade(bool up);
    void Stop(bool stopAudio);
    void EnterIdle();
    // Fades the section now playing out and the queued one in, after the
    // lead-in of its states; false, changing nothing, when no path leads
    // into the section.
    [[nodiscard]] bool JumpTo(const ClsPointer<ClsArrangement>& arrangement,
                const ClsPointer<ClsArrangementSection>& arrangementSection, const ClsPointer<ClsSection>& section,
                const ClsString& background, const ClsColour3& colourFrom, const ClsColour3& colourTo);
    // Nothing is to follow the section the walk has reached: rather than go
    // round again, the walk ends after it, and the controller hears of the
    // end once its sound has played out. Too late once what follows is being
    // handed over.
    void EndAfterQueued();
    bool ClearCued();
    // While stopped: shows the arrangement's pages, key and background, and
    // text as the lyric, as a preview of what is queued.
    void ShowPreview(const ClsPointer<ClsArrangement>& arrangement, const ClsString& text);
    const ClsArrangementSelection& DisplayedSelection() const;

    void UpdateKey();
    void UpdateBackground();
    void UpdateCredits();
    // The multi-track player it hands audio to.
    ClsMultiPlayer& Audio() { return audio; }

    // What the displays were told last, for a display that attaches later.
    const ClsString& LastLyric() const { return lyric; }
    const ClsString& LastNextLyric() const { return nextLyric; }
    const ClsString& ShownBackground() const { return shownBackground; }
    const ClsColour3& ShownColourFrom() const { return shownFrom; }
    const ClsColour3& ShownColourTo() const { return shownTo; }

    // The states leading into the queued section are being handed over: the
    // target can no longer be replaced without a jump.
    bool NextCommitted() const { return advanced; }
    // Song time per time heard.
    double TempoRatio();
    // The multi-track player's master fade direction: above 0 up, below 0
    // down (the lower, the faster), 0 none.
    int32_t FadeStep() const;
    // When the section now playing began.
    int64_t SectionStartMs() const { return previousStart; }

    // The tick.
    bool OnMessage(int32_t message, uint64_t param) override;

    ClsArrangementPlayerControllerTarget* controller = nullptr;
    // The external display's root view, set at its start-up: its logo shows
    // while the player is stopped, a stop may hide its window, and the play
    // records say whether it showed. Not owned; it clears this as it goes.
    ClsExternalView* externalView = nullptr;
    // Told in the order attached; not owned.
    ClsList<ClsArrangementPlayerDisplayTarget*> displays;

    ClsArrangementSelection current;
    // Stays set once reached, so that its section repeats.
    ClsArrangementSelection queued;
    // Shown while stopped.
    ClsArrangementSelection cued;
    // The state whose audio was handed over last.
    ClsPointer<ClsState> currentState;
    // Still to be handed over; the last is the queued section's own state.
    ClsState::Path upcoming;
    bool playing = false;
    bool idle = false;
    // A state was taken from upcoming since the clock last reached
    // targetStart.
    bool advanced = false;
    // The walk has ended (no path led on from the last state handed over):
    // that state's audio plays out, its words stay, and the controller hears
    // of the end only once the output has played out.
    bool walkEnded = false;
    // EndAfterQueued took effect: another song, or a picture or pause, may
    // follow the section playing, as after "End".
    bool endsAfterQueued = false;
    // The last state handed over and the arrangement section it was played
    // for, while walkEnded and its sound goes on.
    ClsPointer<ClsState> endingState;
    ClsPointer<ClsArrangementSection> endingSection;
    // Mirrors neither playing nor idle; the overlay fades when it changes.
    bool stoppedShown = true;
    // The gain of every track queued from now on.
    float level = 1.0f;
    int64_t currentStart = 0;
    // Where the audio of the state after currentState is placed.
    int64_t nextStart = 0;
    // Start of the last state in upcoming.
    int64_t targetStart = 0;
    // When the lyric moves on to that state: the start of its vocals.
    int64_t lyricSwitch = 0;
    int64_t previousStart = 0;
    // When the first state of a walk into another song begins; -1 when no
    // such walk is waiting to be reported.
    int64_t walkInMs = -1;

private:
    // The path into section for arrangement, as SetNext would take it; false
    // when none may be taken.
    bool FindPath(const ClsPointer<ClsArrangement>& arrangement, const ClsPointer<ClsSection>& section,
                  const ClsState::Path*& path);
    // handOver: the song frame where the new song's audio begins, when it
    // follows a song still sounding (0 from the stop).
    void Prepare(uint64_t handOver = 0);
    // Where the audio of the state just taken up begins, when it follows
    // audio still sounding; 0 when it starts from the stop.
    uint64_t HandOverFrames() const;
    void ShowBackground(const ClsString& path, const ClsColour3& from, const ClsColour3& to);
    void Advance();
    // Queues the audio of currentState at nextStart, its tracks at the
    // gain given; false, with nothing queued and what failed in cannotPlay,
    // when a file or the state cannot be played.
    [[nodiscard]] bool QueueStateAudio(float gain);
    // The controller is told that cannotPlay, of currentState's song,
    // cannot be played, after the stop when playback stops for it.
    void CannotPlay(const ClsString& title, bool stop);
    // Nothing follows: the audio handed over plays out, last's words (of the
    // section given) staying with it.
    void EndWalk(const ClsPointer<ClsState>& last, const ClsPointer<ClsArrangementSection>& section);
    void HandOver();
    // Sets nextStart and the frame it stands for.
    void SetNextStart(int64_t ms);
    [[nodiscard]] bool PlayedOut();
    void StopOutput();
    void ZeroTimes();
    void ClearWalk();
    void ClearLyrics();
    // At the song position delivered to the output (ms); the lyric stays as
    // given where that says nothing new.
    void ChooseLyrics(int64_t position, ClsString& newLyric, ClsString& newNext);
    void RecordPlay();
    void TellPlayNotRecorded(const ClsString& cause);
    void SetPowerRequest();
    void ClearPowerRequest();

    // nextStart to the frame: states and regions join where their seconds
    // say, not at the millisecond before.
    int64_t nextStartFrames = 0;
    // What the last failed QueueStateAudio could not play.
    ClsString cannotPlay;
    ClsMultiPlayer& audio;
    std::unique_ptr<ClsPowerRequest> power;
    // Play may come again before Stop: one request at most is taken.
    bool powerHeld = false;
    bool powerFailureLogged = false;
    ClsMessageLoop* loop = nullptr;
    ClsTimer timer;
    ClsDateTime playStart;
    // Whether any state of the current song was queued: a song left out at
    // its first file was never heard, and is no play.
    bool currentQueued = false;
    // A play that cannot be kept is told once for each cause: the same cause
    // told after every song would cover the transport through a service.
    ClsString playFailureTold;

    ClsString lyric;
    ClsString nextLyric;
    ClsString key;
    int32_t pitchChange = 0;
    int32_t capoPosition = 0;
    ClsString shownBackground;
    ClsColour3 shownFrom{};
    ClsColour3 shownTo{};
};
