#include "tests/support/PlaybackNotices.h"

#include "playback/AudioPlayerUnitWave.h"
#include "playback/DoubleBufferUnit.h"
#include "playback/VideoDecoder.h"

#include <atomic>

namespace
{
// Made once and never freed: a thread of the code under test may still
// notify while the program ends.
template <std::atomic<void (*)()>& seam> ClsNotices& Installed()
{
    static ClsNotices& notices = *[] {
        auto* made = new ClsNotices;
        seam.store([] { Installed<seam>().Notify(); });
        return made;
    }();
    return notices;
}
} // namespace

ClsNotices& FillNotices()
{
    return Installed<ClsAudioDoubleBufferUnit::afterFillStep>();
}

ClsNotices& OutputNotices()
{
    return Installed<ClsAudioPlayerUnitWave::afterBuffer>();
}

ClsNotices& FrameStepNotices()
{
    return Installed<ClsVideoDecoder::afterFrameStep>();
}
