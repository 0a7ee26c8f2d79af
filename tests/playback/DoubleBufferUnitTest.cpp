#include "playback/DoubleBufferUnit.h"

#include "foundation/Log.h"

#include "playback/AudioMixerUnit.h"
#include "playback/PitchUnit.h"
#include "tests/platform/TempFolder.h"
#include "tests/playback/TestSources.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/OfflineRender.h"
#include "tests/support/PlaybackNotices.h"
#include "tests/support/SoundAnalysis.h"
#include "tests/support/TestUnits.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace
{
constexpr uint64_t blockFrames = 2205;

// Waits for a condition on the ring, which only a fill step makes true;
// false after five seconds.
bool WaitUntil(const std::function<bool()>& condition)
{
    return FillNotices().WaitUntil(condition, std::chrono::steady_clock::now() + std::chrono::seconds(5));
}

// Lets the device take one buffer at a time, each once the filler has the
// next read ready, as a device playing in real time gives it the time to.
bool PlayPaced(MemoryOutput& memory, const ClsAudioDoubleBufferUnit& buffer, int count)
{
    if (!memory.device->WaitForQueued(ClsAudioPlayerUnitWave::bufferCount)) return false;
    for (int played = 0; played < count; ++played)
    {
        const uint64_t queued = memory.device->QueuedTotal();
        if (!WaitUntil([&] { return buffer.QueuedFrames() >= blockFrames; }) || !memory.device->PlayBuffer() ||
            !memory.device->WaitForQueuedTotal(queued + 1))
            return false;
    }
    return true;
}

// The left channel of the last seconds of a recording.
std::vector<float> LastSeconds(const std::vector<int16_t>& recording, double seconds)
{
    const std::vector<float> left = Channel(recording, audioChannels, 0);
    return {left.end() - static_cast<int64_t>(seconds * 44100.0), left.end()};
}

// A chain as the player builds it, played through a memory output: the
// source, a pitch unit, the double buffer, and above it root (the buffer
// itself or units over it). The source and root are made before the chain,
// as the output closes them when it is destroyed.
struct PlayedChain
{
    [[nodiscard]] bool Play(ClsAudioUnit& source, ClsAudioUnit& root)
    {
        pitch.source = &source;
        buffer.source = &pitch;
        memory.output->SetSource(&root);
        return buffer.Prepare(0) && memory.output->Play();
    }
    double FrequencyOfTheLastSecond()
    {
        return DominantFrequency(LastSeconds(memory.device->Recording(), 1.0));
    }

    ClsAudioPitchUnit pitch;
    ClsAudioDoubleBufferUnit buffer;
    MemoryOutput memory = CreateMemoryOutput();
};

// A source whose Render holds the thread that renders it until the test
// opens the gate, as a read from a stalled disk would.
class ClsGatedUnit : public ClsAudioUnit
{
public:
    bool Render(uint64_t, ClsAudioBlock& block) override
    {
        std::unique_lock lock(mutex);
        ++waiting;
        changed.notify_all();
        changed.wait(lock, [this] { return open; });
        block.Silence();
        return true;
    }
    void Open()
    {
        std::lock_guard lock(mutex);
        open = true;
        changed.notify_all();
    }
    bool WaitForRender()
    {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(5), [this] { return waiting > 0; });
    }

private:
    std::mutex mutex;
    std::condition_variable changed;
    bool open = false;
    int waiting = 0;
};

// Renders its source, counting the renders and the allocations that the
// rendering thread made inside them.
class ClsRenderWatchUnit : public ClsAudioUnit
{
public:
    bool Render(uint64_t position, ClsAudioBlock& block) override
    {
        const uint64_t before = AllocationsOnThisThread();
        const bool rendered = source->Render(position, block);
        allocations += AllocationsOnThisThread() - before;
        ++renders;
        return rendered;
    }
    void Close() override { source->Close(); }

    ClsAudioUnit* source = nullptr;
    std::atomic<uint64_t> allocations{0};
    std::atomic<uint64_t> renders{0};
};

bool IsSilent(const ClsAudioBlock& block)
{
    return std::all_of(block.samples, block.samples + block.SampleCount(), [](float s) { return s == 0.0f; });
}

class DoubleBufferUnitTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        unit.source = &tone;
        ASSERT_TRUE(block.Resize(blockFrames, audioChannels));
    }

    // What the tone itself renders for the frames.
    std::vector<float> Expected(uint64_t position, uint64_t frames)
    {
        ClsTestToneUnit direct(tone.frequency, tone.amplitude);
        return RenderOffline(direct, frames, frames, position);
    }

    std::vector<float> Samples() const { return {block.samples, block.samples + block.SampleCount()}; }

    ClsWindowedToneUnit tone{441.0};
    ClsAudioDoubleBufferUnit unit;
    ClsAudioBlock block;
};
} // namespace

TEST_F(DoubleBufferUnitTest, TheFirstReadFindsTheSourceReadAheadFromThePreparedPosition)
{
    ASSERT_TRUE(unit.Prepare(1000));
    ASSERT_TRUE(WaitUntil([&] { return unit.QueuedFrames() >= blockFrames; }));
    EXPECT_TRUE(unit.Render(0, block));
    EXPECT_EQ(Samples(), Expected(1000, blockFrames));
    EXPECT_EQ(unit.LateRecord().Count(), 1);
    EXPECT_EQ(unit.LateRecord().Sum(), 0);
}

TEST_F(DoubleBufferUnitTest, PacedReadsAreOnTimeAndTheRingStaysWithinBounds)
{
    ASSERT_TRUE(unit.Prepare(0));
    uint64_t most = 0;
    for (uint64_t read = 0; read < 150; ++read)
    {
        ASSERT_TRUE(WaitUntil([&] { return unit.QueuedFrames() >= blockFrames; }));
        most = std::max(most, unit.QueuedFrames());
        ASSERT_TRUE(unit.Render(read * blockFrames, block));
        ASSERT_EQ(Samples(), Expected(read * blockFrames, blockFrames)) << read;
    }
    EXPECT_LE(most, ClsAudioDoubleBufferUnit::topUpBelowFrames - 1 + ClsAudioDoubleBufferUnit::fillFrames);
    EXPECT_GE(most, ClsAudioDoubleBufferUnit::topUpBelowFrames);
    EXPECT_TRUE(unit.LateRecord().IsFull());
    EXPECT_EQ(unit.LateRecord().Sum(), 0);
    EXPECT_EQ(unit.LateMeasure(), 0.0);
}

TEST_F(DoubleBufferUnitTest, TheLastBlockDrainsTheRingThenSilence)
{
    tone.end = 3 * blockFrames + 100;
    // The filler renders whole pieces until the source is at its end.
    const uint64_t filled = 3 * ClsAudioDoubleBufferUnit::fillFrames;
    ASSERT_TRUE(unit.Prepare(0));
    std::vector<float> out;
    for (uint64_t read = 0; read < 6; ++read)
    {
        const uint64_t ready = std::min(blockFrames, filled - std::min(filled, read * blockFrames));
        ASSERT_TRUE(WaitUntil([&] { return unit.QueuedFrames() >= ready; }));
        ASSERT_TRUE(unit.Render(read * blockFrames, block));
        out.insert(out.end(), block.samples, block.samples + block.SampleCount());
    }
    std::vector<float> expected = Expected(0, 6 * blockFrames);
    std::fill(expected.begin() + static_cast<int64_t>(tone.end * audioChannels), expected.end(), 0.0f);
    EXPECT_EQ(out, expected);
    EXPECT_TRUE(unit.AtEnd());
    EXPECT_EQ(unit.LateRecord().Sum(), 0);
}

TEST_F(DoubleBufferUnitTest, AFillThreadThatEndedGivesSilenceAtOnce)
{
    ASSERT_TRUE(unit.Prepare(0));
    unit.Stop();
    for (int read = 0; read < 100; ++read)
    {
        block.samples[0] = 1.0f;
        EXPECT_FALSE(unit.Render(0, block));
        EXPECT_TRUE(IsSilent(block));
        // Only a full window of reads gives a measure.
        EXPECT_EQ(unit.LateMeasure(), read == 99 ? 1.0 : 0.0);
    }
    EXPECT_EQ(unit.LateRecord().Sum(), 100);
}

TEST_F(DoubleBufferUnitTest, EdgeCasesOfRender)
{
    ClsAudioBlock empty;
    ASSERT_TRUE(empty.Resize(0, audioChannels));
    EXPECT_TRUE(unit.Render(0, empty));
    EXPECT_EQ(unit.LateRecord().Count(), 0);

    unit.source = nullptr;
    EXPECT_FALSE(unit.Render(0, block));
    EXPECT_TRUE(unit.AtEnd());
}

TEST_F(DoubleBufferUnitTest, CloseStopsTheFillerAndClosesTheSource)
{
    ASSERT_TRUE(unit.Prepare(0));
    ASSERT_TRUE(unit.Render(0, block));
    unit.Close();
    EXPECT_FALSE(unit.IsRunning());
    EXPECT_EQ(unit.QueuedFrames(), 0u);
    EXPECT_EQ(tone.closes, 1);
    // Prepared again, it reads from the new position.
    ASSERT_TRUE(unit.Prepare(50000));
    ASSERT_TRUE(WaitUntil([&] { return unit.QueuedFrames() >= blockFrames; }));
    EXPECT_TRUE(unit.Render(0, block));
    EXPECT_EQ(Samples(), Expected(50000, blockFrames));
}

// The whole chain through the output: a tone, shifted two semitones up by
// either engine, read ahead and played through the memory device.
TEST(DoubleBufferOutputTest, ShiftedToneThroughTheOutput)
{
    for (const int32_t engine : {-1, 0})
    {
        SCOPED_TRACE(engine);
        ClsTestToneUnit tone(440.0, 0.5f);
        PlayedChain chain;
        chain.pitch.SetEngine(engine);
        chain.pitch.SetPitchShift(2);
        ASSERT_TRUE(chain.Play(tone, chain.buffer));
        ASSERT_TRUE(PlayPaced(chain.memory, chain.buffer, 40));
        chain.memory.output->Stop();
        EXPECT_NEAR(chain.FrequencyOfTheLastSecond(), 493.88, 493.88 * 0.003);
        EXPECT_FALSE(chain.buffer.IsRunning()) << "Stop closes the graph";
    }
}

// A fill held up in its source (a stalled disk) never holds up the output:
// every read waits its 20 ms, plays silence and counts late once, and Stop
// returns as soon as the source lets the fill thread go.
TEST(DoubleBufferOutputTest, AStalledFillPlaysSilenceAndCountsEachReadLateOnce)
{
    ClsGatedUnit gated;
    ClsRenderWatchUnit watch;
    ClsAudioDoubleBufferUnit buffer;
    buffer.source = &gated;
    watch.source = &buffer;
    MemoryOutput memory = CreateMemoryOutput();
    // However the test ends, the fill goes on before the output is closed: a
    // read that waited for it without a bound then fails the test at the
    // device's deadline instead of hanging it at the close.
    struct ClsOpenAtEnd
    {
        ClsGatedUnit& gate;
        ~ClsOpenAtEnd() { gate.Open(); }
    } openAtEnd{gated};
    memory.output->SetSource(&watch);
    ASSERT_TRUE(buffer.Prepare(0));
    ASSERT_TRUE(memory.output->Play());
    ASSERT_TRUE(memory.device->PlayBuffers(6));
    EXPECT_TRUE(gated.WaitForRender());
    {
        std::lock_guard output(memory.output->Mutex());
        EXPECT_GE(watch.renders.load(), 6u);
        EXPECT_EQ(static_cast<uint64_t>(buffer.LateRecord().Count()), watch.renders.load());
        EXPECT_EQ(static_cast<uint64_t>(buffer.LateRecord().Sum()), watch.renders.load());
    }
    std::thread stopper([&] { memory.output->Stop(); });
    gated.Open();
    stopper.join();
    EXPECT_FALSE(buffer.IsRunning());
    const std::vector<int16_t> recording = memory.device->Recording();
    EXPECT_EQ(recording.size(), 6 * blockFrames * audioChannels);
    EXPECT_TRUE(std::all_of(recording.begin(), recording.end(), [](int16_t s) { return s == 0; }));
}

// The output thread allocates nothing in the double buffer, not even at its
// first read (the ring and the fill thread are made by Prepare); the fill
// thread allocates nothing once the chain has warmed up.
TEST(DoubleBufferOutputTest, FillAndOutputThreadsDoNotAllocate)
{
    constexpr uint64_t warmUp = 20;
    ClsTestToneUnit tone(440.0, 0.5f);
    ClsTestProbeUnit fillProbe;
    std::atomic<uint64_t> fillAtWarmUp{0};
    fillProbe.onRender = [&](uint64_t) {
        if (fillProbe.renders.load() == warmUp) fillAtWarmUp = AllocationsOnThisThread();
    };
    ClsAudioMixerUnit tracks;
    tracks.AddSource(&tone);
    tracks.AddSource(&fillProbe);
    // Made before the chain, whose output closes it when destroyed.
    ClsRenderWatchUnit watch;
    PlayedChain chain;
    chain.pitch.SetPitchShift(-5);
    chain.pitch.SetTempoChange(10);
    watch.source = &chain.buffer;
    ASSERT_TRUE(chain.Play(tracks, watch));
    ASSERT_TRUE(PlayPaced(chain.memory, chain.buffer, 80));
    chain.memory.output->Stop();
    ASSERT_GT(fillProbe.renders.load(), warmUp + 10);
    EXPECT_EQ(fillProbe.lastAllocations.load(), fillAtWarmUp.load());
    EXPECT_GE(watch.renders.load(), 80u);
    EXPECT_EQ(watch.allocations.load(), 0u);
}

// Pitch and tempo changed while the chain plays, as the arrangement editor
// does: under the output's mutex and then the render lock, through the pitch
// unit's setters; meanwhile the mixer above asks whether the chain has ended.
// Run under the thread sanitizer.
TEST(DoubleBufferOutputTest, ChainEditsWhilePlayingTakeTheLocksInOrder)
{
    ClsWindowedToneUnit tone(440.0);
    ClsAudioMixerUnit top;
    PlayedChain chain;
    chain.pitch.SetEngine(-1);
    chain.buffer.priority = 1;
    top.AddSource(&chain.buffer);
    ASSERT_TRUE(chain.Play(tone, top));
    const auto edit = [&](int32_t semitones, int32_t percent) {
        std::lock_guard output(chain.memory.output->Mutex());
        std::lock_guard render(chain.buffer.RenderLock());
        chain.pitch.SetPitchShift(semitones);
        chain.pitch.SetTempoChange(percent);
    };
    std::thread device([&] { EXPECT_TRUE(chain.memory.device->PlayBuffers(60)); });
    for (int32_t n = 0; n < 40; ++n) edit(n % 2 ? 2 : -2, n % 3 * 10);
    device.join();
    edit(2, 0);
    ASSERT_TRUE(PlayPaced(chain.memory, chain.buffer, 40));
    chain.memory.output->Stop();
    EXPECT_NEAR(chain.FrequencyOfTheLastSecond(), 493.88, 493.88 * 0.003);
}

TEST(DoubleBufferPriorityTest, OnlyTheKnownSettingsAreApplied)
{
    struct Case
    {
        int32_t priority;
        bool logged;
    };
    for (const Case& c : {Case{0, false}, Case{-1, false}, Case{5, true}})
    {
        SCOPED_TRACE(c.priority);
        ClsTempFolder folder;
        const std::string logPath = folder.Path() + "Lumivox.log";
        ClsLog::Open(logPath.c_str(), false);
        ClsAudioDoubleBufferUnit unit;
        unit.priority = c.priority;
        ASSERT_TRUE(unit.Prepare(0));
        unit.Close();
        ClsLog::Close();
        const std::string line =
            "Failed to set audio double buffer thread priority to " + std::to_string(c.priority) + "\n";
        EXPECT_EQ(ReadWholeFile(logPath).find(line) != std::string::npos, c.logged);
    }
}
