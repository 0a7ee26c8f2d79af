#pragma once
#include "foundation/String.h"
#include "playback/AudioSourceState.h"
#include "playback/AudioUnit.h"

#include <cstdint>
#include <memory>

// One Ogg Vorbis track file placed on the timeline: silence before the start
// offset, then file frame k at position start offset + k. A unit asked for a
// later position than it has reached seeks there; asked for an earlier one,
// it simply continues. Files must be 44,100 Hz in every link of a chained
// file, which plays link after link; a mono file sounds on both channels, a
// file of three to eight channels is mixed down to stereo. Renders stereo
// blocks only, as every block of the graph is.
class ClsAudioVorbisUnit : public ClsAudioUnit
{
public:
    ClsAudioVorbisUnit();
    ~ClsAudioVorbisUnit() override;

    // Releases what is open, then opens the file and reads its headers; the
    // reason for a refusal is logged. On failure the unit stays finished.
    [[nodiscard]] bool Open(const ClsString& path, uint64_t startOffset);

    bool Render(uint64_t position, ClsAudioBlock& block) override;
    bool AtEnd() override { return state != ClsAudioSourceState::playing; }
    void Close() override;

private:
    struct Stream;

    [[nodiscard]] bool WarmUp();
    bool CatchUp(uint64_t position);
    // Fills frames [written, end of block) and ends the stream when it runs
    // out; moves the decoded position along.
    void Decode(ClsAudioBlock& block, uint64_t written);
    bool FetchFrames();
    void CopyPending(float* out, uint64_t frames);

    std::unique_ptr<Stream> stream;
    ClsAudioSourceState state = ClsAudioSourceState::finished;
    uint64_t startOffset = 0;
    // Position of the next frame this unit delivers.
    uint64_t decodedPosition = 0;
};
