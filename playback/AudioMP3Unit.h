#pragma once
#include "foundation/String.h"
#include "playback/AudioSourceState.h"
#include "playback/AudioUnit.h"

#include <memory>

// An MP3 song preview streamed from its start, whatever position it is asked
// for. Every file comes out at 44,100 Hz stereo: a mono channel is doubled
// and another rate resampled, so a mono or 48 kHz preview plays at its own
// speed and pitch. Renders stereo blocks only,
// as every block of the graph is.
class ClsAudioMP3Unit : public ClsAudioUnit
{
public:
    ClsAudioMP3Unit();
    ~ClsAudioMP3Unit() override;

    // Releases what is open, then opens the file and reads up to its first
    // frame; the reason for a refusal is logged. A unit whose Open failed
    // renders silence once and then reports its end.
    [[nodiscard]] bool Open(const ClsString& path);

    bool Render(uint64_t position, ClsAudioBlock& block) override;
    bool AtEnd() override { return state != ClsAudioSourceState::playing; }
    void Close() override;

private:
    struct Stream;
    std::unique_ptr<Stream> stream;
    ClsAudioSourceState state = ClsAudioSourceState::finished;
};
