// Feeds arbitrary bytes as a file to both file sources: opening, rendering
// across a catch-up, reaching the end and closing must stay within bounds,
// and a unit that stops rendering must say that it is at its end.
#include "playback/AudioMP3Unit.h"
#include "playback/AudioVorbisUnit.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

namespace
{
constexpr uint64_t blockFrames = 2205;
constexpr int maxBlocks = 40;

// The file that the units read, removed when the fuzzer exits.
struct InputFile
{
    InputFile()
        : path((std::filesystem::temp_directory_path() /
                ("lumivox-fuzz-" + std::to_string(std::random_device()()) + ".bin"))
                   .string())
    {
    }
    ~InputFile() { std::remove(path.c_str()); }
    std::string path;
};

const std::string& InputPath()
{
    static const InputFile file;
    return file.path;
}

bool WriteInput(const uint8_t* data, size_t size)
{
    std::FILE* file = std::fopen(InputPath().c_str(), "wb");
    if (file == nullptr) return false;
    const bool written = std::fwrite(data, 1, size, file) == size;
    return std::fclose(file) == 0 && written;
}

// Renders up to maxBlocks, jumping ahead once halfway as a late start would.
// Within full scale, when asked, whatever the bytes were.
void RenderUntilTheEnd(ClsAudioUnit& unit, ClsAudioBlock& block, bool withinFullScale)
{
    uint64_t position = 0;
    for (int n = 0; n < maxBlocks; ++n)
    {
        if (!unit.Render(position, block))
        {
            if (!unit.AtEnd()) std::abort();
            break;
        }
        for (uint64_t i = 0; withinFullScale && i < block.SampleCount(); ++i)
            if (!(block.samples[i] >= -1.0f && block.samples[i] <= 1.0f)) std::abort();
        position += n == maxBlocks / 2 ? 10 * blockFrames : blockFrames;
    }
    unit.Close();
    if (!unit.AtEnd() || unit.Render(position, block)) std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!WriteInput(data, size)) return 0;
    const ClsString path = ClsString::FromText(InputPath().c_str());
    ClsAudioBlock block;
    if (!block.Resize(blockFrames, audioChannels)) return 0;
    ClsAudioVorbisUnit vorbis;
    if (vorbis.Open(path, 1000)) RenderUntilTheEnd(vorbis, block, false);
    ClsAudioMP3Unit mp3;
    if (mp3.Open(path)) RenderUntilTheEnd(mp3, block, true);
    return 0;
}

// Debian's libvorbisfile loses one 8-byte block of its own on some broken
// chained files, inside its seek set-up, whose failure it clears itself; the
// leak is the library's, not the unit's, which clears every decoder it opened.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libvorbisfile.so\n";
}
