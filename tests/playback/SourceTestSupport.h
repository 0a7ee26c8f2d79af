#pragma once
#include "platform/TempFolder.h"
#include "playback/AudioEncoder.h"

#include <cstdint>
#include <string>
#include <vector>

class ClsAudioUnit;

// Opens a fresh log for one test, so that the test reads what units logged.
class ClsLogCapture
{
public:
    ClsLogCapture();
    ~ClsLogCapture();
    ClsLogCapture(const ClsLogCapture&) = delete;
    ClsLogCapture& operator=(const ClsLogCapture&) = delete;

    // What was logged since the last call (or the opening line).
    std::string Take();

private:
    ClsTempFolder folder;
    std::string path;
    size_t taken = 0;
};

// Renders blocks of blockFrames from position `first` on until Render returns
// false (at most maxBlocks); each rendered block is appended, so the result
// holds whole blocks, stereo interleaved.
std::vector<float> RenderToEnd(ClsAudioUnit& unit, uint64_t first, uint64_t blockFrames,
                               uint64_t maxBlocks = 100000);

// The whole first logical stream of a Vorbis file through plain
// ov_read_float calls, interleaved with the file's own channel count.
ClsTestSound DecodeVorbisPlainly(const std::string& path);

// The strongest frequency (Hz) on one channel of interleaved stereo samples.
double FrequencyOfChannel(const std::vector<float>& samples, int channel);

// True while this process holds a descriptor open on the file.
bool ProcessHoldsFileOpen(const std::string& path);
