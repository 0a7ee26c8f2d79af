#include "playback/PitchUnit.h"

#include "foundation/Log.h"

#include <rubberband/RubberBandStretcher.h>

#include <algorithm>
#include <cmath>
#include <new>

// The stretcher is never told that its input is final: both engines refuse
// every later process() after a final piece, which would silence the chain
// for the rest of the song once its tracks ran out and new ones were queued.
// When the source has nothing, silence is fed instead, which also brings out
// the stretcher's tail.
//
// State: started is false until the first Render after construction or
// Close; from then on inputPosition advances by every frame fed, whether the
// source rendered it or not. In real-time mode the stretcher withholds its
// delay rather than putting it out: the n-th frame out since a reset is the
// song's n-th at tempo 0, so the pass-through takes the same frame from the
// history, and sourceAt follows the tempo while a crossfade runs. After a
// stretched stretch that no longer holds: back in the song's own key and
// tempo, the stretcher alone plays on for returnHold frames, and the source
// then fades in at the position AlignedSource finds, from which both run on
// together. Only the rendering thread touches the stretcher, except under
// that thread's lock (see the header).

namespace
{
using Stretcher = RubberBand::RubberBandStretcher;

constexpr double sampleRate = 44100.0;

void Deinterleave(const float* samples, uint64_t frames, float* left, float* right)
{
    for (uint64_t i = 0; i < frames; ++i)
    {
        left[i] = samples[2 * i];
        right[i] = samples[2 * i + 1];
    }
}

void Interleave(const float* left, const float* right, uint64_t frames, float* samples)
{
    for (uint64_t i = 0; i < frames; ++i)
    {
        samples[2 * i] = left[i];
        samples[2 * i + 1] = right[i];
    }
}
} // namespace

ClsAudioPitchUnit::ClsAudioPitchUnit()
{
    // The buffers are made here, on the thread that builds the graph, so the
    // rendering thread never allocates.
    if (!scratch.Resize(maxFeedFrames, audioChannels))
        ClsLog::Printf("Failed to allocate the pitch unit's buffers\n");
    planar.reset(new (std::nothrow) float[2 * maxFeedFrames]);
    history.reset(new (std::nothrow) float[2 * historyFrames]);
    recent.reset(new (std::nothrow) float[alignFrames]());
    SetEngine(0);
}

ClsAudioPitchUnit::~ClsAudioPitchUnit() = default;

void ClsAudioPitchUnit::SetEngine(int32_t choice)
{
    const bool sameEngine = IsFaster(choice) == IsFaster(engineChoice);
    engineChoice = choice;
    if (sameEngine && stretcher) return;
    stretcher.reset();
    stretcher = MakeStretcher();
    fed = false;
}

std::unique_ptr<RubberBand::RubberBandStretcher> ClsAudioPitchUnit::MakeStretcher() const
{
    const int32_t options = IsFaster(engineChoice) ? fasterOptions : finerOptions;
    try
    {
        auto made = std::make_unique<Stretcher>(static_cast<size_t>(sampleRate), audioChannels,
                                                static_cast<Stretcher::Options>(options), 1.0, 1.0);
        made->setMaxProcessSize(maxFeedFrames);
        made->setPitchScale(PitchScale());
        made->setTimeRatio(TimeRatio());
        return made;
    }
    catch (const std::exception&)
    {
        ClsLog::Printf("Failed to make the audio stretcher with options %08x\n", static_cast<unsigned>(options));
        return nullptr;
    }
}

void ClsAudioPitchUnit::Renew()
{
    if (!stretcher || !fed) return;
    std::unique_ptr<Stretcher> made = MakeStretcher();
    // Without a new one the old one goes on, reset: the next play may then
    // come a little softer or louder than this one.
    if (!made)
    {
        stretcher->reset();
        return;
    }
    stretcher = std::move(made);
    fed = false;
}

void ClsAudioPitchUnit::SetPitchShift(int32_t semitones)
{
    pitchShift = semitones;
    ApplyPitchShift();
    AwaitChange();
}

void ClsAudioPitchUnit::SetTempoChange(int32_t percent)
{
    if (percent == tempoChange) return;
    outputOrigin += static_cast<double>(framesOut) * Speed();
    framesOut = 0;
    tempoChange = percent;
    ApplyTempoChange();
    AwaitChange();
}

void ClsAudioPitchUnit::AwaitChange()
{
    if (sourceWeight == 0.0f) HoldHeardLevel();
    if (PassesThrough())
    {
        // What the stretcher holds of the new key and tempo comes out first,
        // and then its sound of the song's own, which only settles into the
        // source's pace once it has taken up the difference of its delays.
        if (sourceWeight == 0.0f) returnHold = ChangeHoldFrames();
        return;
    }
    if (sourceWeight == 1.0f)
    {
        leaveStep = 1.0f / crossfadeFrames;
        MatchLeavingLevel();
    }
    // The stretcher's sound of the song as it was lasts only as long as what
    // it had put out before the change: past that it is the new key or
    // tempo, which the source, faded into it, would beat against into a
    // hole. So the fade ends there, however soon.
    if (sourceWeight > 0.0f && stretcher)
    {
        const auto held = static_cast<float>(
            std::clamp<int64_t>(stretcher->available(), shortestLeaveFrames, crossfadeFrames));
        leaveStep = std::max(leaveStep, sourceWeight / held);
    }
}

void ClsAudioPitchUnit::MatchLeavingLevel()
{
    // Passing through, the unit put out the source's frames where the
    // stretcher put out its sound of the same frames.
    const auto fed = static_cast<double>(inputPosition.load(std::memory_order_relaxed));
    double source = 0.0;
    for (uint64_t k = 1; k <= alignFrames; ++k)
    {
        float left = 0.0f, right = 0.0f;
        SourceFrame(std::round(sourceAt) - static_cast<double>(k), fed, left, right);
        const double sum = static_cast<double>(left) + right;
        source += sum * sum / alignFrames;
    }
    const double stretched = RecentLevel();
    // Within half a dB the two are alike enough.
    const double ratio = stretched > 0.0 ? std::sqrt(source / stretched) : 1.0;
    match = LevelMatch();
    if (std::fabs(20.0 * std::log10(std::max(ratio, 1e-3))) < 0.5) return;
    match.limit = match.gain = static_cast<float>(std::clamp(ratio, 0.5, 2.0));
    match.stretched = match.stretchedOnce = stretched;
    match.heard = stretched * match.gain * match.gain;
    match.framesLeft = 2 * ChangeHoldFrames();
}

void ClsAudioPitchUnit::HoldHeardLevel()
{
    if (match.limit == 1.0f) return;
    // A match still running holds on to its level: taken again from what is
    // heard, it would sink with every dip that the gain cannot lift whole.
    if (match.framesLeft == 0)
    {
        match.stretched = match.stretchedOnce = RecentLevel();
        match.heard = match.stretched * match.gain * match.gain;
    }
    match.step = 0.0f;
    match.framesLeft = 2 * ChangeHoldFrames();
}

double ClsAudioPitchUnit::RecentLevel() const
{
    double level = 0.0;
    for (uint64_t k = 0; k < alignFrames; ++k)
        level += static_cast<double>(recent[k]) * recent[k] / alignFrames;
    return level;
}

float ClsAudioPitchUnit::MatchLevel(double stretched)
{
    const float gain = match.gain;
    if (match.step != 0.0f)
    {
        match.gain = match.step > 0.0f ? std::min(1.0f, match.gain + match.step)
                                       : std::max(1.0f, match.gain + match.step);
        if (match.gain == 1.0f) match.step = 0.0f;
    }
    else if (match.framesLeft > 0)
    {
        match.stretchedOnce += (stretched * stretched - match.stretchedOnce) / matchSmoothingFrames;
        match.stretched += (match.stretchedOnce - match.stretched) / matchSmoothingFrames;
        if (match.stretched > 0.0)
            match.gain = std::clamp(static_cast<float>(std::sqrt(match.heard / match.stretched)),
                                    std::min(1.0f, match.limit), std::max(1.0f, match.limit));
        if (--match.framesLeft == 0) match.step = (1.0f - match.gain) / static_cast<float>(crossfadeFrames);
    }
    return gain;
}

void ClsAudioPitchUnit::SourceFrame(double at, double fed, float& left, float& right) const
{
    const double frame = std::round(at);
    if (frame < 0.0 || frame >= fed || frame < fed - static_cast<double>(historyFrames))
    {
        left = right = 0.0f;
        return;
    }
    const uint64_t index = static_cast<uint64_t>(frame) % historyFrames;
    left = history[index];
    right = history[historyFrames + index];
}

void ClsAudioPitchUnit::Restart(uint64_t position)
{
    Renew();
    Begin(position);
}

void ClsAudioPitchUnit::Begin(uint64_t position)
{
    if (stretcher) stretcher->reset();
    inputPosition = position;
    outputOrigin = static_cast<double>(position);
    framesOut = 0;
    hasSound = false;
    started = true;
    // Both put out frame n of the song as their n-th since the reset.
    sourceAt = static_cast<double>(position);
    sourceWeight = PassesThrough() ? 1.0f : 0.0f;
    returnHold = 0;
    leaveStep = 1.0f / crossfadeFrames;
    match = LevelMatch();
}

bool ClsAudioPitchUnit::PassesThrough() const
{
    return std::clamp(pitchShift, -maxPitchShift, maxPitchShift) == 0 &&
           std::clamp(tempoChange, minTempoChange, maxTempoChange) == 0;
}

void ClsAudioPitchUnit::Remember(const float* left, const float* right, uint64_t frames)
{
    const uint64_t first = inputPosition.load(std::memory_order_relaxed);
    for (uint64_t i = 0; i < frames; ++i)
    {
        const uint64_t at = (first + i) % historyFrames;
        history[at] = left[i];
        history[historyFrames + at] = right[i];
    }
}

double ClsAudioPitchUnit::AlignedSource(double nominal, double fed) const
{
    // The source's frames before a candidate position against the
    // stretcher's last ones: the position whose frames match best, scaled
    // by their own level so that a loud stretch does not win by loudness.
    const auto from = static_cast<int64_t>(std::round(nominal));
    double best = nominal;
    double bestScore = 0.0;
    for (int64_t lag = -alignLagFrames; lag <= alignLagFrames; ++lag)
    {
        const int64_t at = from + lag;
        if (at - static_cast<int64_t>(alignFrames) < 0 || static_cast<double>(at) > fed ||
            static_cast<double>(at) - static_cast<double>(alignFrames) < fed - static_cast<double>(historyFrames))
            continue;
        double product = 0.0;
        double energy = 0.0;
        for (uint64_t k = 1; k <= alignFrames; ++k)
        {
            const uint64_t index = static_cast<uint64_t>(at - static_cast<int64_t>(k)) % historyFrames;
            const double dry = static_cast<double>(history[index]) + history[historyFrames + index];
            product += dry * recent[(recentAt + alignFrames - k) % alignFrames];
            energy += dry * dry;
        }
        const double score = energy > 0.0 ? product / std::sqrt(energy) : 0.0;
        if (score > bestScore)
        {
            bestScore = score;
            best = static_cast<double>(at);
        }
    }
    return best;
}

void ClsAudioPitchUnit::BlendSource(float* left, float* right, uint64_t frames)
{
    const float target = PassesThrough() ? 1.0f : 0.0f;
    const double speed = Speed();
    // For a while after a change, the stretcher still puts out what it took
    // in before it, which is the source as it was passing through: read on
    // at that speed, the source plays on and fades out in phase with it.
    // Read at the new tempo, it sounded a little higher or lower than the
    // stretcher, and the two could cancel into a hole in the music part way
    // through the fade.
    const double step = target < sourceWeight ? 1.0 : speed;
    const auto fed = static_cast<double>(inputPosition.load(std::memory_order_relaxed));
    for (uint64_t i = 0; i < frames; ++i, sourceAt += step)
    {
        const double clock = outputOrigin + static_cast<double>(framesOut + i) * speed;
        bool holding = false;
        if (sourceWeight == 0.0f && target == 1.0f)
        {
            // Back in the song's own key and tempo: the source fades in once
            // the stretcher plays the song as it is, read where the
            // stretcher's sound is. Where the clock puts it, after a
            // stretched stretch, it is off by what the stretcher held, and
            // the two would partly cancel.
            if (returnHold > 0) --returnHold;
            holding = returnHold > 0;
            if (!holding) sourceAt = AlignedSource(clock, fed);
        }
        recent[recentAt] = left[i] + right[i];
        const float gain = MatchLevel(recent[recentAt]);
        recentAt = (recentAt + 1) % alignFrames;
        left[i] *= gain;
        right[i] *= gain;
        if (holding) continue;
        if (sourceWeight != target)
            sourceWeight = target > sourceWeight ? std::min(target, sourceWeight + 1.0f / crossfadeFrames)
                                                 : std::max(target, sourceWeight - leaveStep);
        if (sourceWeight == 0.0f)
        {
            leaveStep = 1.0f / crossfadeFrames;
            // Silent, the source keeps to the song's frame of what is put
            // out.
            sourceAt = clock;
            continue;
        }
        float dryLeft = 0.0f, dryRight = 0.0f;
        SourceFrame(sourceAt, fed, dryLeft, dryRight);
        left[i] = sourceWeight * dryLeft + (1.0f - sourceWeight) * left[i];
        right[i] = sourceWeight * dryRight + (1.0f - sourceWeight) * right[i];
    }
}

uint64_t ClsAudioPitchUnit::OutputPosition() const
{
    return static_cast<uint64_t>(outputOrigin + static_cast<double>(framesOut) * Speed());
}

double ClsAudioPitchUnit::Speed() const
{
    return std::clamp(tempoChange, minTempoChange, maxTempoChange) / 100.0 + 1.0;
}

uint64_t ClsAudioPitchUnit::ChangeHoldFrames() const
{
    return IsFaster(engineChoice) ? fasterChangeHoldFrames : finerChangeHoldFrames;
}

uint64_t ClsAudioPitchUnit::StartDelayFrames() const
{
    return IsFaster(engineChoice) ? fasterStartDelayFrames : finerStartDelayFrames;
}

double ClsAudioPitchUnit::PitchScale() const
{
    const int32_t n = std::clamp(pitchShift, -maxPitchShift, maxPitchShift);
    return std::pow(2.0f, static_cast<float>(n) / 12.0f);
}

double ClsAudioPitchUnit::TimeRatio() const
{
    const int32_t p = std::clamp(tempoChange, minTempoChange, maxTempoChange);
    return p == 0 ? 1.0 : 1.0 / (p / 100.0 + 1.0);
}

void ClsAudioPitchUnit::ApplyPitchShift()
{
    if (stretcher) stretcher->setPitchScale(PitchScale());
}

void ClsAudioPitchUnit::ApplyTempoChange()
{
    if (stretcher) stretcher->setTimeRatio(TimeRatio());
}

bool ClsAudioPitchUnit::Render(uint64_t position, ClsAudioBlock& block)
{
    if (!source || !stretcher || !planar || !history || !recent || !scratch.samples ||
        block.channels != audioChannels)
    {
        block.Silence();
        return false;
    }
    if (!started) Begin(position);
    bool sourceEnded = false;
    uint64_t produced = 0;
    while (produced < block.frames)
    {
        const uint64_t wanted = block.frames - produced;
        if (static_cast<uint64_t>(std::max(stretcher->available(), 0)) < wanted && !Feed()) sourceEnded = true;
        const uint64_t k = std::min<uint64_t>(wanted, std::max(stretcher->available(), 0));
        if (k == 0) break;
        produced += Retrieve(block, produced, k);
    }
    std::fill(block.samples + produced * audioChannels, block.samples + block.SampleCount(), 0.0f);
    return !sourceEnded || TailPending();
}

bool ClsAudioPitchUnit::Feed()
{
    const uint64_t n = std::clamp<uint64_t>(stretcher->getSamplesRequired(), feedFrames, maxFeedFrames);
    feed.samples = scratch.samples;
    feed.frames = n;
    feed.channels = audioChannels;
    const bool rendered = source->Render(inputPosition.load(std::memory_order_relaxed), feed);
    if (!rendered) feed.Silence();
    float* left = planar.get();
    float* right = left + maxFeedFrames;
    Deinterleave(feed.samples, n, left, right);
    Remember(left, right, n);
    const float* const channels[2] = {left, right};
    stretcher->process(channels, n, false);
    fed = true;
    inputPosition += n;
    if (rendered)
    {
        hasSound = true;
        soundEnd = inputPosition.load(std::memory_order_relaxed);
    }
    return rendered && !source->AtEnd();
}

uint64_t ClsAudioPitchUnit::Retrieve(ClsAudioBlock& block, uint64_t at, uint64_t frames)
{
    float* left = planar.get();
    float* right = left + maxFeedFrames;
    float* const channels[2] = {left, right};
    uint64_t done = 0;
    while (done < frames)
    {
        const size_t got = stretcher->retrieve(channels, std::min(frames - done, maxFeedFrames));
        if (got == 0) break;
        BlendSource(left, right, got);
        Interleave(left, right, got, block.samples + (at + done) * audioChannels);
        done += got;
        framesOut += got;
    }
    return done;
}

bool ClsAudioPitchUnit::TailPending() const
{
    if (!hasSound) return false;
    // The stretcher's own delay is a part of the start delay, which adds on
    // top half a feed: so what is left is out with some margin. A faster
    // tempo reads that delay's output in more song frames.
    const double delay = static_cast<double>(StartDelayFrames()) * std::max(1.0, Speed());
    return static_cast<double>(OutputPosition()) < static_cast<double>(soundEnd) + delay;
}

bool ClsAudioPitchUnit::AtEnd()
{
    return !source || (source->AtEnd() && !TailPending());
}

void ClsAudioPitchUnit::Close()
{
    Renew();
    started = false;
    inputPosition = 0;
    outputOrigin = 0.0;
    framesOut = 0;
    hasSound = false;
    if (source) source->Close();
}
