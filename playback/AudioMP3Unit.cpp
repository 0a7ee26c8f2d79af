#include "playback/AudioMP3Unit.h"

#include "foundation/File.h"
#include "foundation/Log.h"

#include <mpg123.h>
#include <samplerate.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <new>

// State and threads: Open and Close run on the core thread while the output
// does not render the unit (the preview player opens a unit before it sets
// it as the source, and stops the output before closing it). Render runs on
// the output thread; it reads the file but never closes or frees it: a
// stream that ends only moves the unit to drained, and Close releases it.
// A file at another rate than the output's is decoded at its own rate and
// converted by a band-limited resampler whose state and input buffer are made
// at Open, so that Render allocates nothing.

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

// Frames decoded at a time ahead of the resampler.
constexpr long resampleInputFrames = 4096;

// The file must be MPEG audio from end to end: every frame right after the
// one before, in one version, layer, rate and channel count. Other data can
// hold a false frame header now and then (quiet 16-bit samples often look
// like one), which a decoder that hunts for the next header would play as
// full-scale noise. Reads the file through a handle of its own, then puts
// the file back at its start. Returns the reason of a refusal, or null.
const char* CheckConsistentStream(ClsFile& file)
{
    int error = MPG123_OK;
    std::unique_ptr<mpg123_handle, void (*)(mpg123_handle*)> scanner(mpg123_new(nullptr, &error), mpg123_delete);
    if (!scanner) return mpg123_plain_strerror(error);
    if (mpg123_param(scanner.get(), MPG123_ADD_FLAGS, MPG123_NO_RESYNC | MPG123_NO_FRANKENSTEIN | MPG123_QUIET,
                     0) != MPG123_OK ||
        mpg123_replace_reader_handle(scanner.get(), ReadFile, SeekFile, nullptr) != MPG123_OK ||
        mpg123_open_handle(scanner.get(), &file) != MPG123_OK)
        return mpg123_strerror(scanner.get());
    const char* refusal = nullptr;
    mpg123_frameinfo2 first{};
    uint64_t frames = 0;
    for (;;)
    {
        const int result = mpg123_framebyframe_next(scanner.get());
        if (result == MPG123_DONE) break;
        if (result != MPG123_OK && result != MPG123_NEW_FORMAT)
        {
            refusal = "it is not a consistent MPEG audio stream";
            break;
        }
        mpg123_frameinfo2 frame{};
        if (mpg123_info2(scanner.get(), &frame) != MPG123_OK)
        {
            refusal = mpg123_strerror(scanner.get());
            break;
        }
        const auto channels = [](const mpg123_frameinfo2& info) { return info.mode == MPG123_M_MONO ? 1 : 2; };
        if (frames++ == 0)
            first = frame;
        else if (frame.version != first.version || frame.layer != first.layer || frame.rate != first.rate ||
                 channels(frame) != channels(first))
        {
            refusal = "its frames change from one kind of MPEG audio to another";
            break;
        }
    }
    mpg123_close(scanner.get());
    if (refusal == nullptr && frames == 0) refusal = "it holds no MPEG audio frame";
    if (!file.Seek(0, SEEK_SET)) return refusal != nullptr ? refusal : "the file cannot be read again";
    return refusal;
}

// Asks for stereo float at the file's own rate, doubling a mono channel, and
// reads up to the first frame, which sets the rate. Returns the reason of a
// failure, or null.
const char* StartDecoding(mpg123_handle* decoder, ClsFile& file, long& rate)
{
    int channels = 0;
    int encoding = 0;
    const long* rates = nullptr;
    size_t rateCount = 0;
    mpg123_rates(&rates, &rateCount);
    // A stream that breaks ends there: the decoder never looks for a next
    // header in what follows.
    if (mpg123_param(decoder, MPG123_ADD_FLAGS,
                     MPG123_FORCE_STEREO | MPG123_NO_RESYNC | MPG123_NO_FRANKENSTEIN | MPG123_QUIET,
                     0) != MPG123_OK ||
        mpg123_format_none(decoder) != MPG123_OK)
        return mpg123_strerror(decoder);
    for (size_t i = 0; i < rateCount; ++i)
        if (mpg123_format(decoder, rates[i], MPG123_STEREO, MPG123_ENC_FLOAT_32) != MPG123_OK)
            return mpg123_strerror(decoder);
    if (mpg123_replace_reader_handle(decoder, ReadFile, SeekFile, nullptr) != MPG123_OK ||
        mpg123_open_handle(decoder, &file) != MPG123_OK ||
        mpg123_getformat(decoder, &rate, &channels, &encoding) != MPG123_OK)
        return mpg123_strerror(decoder);
    // The rate is kept to the first frame's: the output's stays as set.
    if (mpg123_format_none(decoder) != MPG123_OK ||
        mpg123_format(decoder, rate, MPG123_STEREO, MPG123_ENC_FLOAT_32) != MPG123_OK)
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
        if (resampler != nullptr) src_delete(resampler);
    }
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;

    // Makes the resampler for a file at the rate; false when it cannot.
    [[nodiscard]] bool StartResampling(long rate);
    // Decodes up to size bytes into target; false at the stream's end or on
    // an error, when got may still hold the last bytes.
    bool Decode(unsigned char* target, size_t size, size_t& got);
    // Fills the block from the decoder; false once it ran out.
    bool Read(ClsAudioBlock& block);
    bool ReadResampled(ClsAudioBlock& block);

    ClsFile file;
    mpg123_handle* decoder = nullptr;
    // Null when the file is at the output's rate.
    SRC_STATE* resampler = nullptr;
    double ratio = 1.0;
    // Decoded frames waiting for the resampler: input[used, frames).
    std::unique_ptr<float[]> input;
    long inputFrames = 0;
    long inputUsed = 0;
    bool decoderEnded = false;
};

bool ClsAudioMP3Unit::Stream::StartResampling(long rate)
{
    int error = 0;
    resampler = src_new(SRC_SINC_MEDIUM_QUALITY, audioChannels, &error);
    input.reset(new (std::nothrow) float[resampleInputFrames * audioChannels]);
    ratio = static_cast<double>(audioFramesPerSecond) / static_cast<double>(rate);
    return resampler != nullptr && input != nullptr;
}

bool ClsAudioMP3Unit::Stream::Decode(unsigned char* target, size_t size, size_t& got)
{
    got = 0;
    while (got < size)
    {
        size_t n = 0;
        const int result = mpg123_read(decoder, target + got, size - got, &n);
        got += n;
        // A new format only says that the decoder converts from other input
        // parameters from now on; its output stays as set.
        if (result != MPG123_NEW_FORMAT && (result != MPG123_OK || n == 0)) return false;
    }
    return true;
}

bool ClsAudioMP3Unit::Stream::Read(ClsAudioBlock& block)
{
    const size_t wanted = block.SampleCount() * sizeof(float);
    size_t filled = 0;
    Decode(reinterpret_cast<unsigned char*>(block.samples), wanted, filled);
    if (filled == wanted) return true;
    std::fill(block.samples + filled / sizeof(float), block.samples + block.SampleCount(), 0.0f);
    return false;
}

bool ClsAudioMP3Unit::Stream::ReadResampled(ClsAudioBlock& block)
{
    const long wanted = static_cast<long>(block.frames);
    long made = 0;
    while (made < wanted)
    {
        if (inputUsed == inputFrames && !decoderEnded)
        {
            size_t got = 0;
            decoderEnded = !Decode(reinterpret_cast<unsigned char*>(input.get()),
                                   resampleInputFrames * audioChannels * sizeof(float), got);
            inputFrames = static_cast<long>(got / (audioChannels * sizeof(float)));
            inputUsed = 0;
        }
        SRC_DATA data{};
        data.data_in = input.get() + inputUsed * audioChannels;
        data.input_frames = inputFrames - inputUsed;
        data.data_out = block.samples + made * audioChannels;
        data.output_frames = wanted - made;
        data.end_of_input = decoderEnded ? 1 : 0;
        data.src_ratio = ratio;
        if (src_process(resampler, &data) != 0) break;
        inputUsed += data.input_frames_used;
        made += data.output_frames_gen;
        // Drained: the decoder has ended and the resampler gave its last.
        if (decoderEnded && data.output_frames_gen == 0 && inputUsed == inputFrames) break;
    }
    if (made == wanted) return true;
    std::fill(block.samples + made * audioChannels, block.samples + block.SampleCount(), 0.0f);
    return false;
}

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
    long rate = 0;
    const char* failure = CheckConsistentStream(opening->file);
    if (failure == nullptr)
    {
        opening->decoder = mpg123_new(nullptr, &error);
        failure = opening->decoder == nullptr ? mpg123_plain_strerror(error)
                                              : StartDecoding(opening->decoder, opening->file, rate);
    }
    if (failure == nullptr && rate != static_cast<long>(audioFramesPerSecond) &&
        !opening->StartResampling(rate))
        failure = "no resampler";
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
    if (stream == nullptr)
    {
        block.Silence();
        state = ClsAudioSourceState::drained;
        return true;
    }
    const bool more = stream->resampler != nullptr ? stream->ReadResampled(block) : stream->Read(block);
    if (!more) state = ClsAudioSourceState::drained;
    // Full scale is as loud as a preview was made; a decoder's or the
    // resampler's overshoot goes no further.
    for (uint64_t i = 0; i < block.SampleCount(); ++i)
        block.samples[i] = std::clamp(block.samples[i], -1.0f, 1.0f);
    return true;
}
