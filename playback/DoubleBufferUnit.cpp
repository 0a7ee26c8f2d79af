#include "playback/DoubleBufferUnit.h"

#include "foundation/Log.h"
#include "platform/LowestPriority.h"
#include "playback/AudioThreadPriority.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <string>

// Threads and state:
// - The owner's thread (the core thread, with the output's mutex held or the
//   output stopped) runs Prepare and Close: it allocates and frees the ring
//   and starts and joins the fill thread, so the output thread never does.
// - The output thread runs Render and AtEnd under the output's mutex: it
//   only reads the ring, waits at most lateWaitMs for the filler, and keeps
//   the late record and measure.
// - The fill thread renders the source straight into the ring's free span
//   under the render lock; fillPosition (set by Prepare before the thread
//   starts) and fillBlock are its own. It publishes the source's end in
//   sourceEnded.
// - The ring's two sides meet only through its atomic counters: the filler
//   writes, the output reads.
// - The source is asked whether it is at its end only under the render
//   lock, so never while the filler renders it.

namespace
{
using Clock = std::chrono::steady_clock;
}

ClsAudioDoubleBufferUnit::~ClsAudioDoubleBufferUnit()
{
    Stop();
}

bool ClsAudioDoubleBufferUnit::Prepare(uint64_t position)
{
    if (IsRunning()) return true;
    if (!ring.Allocate(ringFrames, audioChannels))
    {
        ClsLog::Printf("Failed to allocate the audio double buffer\n");
        return false;
    }
    fillPosition = position;
    sourceEnded.store(false);
    lateRecord.Reset();
    lateMeasure.store(0.0);
    Start(0);
    Wake();
    return true;
}

void ClsAudioDoubleBufferUnit::OnThreadStart()
{
    std::string error;
    if (priority == 1)
        RaiseAudioThreadPriority();
    else if (priority == -1 && RequestLowestPriority(error))
        return;
    else if (priority != 0)
        ClsLog::Printf("Failed to set audio double buffer thread priority to %ld\n", static_cast<long>(priority));
}

void ClsAudioDoubleBufferUnit::Step()
{
    {
        std::lock_guard lock(renderLock);
        Fill();
        sourceEnded.store(!source || source->AtEnd());
    }
    fillDone.Set();
    if (void (*notice)() = afterFillStep.load()) notice();
}

void ClsAudioDoubleBufferUnit::Fill()
{
    if (!source) return;
    // One piece per read while playing; two ahead of the first read.
    while (ring.QueuedFrames() < topUpBelowFrames && !source->AtEnd())
        FillPiece();
}

void ClsAudioDoubleBufferUnit::FillPiece()
{
    uint64_t wanted = fillFrames;
    while (wanted > 0 && !source->AtEnd())
    {
        float* at = nullptr;
        const uint64_t frames = std::min(wanted, ring.WritableSpan(at));
        if (frames == 0) return;
        fillBlock.samples = at;
        fillBlock.frames = frames;
        fillBlock.channels = ring.Channels();
        // A source that renders nothing leaves silence or its own zeros.
        source->Render(fillPosition, fillBlock);
        fillPosition += frames;
        ring.CommitWrite(frames);
        wanted -= frames;
    }
}

bool ClsAudioDoubleBufferUnit::Render(uint64_t, ClsAudioBlock& block)
{
    if (!source)
    {
        block.Silence();
        return false;
    }
    if (block.frames == 0) return true;
    if (!IsRunning() || block.channels != ring.Channels())
    {
        block.Silence();
        RecordRead(true);
        return false;
    }
    const auto deadline = Clock::now() + std::chrono::milliseconds(lateWaitMs);
    uint64_t copied = 0;
    bool late = false;
    while (true)
    {
        copied += ring.Read(block.samples + copied * block.channels, block.frames - copied);
        Wake();
        if (copied == block.frames) break;
        // The filler publishes the end after its last frames, so whatever it
        // wrote before is in the ring by now.
        if (SourceAtEnd())
        {
            copied += ring.Read(block.samples + copied * block.channels, block.frames - copied);
            break;
        }
        late = true;
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0 || !fillDone.WaitFor(left)) break;
    }
    std::fill(block.samples + copied * block.channels, block.samples + block.SampleCount(), 0.0f);
    RecordRead(late);
    return true;
}

bool ClsAudioDoubleBufferUnit::SourceAtEnd()
{
    std::unique_lock lock(renderLock, std::try_to_lock);
    if (lock.owns_lock()) sourceEnded.store(!source || source->AtEnd());
    return sourceEnded.load();
}

void ClsAudioDoubleBufferUnit::RecordRead(bool late)
{
    lateRecord.Add(late ? 1 : 0);
    if (!lateRecord.IsFull()) return;
    const double fraction = static_cast<double>(lateRecord.Sum()) / lateRecord.Window();
    if (fraction > lateMeasure.load()) lateMeasure.store(fraction);
}

bool ClsAudioDoubleBufferUnit::AtEnd()
{
    return !source || (SourceAtEnd() && ring.QueuedFrames() == 0);
}

void ClsAudioDoubleBufferUnit::Close()
{
    Stop();
    ring.Free();
    if (source) source->Close();
}
