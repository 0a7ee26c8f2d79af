#include "PlayingScreenTestSupport.h"

#include "toolkit/KeyboardManager.h"

namespace
{
using Keys = ClsKeyboardManager;

double Decibels(double ratio)
{
    return 20.0 * std::log10(ratio);
}

double HertzOf(int64_t section)
{
    for (const ToneSection& tone : toneSections)
        if (tone.id == section) return tone.hertz;
    return 0.0;
}
} // namespace

// The song's tempo changed live while the talk music plays: the talk goes
// on at the Talk level. (The change gave every track its track's volume
// back without the mode's level: the round playing rose to the full level
// within the fade time, with Talk still marked.) The stretcher plays these
// tones a tenth faster within 0.1 dB of their level.
TEST_F(PlayingScreenTest, ALiveTempoChangeKeepsTheTalkLevel)
{
    SetSetting("talkVolume", ClsVariant::FromReal(0.5));
    QueueSong({verse, chorus, end});
    harness->Key(Keys::keyReturn);
    Pull(40);
    ASSERT_EQ(ToneHeardAfter(HeardFrames() - framesPerSecond), "Verse");
    const double full = LevelBefore(HeardFrames());
    ASSERT_TRUE(Press(view->talkButton));
    for (int32_t buffers = 0; buffers < 200 && view->queueView.DisplayedMode() != ClsPlayCursor::modeTalk;
         ++buffers)
        Pull(1);
    ASSERT_EQ(view->queueView.DisplayedMode(), ClsPlayCursor::modeTalk);
    Pull(40);
    ASSERT_EQ(ToneHeardAfter(HeardFrames() - framesPerSecond), "Soft Break Down");
    EXPECT_NEAR(Decibels(LevelBefore(HeardFrames()) / full), -6.0, 0.5) << "before the change";
    const uint64_t changedAt = HeardFrames();
    ASSERT_TRUE(ChangeShownSong(false, 10));
    // Past the fade time (2 s) and the stretcher's own change.
    Pull(80);
    ASSERT_EQ(view->queueView.DisplayedMode(), ClsPlayCursor::modeTalk);
    const std::vector<float> left = Channel(device->Recording(), 2, 0);
    constexpr uint64_t window = framesPerSecond / 10;
    for (uint64_t at = changedAt; at + window <= left.size(); at += window)
    {
        const std::vector<float> part(left.begin() + static_cast<int64_t>(at),
                                      left.begin() + static_cast<int64_t>(at + window));
        EXPECT_LT(Decibels(ToneAmplitude(part, HertzOf(talk)) / full), -5.5)
            << static_cast<double>(at - changedAt) / framesPerSecond << " s after the change";
    }
}
