#include "playback/AudioVorbisUnit.h"

#include "foundation/File.h"
#include "foundation/Log.h"

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstring>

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
    int32_t fileChannels = 0;
    // Frames of the first logical stream, the only one played.
    ogg_int64_t fileFrames = 0;
    float** pending = nullptr;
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
    const vorbis_info* info = ov_info(&opening->decoder, 0);
    if (info->rate != static_cast<long>(audioFramesPerSecond))
    {
        ClsLog::Printf("Vorbis file at %ld Hz instead of 44100 Hz: %s\n", info->rate, path.CStr());
        return false;
    }
    opening->fileChannels = info->channels;
    opening->fileFrames = ov_pcm_total(&opening->decoder, 0);
    stream = std::move(opening);
    startOffset = offset;
    decodedPosition = offset;
    state = ClsAudioSourceState::playing;
    return true;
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

// Takes the next decoded frames as pending. False at the end of the file, at
// the end of the first logical stream, or on an error that decoding cannot
// pass.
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
        if (got <= 0 || link != 0) return false;
        const ogg_int64_t gap =
            ov_pcm_tell(&s.decoder) - got - static_cast<ogg_int64_t>(decodedPosition - startOffset);
        // A gap longer than the whole stream comes from a broken granule,
        // not from lost pages.
        if (gap > s.fileFrames) return false;
        s.silenceDue = gap > 0 ? static_cast<uint64_t>(gap) : 0;
        s.pending = pcm;
        s.pendingFrames = static_cast<uint64_t>(got);
        s.pendingUsed = 0;
        return true;
    }
}

void ClsAudioVorbisUnit::CopyPending(float* out, uint64_t frames)
{
    Stream& s = *stream;
    const float* left = s.pending[0] + s.pendingUsed;
    const float* right = s.pending[std::min(1, s.fileChannels - 1)] + s.pendingUsed;
    for (uint64_t i = 0; i < frames; ++i)
    {
        out[2 * i] = left[i];
        out[2 * i + 1] = right[i];
    }
    s.pendingUsed += frames;
}
