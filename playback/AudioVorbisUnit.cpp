#include "playback/AudioVorbisUnit.h"

#include "foundation/File.h"
#include "foundation/Log.h"

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstring>
#include <string_view>

// State and threads: Open and Close run on the core thread while no thread
// renders the unit (the player opens a unit before it joins a chain, and
// closes it after taking it out). Render runs on whichever thread renders the
// chain, usually a fill thread; it reads and seeks the file but never opens,
// closes or frees it: a stream that ends only moves the unit to drained, and
// Close on the core thread releases it.
//
// Invariants while playing: decodedPosition >= startOffset, and
// decodedPosition - startOffset is the file frame that the next delivered
// frame stands for. The decoder hands out frames that are either copied at
// once or kept as pending (with silenceDue frames of silence in front of them
// when the decoder's own position jumped over a gap in the file).

namespace
{
// libvorbisfile returns at most this many frames per call.
constexpr int fetchFrames = 4096;
// Vorbis orders the channels of three to eight by a fixed rule; more have no
// order, and only their first two are played.
constexpr int32_t mappedChannels = 8;
// Where each channel of a layout sounds: L and R on their side, C in the
// middle, l and r the surrounds on their side, B the back centre, - the
// low-frequency effects, left out of a stereo mix.
constexpr const char* layouts[mappedChannels + 1] = {"",      "C",      "LR",      "LCR",     "LRlr",
                                                     "LCRlr", "LCRlr-", "LCRlrB-", "LCRlrlr-"};
// Centre and surrounds come in 3 dB down on each side.
constexpr float sideWeight = 0.70710678f;

float Weight(char where, char side, char surround)
{
    if (where == side) return 1.0f;
    return where == 'C' || where == 'B' || where == surround ? sideWeight : 0.0f;
}

// The stereo weights of each channel of a file with this many; each side's
// weights add up to 1, so that a full-scale mix does not clip.
void MixWeights(int32_t channels, float* left, float* right)
{
    const std::string_view layout = channels <= mappedChannels ? layouts[channels] : "LR";
    float leftSum = 0.0f, rightSum = 0.0f;
    for (int32_t c = 0; c < mappedChannels; ++c)
    {
        const char where = static_cast<size_t>(c) < layout.size() ? layout[c] : '-';
        left[c] = Weight(where, 'L', 'l');
        right[c] = Weight(where, 'R', 'r');
        leftSum += left[c];
        rightSum += right[c];
    }
    for (int32_t c = 0; c < mappedChannels; ++c)
    {
        left[c] /= leftSum;
        right[c] /= rightSum;
    }
}

size_t ReadFile(void* buffer, size_t size, size_t count, void* file)
{
    if (size == 0) return 0;
    return static_cast<ClsFile*>(file)->Read(buffer, size * count) / size;
}

int SeekFile(void* file, ogg_int64_t offset, int origin)
{
    return static_cast<ClsFile*>(file)->Seek(offset, origin) ? 0 : -1;
}

long TellFile(void* file)
{
    return static_cast<ClsFile*>(file)->Tell();
}

// No close callback: the stream's ClsFile closes itself.
const ov_callbacks fileCallbacks = {ReadFile, SeekFile, nullptr, TellFile};

const char* OpenFailureText(int result)
{
    switch (result)
    {
    case OV_EREAD:
        return "Error reading first page of Ogg bitstream data.\n";
    case OV_ENOTVORBIS:
    case OV_EVERSION:
        return "This Ogg bitstream does not contain Vorbis audio data.\n";
    case OV_EBADHEADER:
        return "Corrupt secondary header. Exiting.\n";
    default:
        return "Error: Corrupt header during playback initialization.\n";
    }
}

// libvorbisfile reports a file that is not Ogg at all like an Ogg file of
// another codec; the first page's capture pattern tells them apart.
bool StartsWithOggPage(ClsFile& file)
{
    char pattern[4] = {};
    return file.Read(pattern, sizeof pattern) == sizeof pattern && std::memcmp(pattern, "OggS", 4) == 0;
}
} // namespace

struct ClsAudioVorbisUnit::Stream
{
    Stream() = default;
    ~Stream()
    {
        if (decoderOpen) ov_clear(&decoder);
    }
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;

    ClsFile file;
    OggVorbis_File decoder{};
    bool decoderOpen = false;
    // Frames of every logical stream, played one after another.
    ogg_int64_t fileFrames = 0;
    float** pending = nullptr;
    // Channels of the pending frames' stream and their stereo weights.
    int32_t pendingChannels = 0;
    float leftWeights[mappedChannels] = {};
    float rightWeights[mappedChannels] = {};
    uint64_t pendingFrames = 0;
    uint64_t pendingUsed = 0;
    uint64_t silenceDue = 0;
};

ClsAudioVorbisUnit::ClsAudioVorbisUnit() = default;

ClsAudioVorbisUnit::~ClsAudioVorbisUnit() = default;

bool ClsAudioVorbisUnit::Open(const ClsString& path, uint64_t offset)
{
    Close();
    auto opening = std::make_unique<Stream>();
    if (!opening->file.Open(path, false, false))
    {
        ClsLog::Printf("Failed to open file: %s\n", path.CStr());
        return false;
    }
    if (!StartsWithOggPage(opening->file))
    {
        ClsLog::Printf("Input does not appear to be an Ogg bitstream.\n");
        return false;
    }
    if (!opening->file.Seek(0, SEEK_SET))
    {
        ClsLog::Printf("%s", OpenFailureText(OV_EREAD));
        return false;
    }
    const int result = ov_open_callbacks(&opening->file, &opening->decoder, nullptr, 0, fileCallbacks);
    if (result != 0)
    {
        ClsLog::Printf("%s", OpenFailureText(result));
        return false;
    }
    opening->decoderOpen = true;
    // Played at another rate, the track would run slow and flat against the
    // others; refusing it lets the player stop cleanly instead.
    // A chained file is played link after link: each must be at that rate.
    for (long link = 0; link < ov_streams(&opening->decoder); ++link)
    {
        const vorbis_info* info = ov_info(&opening->decoder, static_cast<int>(link));
        if (info == nullptr || info->rate != static_cast<long>(audioFramesPerSecond))
        {
            ClsLog::Printf("Vorbis file at %ld Hz instead of 44100 Hz: %s\n", info ? info->rate : 0L,
                           path.CStr());
            return false;
        }
    }
    opening->fileFrames = ov_pcm_total(&opening->decoder, -1);
    stream = std::move(opening);
    startOffset = offset;
    decodedPosition = offset;
    state = ClsAudioSourceState::playing;
    if (!WarmUp())
    {
        ClsLog::Printf("%s", OpenFailureText(OV_EREAD));
        Close();
        return false;
    }
    return true;
}

// The first second is decoded here and then again from the start: libvorbis
// builds its decoding tables and grows its buffers to their working size on
// the opening thread, hundreds of allocations that the thread rendering the
// unit must not make.
bool ClsAudioVorbisUnit::WarmUp()
{
    constexpr long warmUpFrames = audioFramesPerSecond;
    OggVorbis_File& decoder = stream->decoder;
    for (long decoded = 0; decoded < warmUpFrames;)
    {
        float** pcm = nullptr;
        int link = 0;
        // A gap ends the warm-up as well: enough has been decoded by then.
        const long got = ov_read_float(&decoder, &pcm, fetchFrames, &link);
        if (got <= 0) break;
        decoded += got;
    }
    return ov_pcm_seek(&decoder, 0) == 0;
}

void ClsAudioVorbisUnit::Close()
{
    stream.reset();
    state = ClsAudioSourceState::finished;
}

bool ClsAudioVorbisUnit::Render(uint64_t position, ClsAudioBlock& block)
{
    if (state != ClsAudioSourceState::playing || block.channels != audioChannels) return false;
    if (startOffset >= position + block.frames)
    {
        block.Silence();
        return true;
    }
    uint64_t written = 0;
    if (startOffset > position)
    {
        written = startOffset - position;
        std::fill_n(block.samples, written * block.channels, 0.0f);
    }
    if (CatchUp(position + written))
        Decode(block, written);
    else
    {
        std::fill(block.samples + written * block.channels, block.samples + block.SampleCount(), 0.0f);
        state = ClsAudioSourceState::drained;
    }
    return true;
}

// A seek costs a few page reads where decoding up to the position would cost
// every packet in between; false when the position lies past the stream.
bool ClsAudioVorbisUnit::CatchUp(uint64_t position)
{
    if (decodedPosition >= position) return true;
    ClsLog::Printf("Skipping:%zu,", static_cast<size_t>(position - decodedPosition));
    decodedPosition = position;
    stream->pendingFrames = stream->pendingUsed = stream->silenceDue = 0;
    const uint64_t fileFrame = position - startOffset;
    return fileFrame < static_cast<uint64_t>(stream->fileFrames) &&
           ov_pcm_seek(&stream->decoder, static_cast<ogg_int64_t>(fileFrame)) == 0;
}

void ClsAudioVorbisUnit::Decode(ClsAudioBlock& block, uint64_t written)
{
    Stream& s = *stream;
    const int32_t channels = block.channels;
    while (written < block.frames)
    {
        const uint64_t room = block.frames - written;
        float* out = block.samples + written * channels;
        uint64_t frames = 0;
        if (s.silenceDue > 0)
        {
            frames = std::min(s.silenceDue, room);
            std::fill_n(out, frames * channels, 0.0f);
            s.silenceDue -= frames;
        }
        else if (s.pendingUsed < s.pendingFrames)
        {
            frames = std::min(s.pendingFrames - s.pendingUsed, room);
            CopyPending(out, frames);
        }
        else if (!FetchFrames())
        {
            std::fill_n(out, room * channels, 0.0f);
            state = ClsAudioSourceState::drained;
            return;
        }
        written += frames;
        decodedPosition += frames;
    }
}

// Takes the next decoded frames as pending. False at the end of the file or
// on an error that decoding cannot pass. The positions of a chained file's
// links follow on from each other.
bool ClsAudioVorbisUnit::FetchFrames()
{
    Stream& s = *stream;
    for (;;)
    {
        float** pcm = nullptr;
        int link = 0;
        const long got = ov_read_float(&s.decoder, &pcm, fetchFrames, &link);
        if (got == OV_HOLE)
        {
            // Reading on from the next page lets the decoder take its
            // position from that page's granule instead of counting on from
            // before the gap; the gap then becomes silence of its length.
            if (ov_raw_seek(&s.decoder, ov_raw_tell(&s.decoder)) != 0) return false;
            continue;
        }
        if (got <= 0) return false;
        const vorbis_info* info = ov_info(&s.decoder, link);
        if (info == nullptr || info->channels < 1) return false;
        const ogg_int64_t gap =
            ov_pcm_tell(&s.decoder) - got - static_cast<ogg_int64_t>(decodedPosition - startOffset);
        // A gap longer than the whole stream comes from a broken granule,
        // not from lost pages.
        if (gap > s.fileFrames) return false;
        s.silenceDue = gap > 0 ? static_cast<uint64_t>(gap) : 0;
        s.pending = pcm;
        if (info->channels != s.pendingChannels)
        {
            s.pendingChannels = info->channels;
            MixWeights(info->channels, s.leftWeights, s.rightWeights);
        }
        s.pendingFrames = static_cast<uint64_t>(got);
        s.pendingUsed = 0;
        return true;
    }
}

void ClsAudioVorbisUnit::CopyPending(float* out, uint64_t frames)
{
    Stream& s = *stream;
    const int32_t channels = std::min(s.pendingChannels, mappedChannels);
    std::fill_n(out, frames * 2, 0.0f);
    for (int32_t c = 0; c < channels; ++c)
    {
        const float* in = s.pending[c] + s.pendingUsed;
        const float left = s.leftWeights[c];
        const float right = s.rightWeights[c];
        if (left == 0.0f && right == 0.0f) continue;
        for (uint64_t i = 0; i < frames; ++i)
        {
            out[2 * i] += left * in[i];
            out[2 * i + 1] += right * in[i];
        }
    }
    s.pendingUsed += frames;
}
