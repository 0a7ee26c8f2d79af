/*
 * Builds WebM test videos from start to finish. Frames are painted as RGBA, turned into YUV
 * planes, compressed with libvpx by EncodeFrames, and wrapped by MuxWebm in a header and a segment
 * of track entries and clusters of simple blocks; WriteVideo writes the result. The small EBML
 * writers at the top build each element as its ID bytes, a fixed 8-byte size and the payload, so
 * no length needs a second pass. PaintFrameNumber and ReadFrameNumber are a pair: each bit fills a
 * wide column and is read at its centre, so a frame's number survives lossy coding and scaling.
 * Superframe and StatedSizeFrame hand-build VP9 bitstream pieces for tests that feed them
 * directly.
 */
#include "playback/VideoFixtures.h"

#include "playback/PictureFixtures.h"

#include <libyuv/convert.h>
#include <libyuv/convert_from_argb.h>
#include <vpx/vp8cx.h>
#include <vpx/vpx_encoder.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace {

constexpr uint64_t videoTrack = 1;
constexpr uint64_t audioTrack = 2;

// Writes the ID's bytes big-endian and drops leading zero bytes, so 0xA3 gives one byte and
// 0x1A45DFA3 gives four. An ID of 0 gives an empty string.
std::string Id(uint32_t id)
{
    std::string bytes;
    for (int shift = 24; shift >= 0; shift -= 8)
        if (id >> shift || !bytes.empty()) bytes += char(id >> shift & 0xFF);
    return bytes;
}

// Every size as an 8-byte EBML number: simple, and always valid.
std::string Size(uint64_t size)
{
    // The first byte is fixed and the seven bytes after it hold the size big-endian, from shift 48
    // down to 0. A size of 5 becomes 01 00 00 00 00 00 00 05.
    std::string bytes(1, '\x01');
    for (int shift = 48; shift >= 0; shift -= 8)
        bytes += char(size >> shift & 0xFF);
    return bytes;
}

std::string Element(uint32_t id, const std::string& payload)
{
    return Id(id) + Size(payload.size()) + payload;
}

// Always writes eight bytes whatever the value, so 1 becomes seven zero bytes and then 01. This
// works because each element carries its own size.
std::string Uint(uint32_t id, uint64_t value)
{
    std::string bytes;
    for (int shift = 56; shift >= 0; shift -= 8)
        bytes += char(value >> shift & 0xFF);
    return Element(id, bytes);
}

// Copies the double's IEEE bits through memcpy, which avoids aliasing the types, and writes them
// big-endian as an 8-byte payload.
std::string Float(uint32_t id, double value)
{
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    std::string bytes;
    for (int shift = 56; shift >= 0; shift -= 8)
        bytes += char(bits >> shift & 0xFF);
    return Element(id, bytes);
}

std::string SimpleBlock(uint64_t track, int16_t timecode, bool key, const std::string& frame)
{
    std::string bytes;
    // The track number is written as a one-byte number with its top bit set, so this only works
    // for track numbers below 128.
    bytes += char(0x80 | track);
    // The timecode is relative to the cluster and is written as a 16-bit two's-complement value,
    // high byte first. For example, -1 gives FF FF and 40 gives 00 28.
    bytes += char(uint16_t(timecode) >> 8);
    bytes += char(timecode & 0xFF);
    // The flags byte is 0x80 for a key block and 0 otherwise; the frame bytes follow it directly.
    bytes += char(key ? 0x80 : 0);
    return Element(0xA3, bytes + frame);
}

std::string VideoEntry(const VideoFixture& video)
{
    // A zero header size falls back to the frame size, so the stated size differs from the coded
    // one only when a test asks for it.
    std::string picture = Uint(0xB0, video.headerWidth ? video.headerWidth : video.width) +
                          Uint(0xBA, video.headerHeight ? video.headerHeight : video.height);
    // The rate element is written only for positive rates, so the default of 0 leaves the track
    // without a stated rate.
    if (video.frameRate > 0) picture += Float(0x2383E3, video.frameRate);
    // The track number and the UID both use videoTrack. The codec string follows the vp9 flag, and
    // the picture element holds the size and the optional rate.
    return Element(0xAE, Uint(0xD7, videoTrack) + Uint(0x73C5, videoTrack) + Uint(0x83, 1) +
                             Element(0x86, video.vp9 ? "V_VP9" : "V_VP8") + Element(0xE0, picture));
}

std::string AudioEntry()
{
    // Declares a 48000, two-channel Opus track. The blocks MuxWebm writes for this track are
    // filler bytes, not Opus data.
    return Element(0xAE, Uint(0xD7, audioTrack) + Uint(0x73C5, audioTrack) + Uint(0x83, 2) +
                             Element(0x86, "A_OPUS") + Element(0xE1, Float(0xB5, 48000) + Uint(0x9F, 2)));
}

} // namespace

void PaintFrameNumber(int n, int width, int height, std::vector<uint8_t>& rgba)
{
    // assign zeroes the buffer at the new size first; every pixel is then written again with
    // opaque alpha.
    rgba.assign(size_t(width) * height * 4, 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            uint8_t* pixel = &rgba[(size_t(y) * width + x) * 4];
            // x * 8 / width splits the width into 8 equal bands, and band b shows bit b of n. With
            // width 64, x = 10 falls in band 1, so for n = 2 the pixels at x 8 to 15 are white.
            // Bits above the eighth are never drawn.
            const uint8_t level = n >> (x * 8 / width) & 1 ? 255 : 0;
            pixel[0] = pixel[1] = pixel[2] = level;
            pixel[3] = 255;
        }
}

int ReadFrameNumber(const uint8_t* rgba, int width, int height, int64_t stride)
{
    int n = 0;
    for (int bit = 0; bit < 8; ++bit)
    {
        // Samples the centre of band bit on the middle row. With width 64, bit 0 is read at x = 4
        // and bit 7 at x = 60. Only the green byte is tested against 128, so coding noise and grey
        // scaling edges do not flip a bit. The result is n modulo 256.
        const int x = (2 * bit + 1) * width / 16;
        if (rgba[(height / 2) * stride + x * 4 + 1] >= 128) n |= 1 << bit;
    }
    return n;
}

std::string Superframe(const std::vector<std::string>& frames)
{
    // The two bits at position 3 are set to 3, which matches the four size bytes written per frame
    // below. The low bits hold the frame count less one, so frames must hold 1 to 8 entries.
    const char marker = char(0xC0 | 3 << 3 | (frames.size() - 1));
    std::string chunk;
    for (const std::string& frame : frames)
        chunk += frame;
    // The marker goes both before the size index and after it. A reader finds the index from the
    // final byte and checks that the first byte matches.
    chunk += marker;
    for (const std::string& frame : frames)
        for (int b = 0; b < 4; ++b)
            chunk += char(frame.size() >> (8 * b) & 0xFF);
    return chunk + marker;
}

std::string StatedSizeFrame(bool intraOnly, uint32_t width, uint32_t height)
{
    // Each pair is a value and its bit width. They are packed below with the most significant bit
    // first, and only the middle fields differ between the intra-only and inter forms.
    std::vector<std::pair<uint32_t, int>> fields = {{2, 2}, {0, 2}, {0, 1}, {1, 1}, {intraOnly ? 0 : 1, 1}, {0, 1}};
    if (intraOnly) fields.insert(fields.end(), {{1, 1}, {0, 2}, {0x498342, 24}, {1, 8}});
    else fields.insert(fields.end(), {{0, 2}, {1, 8}, {0, 12}, {0, 3}});
    // The width and height are stored less one, in 16 bits each, so 64 x 32 is written as 63 and
    // 31.
    fields.insert(fields.end(), {{width - 1, 16}, {height - 1, 16}, {0, 1}});
    std::string bytes;
    int bits = 0;
    for (const auto& [value, count] : fields)
        for (int k = count - 1; k >= 0; --k, ++bits)
        {
            // A new zero byte starts every 8 bits; a set bit is ORed in at 0x80 >> (bits % 8),
            // counting from the left.
            if (bits % 8 == 0) bytes += '\0';
            if (value >> k & 1) bytes.back() = char(bytes.back() | 0x80 >> (bits % 8));
        }
    // A fixed 24 bytes of filler follow the header bits, so a parser reading past the header still
    // finds data.
    return bytes + std::string(24, '\x5A');
}

bool EncodesTenBit()
{
    // True only if this libvpx's VP9 encoder reports the high-bit-depth capability. Ten-bit
    // fixtures need it.
    return (vpx_codec_get_caps(vpx_codec_vp9_cx()) & VPX_CODEC_CAP_HIGHBITDEPTH) != 0;
}

std::vector<std::string> EncodeFrames(const VideoFixture& video)
{
    vpx_codec_iface_t* codec = video.vp9 ? vpx_codec_vp9_cx() : vpx_codec_vp8_cx();
    vpx_codec_enc_cfg_t config;
    vpx_codec_enc_config_default(codec, &config, 0);
    config.g_w = video.width;
    config.g_h = video.height;
    // With a millisecond timebase, the pts below is the frame's time in whole milliseconds.
    config.g_timebase = {1, 1000};
    // With zero lag, each encode call hands back its frame at once, so the output keeps one packet
    // per input frame in order.
    config.g_lag_in_frames = 0;
    config.g_threads = 2;
    // A positive bitrate uses variable rate control with four threads. Otherwise a quality mode
    // with a narrow quantizer range keeps the painted bands sharp.
    if (video.bitrateKbps > 0)
    {
        config.rc_end_usage = VPX_VBR;
        config.rc_target_bitrate = video.bitrateKbps;
        config.g_threads = 4;
    }
    else
    {
        config.rc_end_usage = VPX_Q;
        config.rc_min_quantizer = 4;
        config.rc_max_quantizer = 20;
    }
    // A very long keyframe distance stops the encoder forcing periodic keyframes within these
    // short fixtures. The muxer marks only frame 0 as key.
    config.kf_max_dist = 9999;
    // Ten bits takes profile 2 and 4:4:4 takes profile 1, so tenBit wins when both are set. Plain
    // 8-bit 4:2:0 uses profile 0.
    config.g_profile = video.tenBit ? 2 : video.i444 ? 1 : 0;
    config.g_bit_depth = video.tenBit ? VPX_BITS_10 : VPX_BITS_8;
    config.g_input_bit_depth = video.tenBit ? 10 : 8;
    vpx_codec_ctx_t encoder;
    // The high-bit-depth flag must match g_bit_depth for 10-bit input; otherwise the 16-bit image
    // could not be encoded.
    vpx_codec_enc_init(&encoder, codec, &config, video.tenBit ? VPX_CODEC_USE_HIGHBITDEPTH : 0);
    vpx_codec_control(&encoder, VP8E_SET_CPUUSED, 8);
    vpx_codec_control(&encoder, VP8E_SET_CQ_LEVEL, 8);
    if (video.vp9)
    {
        // The colour space and range are set only for VP9, and the fixture's integers are passed
        // through unchanged.
        vpx_codec_control(&encoder, VP9E_SET_COLOR_SPACE, video.colourSpace);
        vpx_codec_control(&encoder, VP9E_SET_COLOR_RANGE, video.fullRange ? 1 : 0);
    }

    // Ten bits uses 4:2:0 with 16-bit samples, which matches the uint16_t writes below. The 16 is
    // the buffer alignment.
    const vpx_img_fmt_t format = video.tenBit ? VPX_IMG_FMT_I42016 : video.i444 ? VPX_IMG_FMT_I444 : VPX_IMG_FMT_I420;
    vpx_image_t* image = vpx_img_alloc(nullptr, format, video.width, video.height, 16);
    std::vector<std::string> frames;
    std::vector<uint8_t> rgba;
    // The loop runs one extra time with no image, which flushes any frames the encoder still
    // holds.
    for (int n = 0; n <= video.frames; ++n)
    {
        if (n < video.frames)
        {
            if (video.paint)
                video.paint(n, rgba);
            else
                PaintFrameNumber(n, video.width, video.height, rgba);
            const int stride = video.width * 4;
            uint8_t* y = image->planes[VPX_PLANE_Y];
            uint8_t* u = image->planes[VPX_PLANE_U];
            uint8_t* v = image->planes[VPX_PLANE_V];
            // A flat Y, U and V fill the planes directly, so the frame's picture does not affect
            // the encoded frame. The chroma planes take half the size rounded up, so a width of 65
            // gives 33 chroma columns.
            if (video.solidY >= 0)
            {
                for (int row = 0; row < video.height; ++row)
                    std::fill_n(y + row * image->stride[0], video.width, uint8_t(video.solidY));
                for (int row = 0; row < (video.height + 1) / 2; ++row)
                {
                    std::fill_n(u + row * image->stride[1], (video.width + 1) / 2, uint8_t(video.solidU));
                    std::fill_n(v + row * image->stride[2], (video.width + 1) / 2, uint8_t(video.solidV));
                }
            }
            else if (video.tenBit)
            {
                // A plain mid grey of 10-bit samples.
                for (int row = 0; row < video.height; ++row)
                    for (int col = 0; col < video.width; ++col)
                        reinterpret_cast<uint16_t*>(y + row * image->stride[0])[col] = 512;
                for (int row = 0; row < (video.height + 1) / 2; ++row)
                    for (int col = 0; col < (video.width + 1) / 2; ++col)
                    {
                        reinterpret_cast<uint16_t*>(u + row * image->stride[1])[col] = 512;
                        reinterpret_cast<uint16_t*>(v + row * image->stride[2])[col] = 512;
                    }
            }
            else if (video.i444)
            {
                // libyuv has no direct RGBA to 4:4:4; 4:2:0 chroma spread over
                // 4:4:4 planes is exact for the flat colours the tests paint.
                std::vector<uint8_t> halfU(size_t((video.width + 1) / 2) * ((video.height + 1) / 2));
                // Each half-size chroma sample is copied to its 2 x 2 block of full-size pixels.
                // Row 5, column 7 reads half index 2 * 33 + 3 for width 65.
                std::vector<uint8_t> halfV(halfU.size());
                libyuv::ABGRToI420(rgba.data(), stride, y, image->stride[0], halfU.data(), (video.width + 1) / 2,
                                   halfV.data(), (video.width + 1) / 2, video.width, video.height);
                for (int row = 0; row < video.height; ++row)
                    for (int col = 0; col < video.width; ++col)
                    {
                        const size_t half = size_t(row / 2) * ((video.width + 1) / 2) + col / 2;
                        u[row * image->stride[1] + col] = halfU[half];
                        v[row * image->stride[2] + col] = halfV[half];
                    }
            }
            else
            {
                // libyuv's ABGR layout puts R, G, B, A in memory order, which matches the RGBA
                // buffer the painters fill.
                libyuv::ABGRToI420(rgba.data(), stride, y, image->stride[0], u, image->stride[1], v, image->stride[2],
                                   video.width, video.height);
            }
        }
        // Times are rounded to whole milliseconds. With a spacing of 33.3, frame 3 gets pts 100
        // and frame 4 gets 133.
        const auto pts = static_cast<vpx_codec_pts_t>(std::lround(n * video.spacingMs));
        // The flush pass passes nullptr; VPX_DL_REALTIME asks for the fastest encode.
        vpx_codec_encode(&encoder, n < video.frames ? image : nullptr, pts, 1, 0, VPX_DL_REALTIME);
        vpx_codec_iter_t iter = nullptr;
        // Only compressed-frame packets are kept; any other packet kinds are skipped.
        while (const vpx_codec_cx_pkt_t* packet = vpx_codec_get_cx_data(&encoder, &iter))
            if (packet->kind == VPX_CODEC_CX_FRAME_PKT)
                frames.emplace_back(static_cast<const char*>(packet->data.frame.buf), packet->data.frame.sz);
    }
    vpx_img_free(image);
    vpx_codec_destroy(&encoder);
    return frames;
}

std::string MuxWebm(const VideoFixture& video, const std::vector<std::string>& frames)
{
    // The file header element names the doc type "webm"; the segment follows it.
    const std::string header = Element(0x1A45DFA3, Uint(0x4286, 1) + Uint(0x42F7, 1) + Uint(0x42F2, 4) +
                                                       Uint(0x42F3, 8) + Element(0x4282, "webm") +
                                                       Uint(0x4287, 4) + Uint(0x4285, 2));
    // The block times below are whole milliseconds derived from spacingMs, so they depend on this
    // scale value.
    std::string segment = Element(0x1549A966, Uint(0x2AD7B1, 1000000) + Element(0x4D80, "tests") +
                                                  Element(0x5741, "tests"));
    // With audioTrackFirst, the audio entry comes before the video entry. Otherwise the file has
    // only the video track.
    segment += Element(0x1654AE6B, video.audioTrackFirst ? AudioEntry() + VideoEntry(video) : VideoEntry(video));
    // If clusters is false, the segment holds only info and tracks, with no frames at all.
    if (video.clusters)
        for (size_t first = 0; first < frames.size(); first += video.framesPerCluster)
        {
            // Each cluster's time is its first frame's rounded time, and block offsets are
            // relative to it. With spacing 40 and 4 frames per cluster, cluster 1 starts at 160
            // and frame 5 has offset 40.
            const auto clusterTime = std::lround(first * video.spacingMs);
            std::string cluster = Uint(0xE7, clusterTime);
            for (size_t n = first; n < frames.size() && n < first + video.framesPerCluster; ++n)
            {
                const auto offset = static_cast<int16_t>(std::lround(n * video.spacingMs) - clusterTime);
                // With audioTrackFirst, a 40-byte filler audio block comes before each video block
                // at the same offset.
                if (video.audioTrackFirst) cluster += SimpleBlock(audioTrack, offset, true, std::string(40, 'a'));
                // Only frame 0 carries the key flag, which matches the keyframe-free encoding set
                // above.
                cluster += SimpleBlock(videoTrack, offset, n == 0, frames[n]);
            }
            segment += Element(0x1F43B675, cluster);
        }
    return header + Element(0x18538067, segment);
}

void WriteVideo(const std::string& path, const VideoFixture& video)
{
    // Encodes the fixture, muxes the frames and writes the bytes to path in a single pass.
    WriteBytes(path, MuxWebm(video, EncodeFrames(video)));
}
