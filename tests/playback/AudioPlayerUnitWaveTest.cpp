/*
 * Drives the wave output against an in-memory device whose buffers the test plays, queues and
 * resets by hand, and checks what the output renders, what it queues and where it reports its
 * position. Each test builds a MemoryOutput, sets a source and calls Play. It then moves the
 * device on with PlayBuffer or PlayBuffers and waits with WaitForQueued or WaitForResets before
 * checking anything, because the output fills buffers on its own thread. Tests that hold the
 * output's Mutex keep that thread from rendering, which is how Stop and Play are raced against a
 * render. Probe units note positions and render counts on the rendering thread.
 */
#include "playback/AudioMixerUnit.h"
#include "playback/AudioPlayerUnitWave.h"
#include "playback/AudioVolumeUnit.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/OfflineRender.h"
#include "tests/support/TestUnits.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <mutex>
#include <vector>

namespace
{
// The expected positions below step by this many frames; the logs step by 2205, so four buffers
// end at 8820.
constexpr uint64_t bufferFrames = ClsAudioPlayerUnitWave::bufferFrames;

// Renders the values one after another into the samples of every block.
class TableUnit : public ClsAudioUnit
{
public:
    // values must not be empty, because each sample index is taken modulo its size.
    explicit TableUnit(std::vector<float> values) : values(std::move(values)) {}
    // Ignores the position, so every block starts again from the first value, and returns true for
    // every block.
    bool Render(uint64_t, ClsAudioBlock& block) override
    {
        for (uint64_t i = 0; i < block.SampleCount(); ++i)
            block.samples[i] = values[i % values.size()];
        return true;
    }

    std::vector<float> values;
};

// A probe that notes every position it is asked for, in room made up front.
struct PositionLog
{
    PositionLog()
    {
        positions.reserve(64);
        probe.onRender = [this](uint64_t position) {
            // Once 64 positions are noted, later ones are dropped instead of growing the vector on
            // the rendering thread.
            if (positions.size() < positions.capacity()) positions.push_back(position);
        };
    }

    ClsTestProbeUnit probe;
    std::vector<uint64_t> positions;
};
}

// Play renders four buffers up front, at 0 to 6615. Each buffer the device plays lets one more be
// rendered and queued, so playing two gives six queued in all and renders up to 11025.
TEST(AudioPlayerUnitWaveTest, PlayQueuesFourBuffersAndThenOneForEveryBufferPlayed)
{
    PositionLog log;
    MemoryOutput memory = CreateMemoryOutput();
    memory.output->SetSource(&log.probe);
    ASSERT_TRUE(memory.output->Play());
    ASSERT_TRUE(memory.device->WaitForQueued(4));
    // The end of the fourth buffer: 4 × 2205.
    EXPECT_EQ(memory.output->Position(), 8820u);
    EXPECT_EQ(memory.device->QueuedTotal(), 4u);
    ASSERT_TRUE(memory.device->PlayBuffers(2));
    ASSERT_TRUE(memory.device->WaitForQueued(4));
    EXPECT_EQ(memory.device->QueuedTotal(), 6u);
    EXPECT_EQ(memory.output->Position(), 6 * bufferFrames);
    memory.output->Stop();
    // Stop ends rendering, so the log holds exactly the six renders.
    EXPECT_EQ(log.positions, (std::vector<uint64_t>{0, 2205, 4410, 6615, 8820, 11025}));
}

TEST(AudioPlayerUnitWaveTest, SamplesSaturateAtFullScale)
{
    struct Case
    {
        float sample;
        int16_t expected;
    };
    const float infinity = std::numeric_limits<float>::infinity();
    // The expected values fit a scale by 32768, dropping the fraction toward zero and clamping to
    // the int16 range. For example, -0.00002 × 32768 = -0.66 gives 0, 0.99997 gives 32767.02 and
    // so 32767, and 1.5 clamps to 32767. NaN gives 0.
    const std::vector<Case> cases{
        {0.0f, 0},
        {0.5f, 16384},
        {-0.5f, -16384},
        {1.0f / 32768.0f, 1},
        {-0.00002f, 0},
        {0.99997f, 32767},
        {-1.0f, -32768},
        {1.0f, 32767},
        {1.5f, 32767},
        {-1.5f, -32768},
        {1e9f, 32767},
        {infinity, 32767},
        {-infinity, -32768},
        {std::numeric_limits<float>::quiet_NaN(), 0},
    };
    std::vector<float> values;
    for (const Case& test : cases)
        values.push_back(test.sample);
    // TableUnit writes the case samples in order from the start of the block, so recording[i]
    // belongs to cases[i].
    TableUnit table(values);
    const std::vector<int16_t> recording = RecordThroughOutput(table, 1);
    // The recording must hold every case before it is indexed.
    ASSERT_GE(recording.size(), cases.size());
    for (uint64_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(recording[i], cases[i].expected) << "sample " << cases[i].sample;
}

TEST(AudioPlayerUnitWaveTest, ASourceThatRendersNothingPlaysSilenceAndTimeRunsOn)
{
    ClsTestConstantUnit refusing(0.5f, false);
    MemoryOutput memory = CreateMemoryOutput();
    uint64_t stops = 0;
    // One pass uses a source whose renders fail and one uses no source at all. Both must record
    // only zero samples while the position still advances.
    for (ClsAudioUnit* source : {static_cast<ClsAudioUnit*>(&refusing), static_cast<ClsAudioUnit*>(nullptr)})
    {
        memory.output->SetSource(source);
        // Clears the recording so each pass checks only its own samples.
        memory.device->ClearRecording();
        ASSERT_TRUE(memory.output->Play());
        ASSERT_TRUE(memory.device->PlayBuffers(6));
        ASSERT_TRUE(memory.device->WaitForQueued(4));
        // Four buffers filled at Play plus six played: ten buffers.
        EXPECT_EQ(memory.output->Position(), 10 * bufferFrames);
        for (const int16_t sample : memory.device->Recording())
            ASSERT_EQ(sample, 0);
        memory.output->Stop();
        // Resets are counted over the whole device, so each pass waits for one more than the last.
        ASSERT_TRUE(memory.device->WaitForResets(++stops));
    }
}

TEST(AudioPlayerUnitWaveTest, PlayWhilePlayingChangesNothing)
{
    PositionLog log;
    MemoryOutput memory = CreateMemoryOutput();
    memory.output->SetSource(&log.probe);
    ASSERT_TRUE(memory.output->Play());
    ASSERT_TRUE(memory.device->WaitForQueued(4));
    // A second Play while playing must not reset the device or start a new run.
    ASSERT_TRUE(memory.output->Play());
    ASSERT_TRUE(memory.device->PlayBuffer());
    ASSERT_TRUE(memory.device->WaitForQueued(4));
    EXPECT_EQ(memory.output->Position(), 5 * bufferFrames);
    EXPECT_EQ(memory.device->Resets(), 0u);
    // Four renders from the first fill and one for the buffer that was played.
    EXPECT_EQ(log.positions.size(), 5u);
}

TEST(AudioPlayerUnitWaveTest, StopWhileIdleOnlyClosesTheSource)
{
    ClsTestProbeUnit probe;
    MemoryOutput memory = CreateMemoryOutput();
    memory.output->SetSource(&probe);
    memory.output->Stop();
    // Stop closes the source even though nothing was playing.
    EXPECT_EQ(probe.closes.load(), 1u);
    EXPECT_FALSE(memory.output->IsPlaying());
    EXPECT_EQ(memory.device->Resets(), 0u);
    memory.output->Close();
    // Close closes the source once more.
    EXPECT_EQ(probe.closes.load(), 2u);
}

TEST(AudioPlayerUnitWaveTest, PlayAfterStopStartsAgainFromZero)
{
    PositionLog log;
    MemoryOutput memory = CreateMemoryOutput();
    memory.output->SetSource(&log.probe);
    ASSERT_TRUE(memory.output->Play());
    ASSERT_TRUE(memory.device->PlayBuffers(2));
    ASSERT_TRUE(memory.device->WaitForQueued(4));
    memory.output->Stop();
    // The position is back at zero as soon as Stop returns, before the device reports its reset.
    EXPECT_EQ(memory.output->Position(), 0u);
    ASSERT_TRUE(memory.device->WaitForResets(1));
    ASSERT_TRUE(memory.output->Play());
    ASSERT_TRUE(memory.device->WaitForQueued(4));
    EXPECT_EQ(memory.output->Position(), 8820u);
    memory.output->Stop();
    // After the restart the log begins again at 0 and holds only the four renders of the new fill.
    EXPECT_EQ(log.positions,
        (std::vector<uint64_t>{0, 2205, 4410, 6615, 8820, 11025, 0, 2205, 4410, 6615}));
}

TEST(AudioPlayerUnitWaveTest, NothingIsRenderedAfterAStopMadeUnderTheLock)
{
    // Stopped from inside the first render, while the thread fills its first
    // four buffers and holds the lock itself.
    {
        ClsTestProbeUnit probe;
        MemoryOutput memory = CreateMemoryOutput();
        ClsAudioPlayerUnitWave* output = memory.output.get();
        // Stop is called from the rendering thread itself, inside the first render.
        probe.onRender = [output](uint64_t) { output->Stop(); };
        memory.output->SetSource(&probe);
        ASSERT_TRUE(memory.output->Play());
        ASSERT_TRUE(memory.device->WaitForResets(1));
        EXPECT_EQ(probe.renders.load(), 1u);
        // The buffer whose render called Stop is not queued.
        EXPECT_EQ(memory.device->QueuedTotal(), 0u);
    }
    // Stopped while the thread already waits for the lock to render.
    {
        ClsTestProbeUnit probe;
        MemoryOutput memory = CreateMemoryOutput();
        memory.output->SetSource(&probe);
        {
            // Holding the output's lock keeps the thread from rendering until the block ends.
            std::lock_guard lock(memory.output->Mutex());
            ASSERT_TRUE(memory.output->Play());
            // Once the device has been asked for a free buffer, the thread has passed that call
            // and is waiting on the lock.
            ASSERT_TRUE(memory.device->WaitForFreeBufferCalls(1));
            memory.output->Stop();
        }
        ASSERT_TRUE(memory.device->WaitForResets(1));
        // After the lock is released the thread sees the stop and renders nothing.
        EXPECT_EQ(probe.renders.load(), 0u);
    }
}

TEST(AudioPlayerUnitWaveTest, AStopOvertakenByAPlayDoesNotEndTheNewPlay)
{
    ClsTestProbeUnit probe;
    MemoryOutput memory = CreateMemoryOutput();
    memory.output->SetSource(&probe);
    {
        // All three calls are made under the lock, so the thread cannot run between them.
        std::lock_guard lock(memory.output->Mutex());
        ASSERT_TRUE(memory.output->Play());
        memory.output->Stop();
        ASSERT_TRUE(memory.output->Play());
    }
    // Eight buffers can be played only if the thread started by the first Play kept rendering
    // after the Stop.
    ASSERT_TRUE(memory.device->PlayBuffers(8));
    EXPECT_TRUE(memory.output->IsPlaying());
}

TEST(AudioPlayerUnitWaveTest, ThousandsOfStopPlayAndDetachCyclesRenderNothingWhileStopped)
{
    ClsTestProbeUnit probe;
    // Changed and read only under the output's lock; declared before the
    // output, whose thread may still render while it closes.
    bool stopped = true;
    uint64_t rendersWhileStopped = 0;
    MemoryOutput memory = CreateMemoryOutput();
    probe.onRender = [&](uint64_t) {
        if (stopped) ++rendersWhileStopped;
    };
    // Each cycle attaches and plays under the lock, then stops and detaches under it, so any
    // render made after a stop sees stopped set.
    for (int cycle = 0; cycle < 10000; ++cycle)
    {
        {
            std::lock_guard lock(memory.output->Mutex());
            memory.output->SetSource(&probe);
            stopped = false;
            ASSERT_TRUE(memory.output->Play());
        }
        // Every third cycle lets the device play one buffer before the stop, so the stops come at
        // different points of the thread's work.
        if (cycle % 3 == 0)
        {
            ASSERT_TRUE(memory.device->PlayBuffer());
        }
        std::lock_guard lock(memory.output->Mutex());
        memory.output->Stop();
        stopped = true;
        memory.output->SetSource(nullptr);
    }
    {
        std::lock_guard lock(memory.output->Mutex());
        EXPECT_EQ(rendersWhileStopped, 0u);
        memory.output->SetSource(&probe);
        stopped = false;
    }
    // A final run shows the output still plays after the cycles.
    ASSERT_TRUE(memory.output->Play());
    ASSERT_TRUE(memory.device->PlayBuffers(6));
}

TEST(AudioPlayerUnitWaveTest, TheOutputThreadAllocatesNothingAfterItsFirstBuffer)
{
    ClsTestToneUnit tone(440.0, 0.3f);
    ClsTestProbeUnit probe;
    ClsAudioMixerUnit mixer;
    mixer.AddSource(&probe);
    mixer.AddSource(&tone);
    ClsAudioVolumeUnit volume;
    // A gain below target with a mult keeps the volume ramp working through every render.
    volume.source = &mixer;
    volume.gain = 0.2f;
    volume.target = 1.0f;
    volume.mult = 1.0004f;
    uint64_t afterFirst = 0;
    // The count is taken at the second render, after the first buffer is complete.
    probe.onRender = [&probe, &afterFirst](uint64_t) {
        if (probe.renders.load() == 2) afterFirst = AllocationsOnThisThread();
    };
    MemoryOutput memory = CreateMemoryOutput();
    memory.output->SetSource(&volume);
    ASSERT_TRUE(memory.output->Play());
    ASSERT_TRUE(memory.device->PlayBuffers(100));
    ASSERT_TRUE(memory.device->WaitForQueued(4));
    // Holding the lock keeps the thread from rendering while the counts are read.
    std::lock_guard lock(memory.output->Mutex());
    // Four buffers from the first fill plus the hundred played.
    EXPECT_EQ(probe.renders.load(), 104u);
    EXPECT_EQ(probe.lastAllocations.load(), afterFirst);
    memory.output->Stop();
}
