/*
 * Builds test sounds in memory and writes them out as Ogg Vorbis, MP3 or 16-bit WAV files, so the
 * fixtures are generated rather than stored. Sounds are interleaved float samples. WriteVorbisFile
 * feeds a sound to VorbisEncoder in 1024-frame chunks; the encoder appends each finished Ogg page
 * to a byte vector, and a zero-frame write ends the stream. WriteMp3File encodes with LAME in one
 * call and then overwrites the encoder's leading frame with its tag frame. Each writer hands its
 * bytes to WriteBytes, which reports whether the file stream flushed.
 */
#include "playback/AudioEncoder.h"

#include <lame/lame.h>
#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>

namespace
{
constexpr double pi = 3.14159265358979323846;
// Small pages, so that even a short fixture has several to seek in, cut or
// spoil.
constexpr int pageBytes = 1024;

// The encoder's state, released in reverse order of setting up.
struct VorbisEncoder
{
    // info is set up in the constructor, so the destructor can clear it even when Start failed or
    // never ran.
    VorbisEncoder() { vorbis_info_init(&info); }
    ~VorbisEncoder()
    {
        // The other parts are initialised only after the VBR setup succeeds in Start, so they are
        // cleared only in that case.
        if (started)
        {
            ogg_stream_clear(&stream);
            vorbis_block_clear(&block);
            vorbis_dsp_clear(&dsp);
            vorbis_comment_clear(&comment);
        }
        vorbis_info_clear(&info);
    }

    bool Start(const ClsTestSound& sound, int serialNumber)
    {
        // Quality is on libvorbis's scale of -0.1 to 1. A rate or channel count the encoder
        // rejects fails here, before anything else is set up.
        if (vorbis_encode_init_vbr(&info, sound.channels, sound.rate, 0.4f) != 0) return false;
        vorbis_comment_init(&comment);
        vorbis_analysis_init(&dsp, &info);
        vorbis_block_init(&dsp, &block);
        ogg_stream_init(&stream, serialNumber);
        started = true;
        ogg_packet headers[3];
        // The three header packets must reach the stream before any audio packet.
        vorbis_analysis_headerout(&dsp, &comment, &headers[0], &headers[1], &headers[2]);
        for (ogg_packet& header : headers)
            ogg_stream_packetin(&stream, &header);
        ogg_page page;
        // Flushing puts the headers on pages of their own, so the first audio packet starts a new
        // page.
        while (ogg_stream_flush(&stream, &page) != 0)
            Append(page);
        return true;
    }

    // Frames 0 ends the stream.
    void Write(const ClsTestSound& sound, uint64_t first, uint64_t frames)
    {
        // With zero frames the buffer is skipped, and vorbis_analysis_wrote(0) then marks the end
        // of the stream.
        if (frames > 0)
        {
            // The analysis buffer is planar, one float array per channel, while ClsTestSound is
            // interleaved, so samples are copied out channel by channel.
            float** buffer = vorbis_analysis_buffer(&dsp, static_cast<int>(frames));
            for (uint64_t i = 0; i < frames; ++i)
                for (int c = 0; c < sound.channels; ++c)
                    buffer[c][i] = sound.At(first + i, c);
        }
        vorbis_analysis_wrote(&dsp, static_cast<int>(frames));
        // This drains every block the analysis has ready; each block may give several packets
        // through the bitrate manager.
        while (vorbis_analysis_blockout(&dsp, &block) == 1)
        {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&dsp, &packet) == 1)
            {
                ogg_stream_packetin(&stream, &packet);
                ogg_page page;
                // A page is emitted once about pageBytes of packet data are pending, which gives
                // the small pages the fixtures rely on.
                while (ogg_stream_pageout_fill(&stream, &page, pageBytes) != 0)
                    Append(page);
            }
        }
    }

    void Append(const ogg_page& page)
    {
        // The header comes before the body, so after the final write bytes holds the whole file in
        // order.
        bytes.insert(bytes.end(), page.header, page.header + page.header_len);
        bytes.insert(bytes.end(), page.body, page.body + page.body_len);
    }

    vorbis_info info;
    vorbis_comment comment{};
    vorbis_dsp_state dsp{};
    vorbis_block block{};
    ogg_stream_state stream{};
    // This flag is set only after every part in Start is initialised, and it tells the destructor
    // what to clear.
    bool started = false;
    std::vector<unsigned char> bytes;
};
} // namespace

// Sample i of channel c is 0.5·sin(2π·frequencies[c]·i/rate), stored at i·channels + c; the
// channel count is the number of frequencies.
ClsTestSound MakeTones(const std::vector<double>& frequencies, long rate, uint64_t frames)
{
    ClsTestSound sound;
    sound.channels = static_cast<int>(frequencies.size());
    sound.rate = rate;
    sound.samples.resize(frames * frequencies.size());
    for (uint64_t i = 0; i < frames; ++i)
        for (size_t c = 0; c < frequencies.size(); ++c)
            sound.samples[i * frequencies.size() + c] =
                static_cast<float>(0.5 * std::sin(2 * pi * frequencies[c] * static_cast<double>(i) / rate));
    return sound;
}

// The sound is always stereo, since the click loop writes indices i·2 and i·2+1.
ClsTestSound MakeClicks(const std::vector<uint64_t>& onsets, long rate, uint64_t frames)
{
    constexpr uint64_t clickFrames = 8;
    // A quiet bed under the clicks keeps the encoder writing pages between
    // them, as music would.
    ClsTestSound sound = MakeTones({220, 220}, rate, frames);
    for (float& sample : sound.samples)
        sample *= 0.1f;
    for (uint64_t onset : onsets)
        for (uint64_t i = onset; i < onset + clickFrames && i < frames; ++i)
            sound.samples[i * 2] = sound.samples[i * 2 + 1] = (i - onset) % 2 == 0 ? 0.9f : -0.9f;
    return sound;
}

bool WriteVorbisFile(const std::string& path, const ClsTestSound& sound, int serialNumber)
{
    constexpr uint64_t chunk = 1024;
    VorbisEncoder encoder;
    if (!encoder.Start(sound, serialNumber)) return false;
    for (uint64_t first = 0; first < sound.Frames(); first += chunk)
        encoder.Write(sound, first, std::min(chunk, sound.Frames() - first));
    // The zero-frame write ends the stream and drains the last packets and pages into bytes.
    encoder.Write(sound, 0, 0);
    return WriteBytes(path, encoder.bytes);
}

bool WriteMp3File(const std::string& path, const ClsTestSound& sound)
{
    // The deleter calls lame_close on every return path.
    std::unique_ptr<lame_global_flags, int (*)(lame_global_flags*)> encoder(lame_init(), lame_close);
    if (!encoder) return false;
    lame_set_in_samplerate(encoder.get(), static_cast<int>(sound.rate));
    lame_set_out_samplerate(encoder.get(), static_cast<int>(sound.rate));
    lame_set_num_channels(encoder.get(), sound.channels);
    lame_set_mode(encoder.get(), sound.channels == 1 ? MONO : JOINT_STEREO);
    lame_set_brate(encoder.get(), 128);
    // The encoder reserves an empty first frame for the tag, which is filled in below.
    lame_set_bWriteVbrTag(encoder.get(), 1);
    if (lame_init_params(encoder.get()) < 0) return false;
    std::vector<float> left(sound.Frames());
    std::vector<float> right(sound.Frames());
    for (uint64_t i = 0; i < sound.Frames(); ++i)
    {
        left[i] = sound.At(i, 0);
        // LAME takes separate left and right arrays; for a mono sound channels - 1 is 0, so both
        // copy channel 0.
        right[i] = sound.At(i, sound.channels - 1);
    }
    // The size the encoder's documentation asks for in the worst case.
    std::vector<unsigned char> bytes(sound.Frames() * 5 / 4 + 7200 + 2 * 7200);
    const int encoded = lame_encode_buffer_ieee_float(encoder.get(), left.data(), right.data(),
                                                      static_cast<int>(sound.Frames()), bytes.data(),
                                                      static_cast<int>(bytes.size()));
    if (encoded < 0) return false;
    const int flushed =
        lame_encode_flush(encoder.get(), bytes.data() + encoded, static_cast<int>(bytes.size()) - encoded);
    if (flushed < 0) return false;
    // Trims the vector to the bytes actually produced.
    bytes.resize(static_cast<size_t>(encoded + flushed));
    // The tag frame, with the delay and padding, replaces the empty frame
    // the encoder put first.
    unsigned char tag[2880];
    const size_t tagSize = lame_get_lametag_frame(encoder.get(), tag, sizeof tag);
    // The write fails when the tag frame is empty, does not fit the 2880-byte array, or is longer
    // than the encoded file.
    if (tagSize == 0 || tagSize > sizeof tag || tagSize > bytes.size()) return false;
    std::copy(tag, tag + tagSize, bytes.begin());
    return WriteBytes(path, bytes);
}

// Fields are little-endian. For stereo at 44100 Hz the byte rate is 44100·2·2 = 176400 and the
// block align is 4.
bool WriteWavFile(const std::string& path, const ClsTestSound& sound)
{
    std::vector<unsigned char> bytes;
    const auto put = [&](uint32_t value, int size)
    {
        for (int i = 0; i < size; ++i)
            bytes.push_back(static_cast<unsigned char>(value >> (8 * i)));
    };
    const auto tag = [&](const char* name) { bytes.insert(bytes.end(), name, name + 4); };
    // Each sample becomes 2 bytes of 16-bit PCM.
    const auto dataBytes = static_cast<uint32_t>(sound.samples.size() * 2);
    const auto channels = static_cast<uint32_t>(sound.channels);
    const auto rate = static_cast<uint32_t>(sound.rate);
    tag("RIFF");
    // The RIFF size counts what follows this field: 36 bytes of WAVE tag, fmt chunk and data
    // header, plus the data.
    put(36 + dataBytes, 4);
    tag("WAVE");
    tag("fmt ");
    // The fmt chunk is 16 bytes long and format code 1 means uncompressed PCM.
    put(16, 4);
    put(1, 2);
    put(channels, 2);
    put(rate, 4);
    put(rate * channels * 2, 4);
    put(channels * 2, 2);
    put(16, 2);
    tag("data");
    put(dataBytes, 4);
    for (const float sample : sound.samples)
        put(static_cast<uint16_t>(static_cast<int16_t>(std::lround(std::clamp(sample, -1.0f, 1.0f) * 32767.0f))), 2);
    return WriteBytes(path, bytes);
}

std::vector<unsigned char> ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // Gives an empty vector when the file cannot be opened.
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool WriteBytes(const std::string& path, const std::vector<unsigned char>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // This is true only if the stream is still good after the write and flush; an output file that
    // failed to open makes it false.
    return static_cast<bool>(out.flush());
}
