#include "playback/AudioMP3Unit.h"

#include "foundation/File.h"
#include "foundation/Log.h"

#include <mpg123.h>

#include <algorithm>

// State and threads: Open and Close run on the core thread while the output
// does not render the unit (the preview player opens a unit before it sets
// it as the source, and stops the output before closing it). Render runs on
// the output thread; it reads the file but never closes or frees it: a
// stream that ends only moves the unit to drained, and Close releases it.

namespace
{
mpg123_ssize_t ReadFile(void* file, void* buffer, size_t n)
{
    return static_cast<mpg123_ssize_t>(static_cast<ClsFile*>(file)->Read(buffer, n));
}

off_t SeekFile(void* file, off_t offset, int origin)
{
    auto* stream = static_cast<ClsFile*>(file);
    return stream->Seek(offset, origin) ? stream->Tell() : -1;
}

// Asks for 44,100 Hz stereo float only, so that the decoder resamples other
// rates and doubles a mono channel, and reads up to the first frame. Returns
// the reason of a failure, or null.
const char* StartDecoding(mpg123_handle* decoder, ClsFile& file)
{
    long rate = 0;
    int channels = 0;
    int encoding = 0;
    if (mpg123_param(decoder, MPG123_ADD_FLAGS, MPG123_FORCE_STEREO | MPG123_QUIET, 0) != MPG123_OK ||
        mpg123_format_none(decoder) != MPG123_OK ||
        mpg123_format(decoder, static_cast<long>(audioFramesPerSecond), MPG123_STEREO, MPG123_ENC_FLOAT_32) !=
            MPG123_OK ||
        mpg123_replace_reader_handle(decoder, ReadFile, SeekFile, nullptr) != MPG123_OK ||
        mpg123_open_handle(decoder, &file) != MPG123_OK ||
        mpg123_getformat(decoder, &rate, &channels, &encoding) != MPG123_OK)
        return mpg123_strerror(decoder);
    return nullptr;
}
} // namespace

struct ClsAudioMP3Unit::Stream
{
    Stream() = default;
    ~Stream()
    {
        if (decoder != nullptr) mpg123_delete(decoder);
    }
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;

    ClsFile file;
    mpg123_handle* decoder = nullptr;
};

ClsAudioMP3Unit::ClsAudioMP3Unit() = default;

ClsAudioMP3Unit::~ClsAudioMP3Unit() = default;

bool ClsAudioMP3Unit::Open(const ClsString& path)
{
    Close();
    // Until a decoder is in place the unit plays one block of silence.
    state = ClsAudioSourceState::playing;
    auto opening = std::make_unique<Stream>();
    if (!opening->file.Open(path, false, false))
    {
        ClsLog::Printf("Failed to open file: %s\n", path.CStr());
        return false;
    }
    int error = MPG123_OK;
    opening->decoder = mpg123_new(nullptr, &error);
    const char* failure = opening->decoder == nullptr ? mpg123_plain_strerror(error)
                                                      : StartDecoding(opening->decoder, opening->file);
    if (failure != nullptr)
    {
        ClsLog::Printf("Failed to decode MP3 file %s: %s\n", path.CStr(), failure);
        return false;
    }
    stream = std::move(opening);
    return true;
}

void ClsAudioMP3Unit::Close()
{
    stream.reset();
    state = ClsAudioSourceState::finished;
}

bool ClsAudioMP3Unit::Render(uint64_t, ClsAudioBlock& block)
{
    if (state != ClsAudioSourceState::playing || block.channels != audioChannels) return false;
    const size_t wanted = block.SampleCount() * sizeof(float);
    size_t filled = 0;
    while (stream != nullptr && filled < wanted)
    {
        size_t got = 0;
        const int result = mpg123_read(
            stream->decoder, reinterpret_cast<unsigned char*>(block.samples) + filled, wanted - filled, &got);
        filled += got;
        // A new format only says that the decoder converts from other input
        // parameters from now on; its output stays as set.
        if (result != MPG123_NEW_FORMAT && (result != MPG123_OK || got == 0)) break;
    }
    if (filled < wanted)
    {
        std::fill(block.samples + filled / sizeof(float), block.samples + block.SampleCount(), 0.0f);
        state = ClsAudioSourceState::drained;
    }
    return true;
}
