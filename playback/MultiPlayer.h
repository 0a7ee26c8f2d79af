#pragma once
#include "foundation/String.h"
#include "playback/AudioMixerUnit.h"
#include "playback/AudioPlayerUnitWave.h"
#include "playback/AudioVolumeUnit.h"
#include "playback/DoubleBufferUnit.h"
#include "playback/PitchUnit.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class ClsAudioProblemAsker;

// The audio engine that plays the backing tracks of songs: one output, a
// master volume over a mixer of two chains, each chain a read-ahead double
// buffer (unless the setting useDoubleBuffer is 0) over a pitch and tempo
// unit over a mixer of track units, one per playing track file. Newly
// queued tracks go to the current chain; a chain switch lets the other
// chain start in a new key or tempo while the old one rings out.
//
// Core thread only, except what the output and fill threads render.
class ClsMultiPlayer
{
public:
    static constexpr int32_t chainCount = 2;
    // Track kinds, which index the track volumes.
    static constexpr int32_t mainTrack = 1;
    static constexpr int32_t acousticTrack = 2;
    static constexpr int32_t vocalsTrack = 3;
    // A play in which some window of reads was late this often leads to the
    // "Audio Problem" question.
    static constexpr double lateLimit = 0.1;

    // The process-wide player on the default sound output, made on first
    // use with the stored settings applied; DeleteInstance at shutdown.
    static ClsMultiPlayer* Instance();
    static void DeleteInstance();

    // Builds the graph on the output and reads useDoubleBuffer (default 1),
    // only here.
    explicit ClsMultiPlayer(std::unique_ptr<ClsAudioPlayerUnitWave> output);
    virtual ~ClsMultiPlayer();
    ClsMultiPlayer(const ClsMultiPlayer&) = delete;
    ClsMultiPlayer& operator=(const ClsMultiPlayer&) = delete;

    // Holds the output's mutex and then the render lock of one chain's
    // read-ahead: every edit of a chain that a fill thread walks (its track
    // units, their ramps, its pitch unit) is made under one of these.
    class ChainEdit
    {
    public:
        ChainEdit(ClsMultiPlayer& player, int32_t chain)
            : output(player.output->Mutex()), render(player.buffers[chain].RenderLock()),
              filler(&player.buffers[chain])
        {
        }
        // An edit may give a chain that had played out something to play (a
        // restart, the clock's keeper): its filler, asleep since the end,
        // must read it ahead before the output asks, or the output's read
        // finds the ring empty and plays silence while it waits.
        ~ChainEdit()
        {
            if (filler != nullptr) filler->Wake();
        }
        ChainEdit(const ChainEdit&) = delete;
        ChainEdit& operator=(const ChainEdit&) = delete;
        // Takes the render lock only when no fill thread holds it (Held): a
        // reader that can look again after the fill step need not wait it
        // out.
        ChainEdit(ClsMultiPlayer& player, int32_t chain, std::try_to_lock_t)
            : output(player.output->Mutex()), render(player.buffers[chain].RenderLock(), std::try_to_lock)
        {
        }
        bool Held() const { return render.owns_lock(); }

    private:
        std::lock_guard<ClsRealtimeMutex> output;
        std::unique_lock<ClsRealtimeMutex> render;
        ClsAudioDoubleBufferUnit* filler = nullptr;
    };

    // The start-up settings: trackMain and trackAcoustic turn their tracks
    // on or off, trackVocals is the vocals' volume, then mainVolume and
    // fadeTime (seconds).
    void ApplySettings();
    // Adds one track file to the current chain, its first frame sounding at
    // startOffset on the chain's song timeline, and plays the output. False,
    // with nothing added, when the file cannot be opened; false too when the
    // output cannot play.
    [[nodiscard]] virtual bool Queue(const ClsString& path, uint64_t startOffset, int32_t trackKind, float level, float gain);
    // Tracks queued from HoldTracks on are opened but kept back, until
    // ReleaseTracks adds them to the current chain in one step and plays the
    // output: tracks meant to start together then all meet the chain before
    // its read-ahead can render past their start. False as Queue's.
    void HoldTracks() { holding = true; }
    [[nodiscard]] bool ReleaseTracks();
    // The tracks held since HoldTracks are let go unplayed.
    void DropHeldTracks();
    // The volume the unit's track kind should have now.
    float TrackVolume(const ClsAudioVolumeUnitEx& unit);
    // Moves every track unit of the current chain towards its TrackVolume
    // times the level of the mode it was queued in: vocals at once, the
    // others in fadeTime seconds of what is heard.
    void ApplyTrackVolumes();
    // The master volume's gain at once, for 0 <= level <= 1; the stored main
    // volume changes whatever the level. Always true.
    void SetMainVolume(float level);
    // The playback clock: how far the current chain's song has been fed.
    virtual uint64_t Position();
    // The song position of the next frame the current chain hands to the
    // output: the clock less what the stretcher and the read-ahead hold. It
    // moves on with the output, a steady output's buffers ahead of what is
    // heard, where the clock swings with every feed and fill.
    virtual uint64_t DeliveredPosition();
    // Time ratio of the current chain: 1 / (p/100 + 1) for a tempo change p.
    double TempoRatio();
    // The current chain's engine choice, 0 reported as 1; while the output
    // is not playing, the setting pitchChoice is applied to both chains
    // first.
    int32_t EngineChoice();
    // Makes the other chain current in the key and tempo given. Its song
    // continues from what the old chain is delivering to the output at that
    // moment, so the audio queued on it joins what is heard without a gap
    // or an overlap. With a hand-over (the song frame where the audio queued
    // on the new chain begins, after that moment), the new chain reaches it
    // when the old one would have at its own speed. Then ApplyTrackVolumes.
    void SwitchChain(int32_t pitchShift, int32_t tempoChange, uint64_t handOver = 0);
    // The current chain's key or tempo, changed while it plays (an operator
    // adjusting the song on stage): the stretcher glides into it, with no
    // restart, and what the read-ahead holds plays out first. Then
    // ApplyTrackVolumes, as the vocals may go silent or return.
    void ShiftCurrentChain(int32_t pitchShift);
    void RetimeCurrentChain(int32_t tempoChange);
    // Stops the output and discards every track unit; after a play that fell
    // behind, may ask the "Audio Problem" question. Always true.
    void StopAll();
    // While on, the current chain keeps feeding silence when no track
    // sounds, so that its song, and with it the playback clock, runs on with
    // the output; audio queued after a silence then starts where its start
    // offset puts it. The output does not play out while this is on.
    void KeepClockRunning(bool on);
    // Every track has played out, or nothing was queued.
    virtual bool PlayedOut() { return output->AtEnd(); }

    // For whoever renders master fades and waits for the end, under the
    // output's mutex; the chain mixers under a ChainEdit.
    ClsAudioPlayerUnit& Output() { return *output; }
    ClsAudioVolumeUnit& MasterVolume() { return masterVolume; }
    ClsAudioMixerUnit& ChainMixer(int32_t chain) { return chainMixers[chain]; }
    int32_t CurrentChain() const { return current; }
    bool UsesDoubleBuffer() const { return doubleBuffered; }
    // The chain's late measure of its last play (0 without read-ahead).
    double LateMeasure(int32_t chain) const { return buffers[chain].LateMeasure(); }
    // Frames read ahead on the chain and not yet played.
    uint64_t QueuedFrames(int32_t chain) const { return buffers[chain].QueuedFrames(); }
    // Under the chain's ChainEdit: whether the read-ahead has taken all the
    // chain will give, what the stretcher held of its tracks included.
    bool ReadAheadEnded(int32_t chain) { return pitchUnits[chain].AtEnd(); }

    // Master fade direction: above 0 up, below 0 down, 0 none.
    int32_t fadeStep = 0;
    // Seconds that a change of a track volume takes.
    float fadeTime = 0.0f;
    // The last value given to SetMainVolume.
    float mainVolume = 0.0f;
    // 0 to 1, indexed by track kind (index 0 unused).
    float trackVolumes[vocalsTrack + 1] = {};
    // Puts the "Audio Problem" question; without one, the process-wide
    // asker does (AudioProblemAsker).
    ClsAudioProblemAsker* asker = nullptr;

private:
    struct Track;
    struct ClockKeeper;
    // Where a switch made the chain's song continue: song at the output's
    // position then, and the position its pitch unit was restarted at.
    struct Join
    {
        bool pending = false;
        uint64_t outputPosition = 0;
        uint64_t song = 0;
        uint64_t restartedAt = 0;
    };

    void ApplyEngineSetting();
    // Under the current chain's ChainEdit: a new track continues the fade
    // that a track of its kind is making towards the same volume.
    void JoinTrackFade(ClsAudioVolumeUnitEx& track);
    // A finished track unit out of either chain, closed; null when none.
    std::unique_ptr<Track> TakeFinishedTrack();
    // The rest under the chain's ChainEdit. The song frames that the
    // chain's ring holds.
    uint64_t QueuedSongFrames(int32_t chain);
    // Under the chain's ChainEdit, or with its filler stopped: whether a
    // track of a song is in the chain; one played out counts only where
    // asked (until a queue takes it for its own, it stays in the chain).
    bool HoldsTrack(int32_t chain, bool playedOutToo);
    // Not rendered since its switch: it had nothing to play.
    bool StoodStill(int32_t chain);
    // The song position of the next frame the chain delivers to the output;
    // for a chain that stood still, where its song has got to all the same.
    uint64_t DeliveredPosition(int32_t chain);
    // Makes the chain deliver the song position next.
    void RestartAt(int32_t chain, uint64_t song);
    // A chain that stood still since its switch continues from where its
    // song has got to, now that it has a track to play.
    void CatchUpJoin(int32_t chain);
    // Under the output's mutex: starts the read-ahead before a play.
    [[nodiscard]] bool PrepareReadAhead();
    void DiscardTracks(int32_t chain);
    // Under the output's mutex: puts the keeper in the chain, or in none for -1.
    void MoveClockKeeper(int32_t chain);
    [[nodiscard]] bool ShouldAskAudioProblem(bool wasPlaying, double worstLate);

    // Declared in the reverse of the order they are destroyed in.
    ClsAudioVolumeUnit masterVolume;
    ClsAudioMixerUnit masterMixer;
    ClsAudioDoubleBufferUnit buffers[chainCount];
    ClsAudioPitchUnit pitchUnits[chainCount];
    ClsAudioMixerUnit chainMixers[chainCount];
    std::unique_ptr<ClsAudioPlayerUnitWave> output;
    bool doubleBuffered = true;
    int32_t current = 0;
    Join joins[chainCount];
    std::unique_ptr<ClockKeeper> keeper;
    // Opened by Queue, not yet in a chain.
    bool holding = false;
    std::vector<std::unique_ptr<Track>> held;
    // The chain whose mixer holds the keeper; -1 for none.
    int32_t keeperChain = -1;
};
