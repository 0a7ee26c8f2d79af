/*
 * Helpers shared by playback tests. They provide a log capture that opens the log in a temporary
 * folder and hands back only newly appended text, and block-wise rendering of a unit until it
 * stops. They also provide a plain libvorbisfile decode to compare against, a frequency measure on
 * one channel, and a check of this process's open descriptors through /proc/self/fd.
 */
#include "playback/SourceTestSupport.h"

#include "foundation/Log.h"
#include "playback/AudioUnit.h"
#include "tests/support/SoundAnalysis.h"

#include <vorbis/vorbisfile.h>

#include <filesystem>

ClsLogCapture::ClsLogCapture() : path(folder.Path() + "Lumivox.log")
{
    ClsLog::Open(path.c_str(), false);
}

ClsLogCapture::~ClsLogCapture()
{
    ClsLog::Close();
}

std::string ClsLogCapture::Take()
{
    const std::string all = ReadWholeFile(path);
    // The first call skips the line written when the log opens; with no newline, npos + 1 wraps to
    // 0 and the whole text is returned.
    if (taken == 0) taken = all.find('\n') + 1;
    const std::string text = all.substr(taken);
    // The next call starts where this one ended.
    taken = all.size();
    return text;
}

std::vector<float> RenderToEnd(ClsAudioUnit& unit, uint64_t first, uint64_t blockFrames, uint64_t maxBlocks)
{
    std::vector<float> out;
    ClsAudioBlock block;
    // A block that cannot be sized yields an empty result.
    if (!block.Resize(blockFrames, audioChannels)) return out;
    for (uint64_t n = 0; n < maxBlocks; ++n)
    {
        // Block n starts at first + n × blockFrames; for example, with 512 frames, block 3 of a
        // render from 0 starts at 1536.
        if (!unit.Render(first + n * blockFrames, block)) break;
        out.insert(out.end(), block.samples, block.samples + block.SampleCount());
    }
    return out;
}

ClsTestSound DecodeVorbisPlainly(const std::string& path)
{
    ClsTestSound sound;
    OggVorbis_File file;
    if (ov_fopen(path.c_str(), &file) != 0) return sound;
    sound.channels = ov_info(&file, 0)->channels;
    sound.rate = ov_info(&file, 0)->rate;
    for (;;)
    {
        float** pcm = nullptr;
        int link = 0;
        const long got = ov_read_float(&file, &pcm, 4096, &link);
        // A hole is a gap in the data; decoding goes on past it.
        if (got == OV_HOLE) continue;
        // Stops at the end, on an error, or once a later logical stream (link other than 0)
        // begins.
        if (got <= 0 || link != 0) break;
        for (long i = 0; i < got; ++i)
            for (int c = 0; c < sound.channels; ++c)
                sound.samples.push_back(pcm[c][i]);
    }
    ov_clear(&file);
    return sound;
}

double FrequencyOfChannel(const std::vector<float>& samples, int channel)
{
    return DominantFrequency(Channel(samples, audioChannels, channel));
}

bool ProcessHoldsFileOpen(const std::string& path)
{
    std::error_code error;
    // Canonical, so a relative or linked path compares equal to what the descriptor links resolve
    // to.
    const auto target = std::filesystem::canonical(path, error);
    // Errors are ignored: if /proc/self/fd cannot be read, the answer is false.
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error))
        if (std::filesystem::read_symlink(entry.path(), error) == target) return true;
    return false;
}
