#pragma once
#include "playback/AudioUnit.h"

#include <atomic>
#include <memory>

namespace RubberBand
{
class RubberBandStretcher;
}

// Plays its source in another key and at another tempo through one real-time
// stretcher. The unit keeps its own input position, on the song's timeline:
// with a tempo change the source is read faster or slower than the output
// runs. That input position is the playback clock.
//
// Rendered by the one thread that renders its chain (the chain's fill thread,
// or the output thread without read-ahead). The setters, Restart and Close
// reconfigure the stretcher, so other threads call them only under the lock
// that renderer holds (the double buffer's render lock); SetEngine only while
// nothing renders the unit, as it replaces the stretcher.
class ClsAudioPitchUnit : public ClsAudioUnit
{
public:
    // The engines' option words: negative choices take the faster engine
    // (real-time, mixed transients, formants kept, channels together), the
    // others the finer one (real-time, formants kept, high-consistency pitch,
    // channels together).
    static constexpr int32_t fasterOptions = 0x11000101;
    static constexpr int32_t finerOptions = 0x35000001;
    // The stretcher is fed at least this many frames at a time, so that its
    // per-call overhead stays small; it never asks for more than the largest.
    static constexpr uint64_t feedFrames = 4096;
    static constexpr uint64_t maxFeedFrames = 8192;
    // Settings beyond these are held at the limit: outside them the
    // stretcher would ask for more input than it was prepared for, and
    // -100 % would stop time altogether.
    static constexpr int32_t maxPitchShift = 12;
    static constexpr int32_t minTempoChange = -50;
    static constexpr int32_t maxTempoChange = 100;
    // In the song's own key and tempo the unit puts out its source itself,
    // at the frames the stretcher would have put them out: the finer engine
    // changes the level of some tones even then (a 494 Hz tone by -3 dB).
    // The source's recent frames are kept for it; a change into or out of a
    // new key or tempo while playing crossfades over this many frames.
    static constexpr uint64_t historyFrames = 32768;
    static constexpr uint64_t crossfadeFrames = 1024;
    // Out of the song's own key and tempo, the fade is cut short to the
    // stretcher's sound of the song as it was, but never below this.
    static constexpr int64_t shortestLeaveFrames = 64;
    // Back in the song's own key and tempo, the source fades in where its
    // last this many frames match the stretcher's best, within this many
    // frames either way of where the clock puts it.
    static constexpr uint64_t alignFrames = 512;
    static constexpr int64_t alignLagFrames = 512;
    // How long a change takes to come through the stretcher (about 190 and
    // 95 ms). Back in the song's own key and tempo, the stretcher alone
    // plays on so long before the source fades in: as measured, long enough
    // for the fade to make no dip of its own, where the faster engine after
    // half that wait still dipped 2 to 3 dB deeper than the stretcher
    // alone. Out of it, the stretcher's sound is brought to the source's
    // level for twice so long (see LevelMatch).
    static constexpr uint64_t fasterChangeHoldFrames = 8192;
    static constexpr uint64_t finerChangeHoldFrames = 4096;
    // The level match follows the stretcher's mean square smoothed twice
    // over this many frames: the stretcher's sound of the song's own key
    // comes some 3 dB softer within 10 ms, and smoothed once over 512 frames
    // the gain caught up only after a dip of 1.2 dB; smoothed once as fast, a
    // tone's ripple would shake the gain.
    static constexpr double matchSmoothingFrames = 32.0;

    // How far the playback clock (InputPosition) runs ahead of the last song
    // frame the unit has put out: the input the stretcher holds, on average
    // over its feeds (it swings by half a feed either way), about 129 and
    // 135 ms. Measured at pitch 0 and tempo 0, where the song's frames come
    // out on time; other pitches and tempos move them by up to 30 ms. The
    // ring of a double buffer and the device's buffers come on top.
    static constexpr uint64_t fasterStartDelayFrames = 5700;
    static constexpr uint64_t finerStartDelayFrames = 5950;

    ClsAudioPitchUnit();
    ~ClsAudioPitchUnit() override;

    // Keeps the stretcher while the engine stays the same; a new one takes
    // over the unit's pitch shift and tempo change. Without a stretcher
    // (one could not be made; logged) the unit renders silence.
    void SetEngine(int32_t choice);
    // Semitones; the stretcher's pitch scale becomes 2^(n/12).
    void SetPitchShift(int32_t semitones);
    // Percent faster; the time ratio becomes 1 / (p/100 + 1). A value equal
    // to the stored one leaves the stretcher alone.
    void SetTempoChange(int32_t percent);
    // Continues the song at the position with an empty stretcher (a chain
    // switch): a new one once the one held has been fed, as a reset one
    // keeps the phases of what it last played, and a pure tone can then
    // come several dB softer or louder than it did from a new one. Not on
    // the rendering thread, as it may allocate.
    void Restart(uint64_t position);

    int32_t PitchShift() const { return pitchShift; }
    int32_t TempoChange() const { return tempoChange; }
    int32_t EngineChoice() const { return engineChoice; }
    // Read from any thread: the playback clock.
    uint64_t InputPosition() const { return inputPosition.load(std::memory_order_relaxed); }
    // The song position of the next frame the unit puts out: where it was
    // (re)started, advanced by the frames put out since at the tempo's
    // pace. A chain switch joins the new chain here.
    uint64_t OutputPosition() const;
    // Song frames per frame put out at the current tempo.
    double Speed() const;
    uint64_t StartDelayFrames() const;

    // False when the block holds nothing of the source: it had ended or
    // failed and the stretcher has put out what it held of it.
    bool Render(uint64_t position, ClsAudioBlock& block) override;
    // The source's end, once the stretcher has put out the last of its sound:
    // a song ends with its last sample, not with its last feed.
    bool AtEnd() override;
    // Gives the next play a new stretcher, as Restart does.
    void Close() override;

    ClsAudioUnit* source = nullptr;

private:
    static bool IsFaster(int32_t choice) { return choice < 0; }
    // A stretcher for the engine chosen, in the unit's key and tempo; null
    // (logged) when none could be made.
    std::unique_ptr<RubberBand::RubberBandStretcher> MakeStretcher() const;
    // Replaces a stretcher that has been fed with a new one.
    void Renew();
    // Restart without Renew, for the rendering thread's first Render.
    void Begin(uint64_t position);
    // How long a change takes to come through the engine's stretcher.
    uint64_t ChangeHoldFrames() const;
    // The stretcher's settings for the unit's key and tempo, held at their
    // limits.
    double PitchScale() const;
    double TimeRatio() const;
    void ApplyPitchShift();
    void ApplyTempoChange();
    // Gives the stretcher its next piece of input; false when the source had
    // none (ended or failed), in which case silence keeps it flowing.
    bool Feed();
    uint64_t Retrieve(ClsAudioBlock& block, uint64_t at, uint64_t frames);
    // Sound that the source gave is still inside the stretcher.
    bool TailPending() const;
    // The song's own key and tempo: what comes out is the source itself.
    bool PassesThrough() const;
    void Remember(const float* left, const float* right, uint64_t frames);
    // A change into the song's own key and tempo holds the source back
    // until the stretcher has put out what it held of the other; one out of
    // it starts a LevelMatch, and any while the stretcher alone is heard
    // holds its level again.
    void AwaitChange();
    // Starts a LevelMatch where the stretcher's sound of the source's last
    // frames put out is more than half a dB softer or louder than they are.
    void MatchLeavingLevel();
    // Runs the LevelMatch on until a change now made has come through.
    void HoldHeardLevel();
    // The mean square of the stretcher's last alignFrames frames put out,
    // channels summed.
    double RecentLevel() const;
    // The channels of the source's frame at a song position, silence where
    // the history does not hold it.
    void SourceFrame(double at, double fed, float& left, float& right) const;
    // Moves the level match on by one frame of the stretcher's, whose
    // channels sum to stretched; the gain to put it out with.
    float MatchLevel(double stretched);
    // The song position near nominal whose source frames match what the
    // stretcher put out last; nominal when none fits.
    double AlignedSource(double nominal, double fed) const;
    // Blends the source's own frames into the stretcher's as far as the
    // pass-through has faded in.
    void BlendSource(float* left, float* right, uint64_t frames);

    std::unique_ptr<RubberBand::RubberBandStretcher> stretcher;
    // The stretcher has been given input since it was made.
    bool fed = false;
    bool started = false;
    std::atomic<uint64_t> inputPosition{0};
    // OutputPosition counts from here; folded in at every tempo change.
    double outputOrigin = 0.0;
    uint64_t framesOut = 0;
    // Song position after the last feed in which the source rendered sound;
    // hasSound is false until one did since the last restart.
    bool hasSound = false;
    uint64_t soundEnd = 0;
    // Interleaved input read from the source, room for the largest feed;
    // the feed block borrows the part of it that one feed uses.
    ClsAudioBlock scratch;
    ClsAudioBlock feed;
    // Planar halves of one feed or one retrieval, for the stretcher.
    std::unique_ptr<float[]> planar;
    // The source's last historyFrames frames, planar, each at its input
    // position modulo historyFrames.
    std::unique_ptr<float[]> history;
    // The song position of the next frame put out; its weight against the
    // stretcher's (1 while passing through).
    double sourceAt = 0.0;
    float sourceWeight = 1.0f;
    // The stretcher's last alignFrames frames put out, channels summed, each
    // at its count of frames put out modulo alignFrames.
    std::unique_ptr<float[]> recent;
    uint64_t recentAt = 0;
    // Frames still to come from the stretcher alone before the source fades
    // in again.
    uint64_t returnHold = 0;
    // How far the source's weight falls per frame as it fades out.
    float leaveStep = 1.0f / crossfadeFrames;
    // Out of the song's own key and tempo, the source fades out at once into
    // what the stretcher still puts out of the song as it was, at its pitch
    // and in step with it: faded into the new key or tempo itself, two tones
    // a little apart, or out of step, would cancel into a hole. But the
    // finer engine plays some tones 3 dB softer there than the source it
    // passed through, so that the fade made a dip that the stretcher alone,
    // softer all along, does not make. The stretcher's sound is put out at
    // the level of the source, the gain following the stretcher's own level
    // as the change comes through, and then goes back to its own level over
    // a crossfade. Back into the song's own key and tempo, the stretcher's
    // sound of it comes as much softer again before the source fades in, and
    // changes made in turn put its softer sound of the song's own through
    // long after the match begun at leaving has ended: each change made
    // while the stretcher alone is heard runs the match on, within the same
    // gain, until that change has come through, at the level it held or,
    // once ended, at the level heard then.
    struct LevelMatch
    {
        // The gain stays between 1 and this: the source's level over the
        // stretcher's where both played the song's own key and tempo.
        float limit = 1.0f;
        // Now; per frame once the match ends.
        float gain = 1.0f;
        float step = 0.0f;
        uint64_t framesLeft = 0;
        // The mean square held, and the stretcher's running since, smoothed
        // once and twice.
        double heard = 0.0;
        double stretchedOnce = 0.0;
        double stretched = 0.0;
    } match;
    int32_t pitchShift = 0;
    int32_t tempoChange = 0;
    int32_t engineChoice = 0;
};
