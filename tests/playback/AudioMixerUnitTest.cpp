/*
 * Tests how ClsAudioMixerUnit sums its sources into one block, and when it reports having rendered
 * and being at its end. It also checks that Close reaches every source without deleting any.
 * Sources are ClsTestConstantUnit instances built from a value, Render's answer and whether they
 * are at their end. MixOnce checks that the whole block holds one value, so each case comes down
 * to one number.
 */
#include "playback/AudioMixerUnit.h"
#include "tests/support/TestUnits.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{
// Each case gives the sources to add, in order, and the expected return of Render and sample
// value.
struct MixCase
{
    const char* name;
    // Sources in order: value, Render's answer, at its end.
    std::vector<ClsTestConstantUnit*> sources;
    bool rendered;
    float expected;
};

float MixOnce(ClsAudioMixerUnit& mixer, bool& rendered)
{
    ClsAudioBlock block;
    EXPECT_TRUE(block.Resize(64, 2));
    // The block is prefilled with 0.123, so a mixer that writes nothing still shows in the result.
    std::fill_n(block.samples, block.SampleCount(), 0.123f);
    rendered = mixer.Render(0, block);
    for (uint64_t i = 1; i < block.SampleCount(); ++i)
        EXPECT_EQ(block.samples[i], block.samples[0]);
    return block.samples[0];
}
}

TEST(AudioMixerUnitTest, MixesAsTheSourcesAnswer)
{
    ClsTestConstantUnit at07(0.7f), at12(1.2f), at05(0.5f), neg07(-0.7f), refusing(0.9f, false),
        finished(0.4f, true, true);
    // With two sources the sum is clamped to ±0.99: 0.7 + 0.7 gives 0.99. A source that renders
    // first passes 1.2 through unclamped, and 0.7 - 0.7 + 0.5 gives 0.5.
    const std::vector<MixCase> cases{
        {"no sources", {}, false, 0.0f},
        {"only a finished source", {&finished}, false, 0.0f},
        {"only a refusing source", {&refusing}, false, 0.0f},
        {"refusing, then rendering: unclamped", {&refusing, &at12}, true, 1.2f},
        {"one source passes through", {&at12}, true, 1.2f},
        {"two sources clamp high", {&at07, &at07}, true, 0.99f},
        {"two sources clamp low", {&neg07, &neg07}, true, -0.99f},
        {"finished sources are skipped", {&finished, &at05, &finished}, true, 0.5f},
        {"a later refusal is ignored", {&at05, &refusing}, true, 0.5f},
        {"sum within range", {&at07, &neg07, &at05}, true, 0.5f},
    };
    for (const MixCase& test : cases)
    {
        ClsAudioMixerUnit mixer;
        for (ClsTestConstantUnit* source : test.sources)
            mixer.AddSource(source);
        bool rendered = false;
        EXPECT_FLOAT_EQ(MixOnce(mixer, rendered), test.expected) << test.name;
        EXPECT_EQ(rendered, test.rendered) << test.name;
    }
}

TEST(AudioMixerUnitTest, KeepsSourcesInOrderAndIsAtItsEndWhenEveryOneIs)
{
    ClsTestConstantUnit playing(0.1f), finished(0.1f, true, true);
    ClsAudioMixerUnit mixer;
    // An empty mixer is at its end.
    EXPECT_TRUE(mixer.AtEnd());
    mixer.AddSource(&finished);
    EXPECT_TRUE(mixer.AtEnd());
    mixer.AddSource(&playing);
    ASSERT_EQ(mixer.Sources().count, 2u);
    EXPECT_EQ(mixer.Sources().head->value, &finished);
    EXPECT_EQ(mixer.Sources().tail->value, &playing);
    EXPECT_FALSE(mixer.AtEnd());
    EXPECT_TRUE(mixer.RemoveSource(&playing));
    // Removing the same source a second time returns false.
    EXPECT_FALSE(mixer.RemoveSource(&playing));
    EXPECT_TRUE(mixer.AtEnd());
}

TEST(AudioMixerUnitTest, CloseClosesEverySourceAndDeletesNone)
{
    auto first = std::make_unique<ClsTestConstantUnit>(0.1f);
    auto second = std::make_unique<ClsTestConstantUnit>(0.2f);
    {
        ClsAudioMixerUnit mixer;
        mixer.AddSource(first.get());
        mixer.AddSource(second.get());
        // After Close each source has been closed exactly once, and the unique_ptrs still own and
        // free them after the mixer is gone.
        mixer.Close();
    }
    EXPECT_EQ(first->closes.load(), 1u);
    EXPECT_EQ(second->closes.load(), 1u);
}
