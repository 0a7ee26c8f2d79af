#include "playback/VideoDecoder.h"

#include "foundation/Log.h"
#include "playback/VideoFrameStore.h"
#include "playback/VideoRenderer.h"
#include "playback/Vp9Chunk.h"
#include "playback/WebmStream.h"
#include "platform/TickClock.h"
#include "graphics/Surface.h"

#include <libyuv/convert_argb.h>
#include <vpx/vp8dx.h>
#include <vpx/vpx_decoder.h>

#include <algorithm>
#include <thread>
#include <vector>

// ClsVideoDecoder invariants:
// - open, path and stream change only in Open and Close, on the core thread,
//   while no renderer is attached, so the loop thread is stopped then.
// - The stream state is used by one frame step at a time: the steps run on
//   the decoder's loop thread, one message after another.
// - renderers is guarded by rendererLock, which a step holds while it hands
//   a frame to every renderer. RemoveRenderer unlinks under that lock, so a
//   removed renderer never receives another frame; the last one stops the
//   timer and then the loop, after releasing the lock.

// What an open file needs: its container, its libvpx decoder and the frame
// converted to RGBA at the size libvpx decoded it.
struct ClsVideoStreamState
{
    ~ClsVideoStreamState()
    {
        if (codecReady) vpx_codec_destroy(&codec);
    }

    ClsWebmStream container;
    vpx_codec_ctx_t codec{};
    bool codecReady = false;
    vpx_codec_iter_t pending = nullptr;
    bool vp9 = false;
    // The size the track states; 0 when it states none.
    uint32_t trackWidth = 0;
    uint32_t trackHeight = 0;
    double frameRate = 0;
    // What libvpx is given of the compressed frame just read, and the VP9
    // frames in it.
    std::vector<uint8_t> chunk;
    std::vector<ClsVp9Frame> vp9Frames;
    ClsSurface frame;
    bool refusalLogged = false;
};

namespace {

// Without a usable rate the timer runs at 25 frames a second; a rate no timer
// could keep is held to one frame a millisecond and one an hour.
constexpr double defaultFrameRate = 25;
constexpr int32_t maxFrameIntervalMs = 3600000;

// The largest picture the projector is given to decode.
constexpr uint64_t maxFramePixels = uint64_t(4096) * 2304;

bool StartCodec(ClsVideoStreamState& state, const ClsWebmVideoTrack& track)
{
    vpx_codec_dec_cfg_t config{};
    config.threads = std::max(1u, std::thread::hardware_concurrency() - 1);
    config.w = track.width;
    config.h = track.height;
    vpx_codec_iface_t* codec = track.vp9 ? vpx_codec_vp9_dx() : vpx_codec_vp8_dx();
    if (vpx_codec_dec_init(&state.codec, codec, &config, 0) != VPX_CODEC_OK) return false;
    state.vp9 = track.vp9;
    state.trackWidth = track.width;
    state.trackHeight = track.height;
    // The threads share a VP9 frame by its tile columns. Row threading is
    // left off: it keeps the coefficients of a whole frame, three to five
    // times the picture itself, sized by the frame's header before any of
    // its data is read, so that 24 bytes stating 4096 x 2304 cost 150 MB;
    // and with tiles it decoded no faster.
    return true;
}

// The matrix and range the stream states (VP8 states none: BT.601, limited
// range), for output in the surface's order: libyuv's ARGB functions write
// blue first, so U and V change places and the matrices are the mirrored
// ones.
const libyuv::YuvConstants* MirroredMatrix(const vpx_image_t& image)
{
    const bool full = image.range == VPX_CR_FULL_RANGE;
    switch (image.cs)
    {
    case VPX_CS_BT_709:
        return full ? &libyuv::kYvuF709Constants : &libyuv::kYvuH709Constants;
    case VPX_CS_BT_2020:
        return full ? &libyuv::kYvuV2020Constants : &libyuv::kYvu2020Constants;
    default:
        return full ? &libyuv::kYvuJPEGConstants : &libyuv::kYvuI601Constants;
    }
}

bool Convert8(const vpx_image_t& image, ClsSurface& frame, const libyuv::YuvConstants* matrix)
{
    const auto convert = image.fmt == VPX_IMG_FMT_I420   ? libyuv::I420ToARGBMatrix
                         : image.fmt == VPX_IMG_FMT_I422 ? libyuv::I422ToARGBMatrix
                                                         : libyuv::I444ToARGBMatrix;
    return convert(image.planes[VPX_PLANE_Y], image.stride[VPX_PLANE_Y], image.planes[VPX_PLANE_V],
                   image.stride[VPX_PLANE_V], image.planes[VPX_PLANE_U], image.stride[VPX_PLANE_U],
                   frame.pixels, static_cast<int>(frame.stride), matrix, static_cast<int>(image.d_w),
                   static_cast<int>(image.d_h)) == 0;
}

// libvpx hands deeper samples out as 16-bit planes; libyuv counts their
// strides in samples.
bool Convert10(const vpx_image_t& image, ClsSurface& frame, const libyuv::YuvConstants* matrix)
{
    const auto plane = [&](int k) { return reinterpret_cast<const uint16_t*>(image.planes[k]); };
    const auto stride = [&](int k) { return image.stride[k] / 2; };
    const auto convert =
        image.fmt == VPX_IMG_FMT_I42016 ? libyuv::I010ToARGBMatrix : libyuv::I210ToARGBMatrix;
    return convert(plane(VPX_PLANE_Y), stride(VPX_PLANE_Y), plane(VPX_PLANE_V), stride(VPX_PLANE_V),
                   plane(VPX_PLANE_U), stride(VPX_PLANE_U), frame.pixels, static_cast<int>(frame.stride),
                   matrix, static_cast<int>(image.d_w), static_cast<int>(image.d_h)) == 0;
}

// A frame that states a picture larger than its track, or than the
// projector uses, would have the decoder spend seconds and gigabytes on
// nothing anyone asked for. False, logged once, for such a size.
bool SizeAllowed(ClsVideoStreamState& state, uint32_t width, uint32_t height, const ClsString& path)
{
    const bool beyondTrack = state.trackWidth > 0 && state.trackHeight > 0 &&
                             (width > state.trackWidth || height > state.trackHeight);
    if (!beyondTrack && uint64_t(width) * height <= maxFramePixels) return true;
    if (!state.refusalLogged)
        ClsLog::Printf("Video %s: a frame of %u x %u pixels in a track of %u x %u is refused\n", path.CStr(), width,
                       height, state.trackWidth, state.trackHeight);
    state.refusalLogged = true;
    return false;
}

// Makes state.chunk what libvpx is given of a compressed frame, once every
// frame libvpx would make a picture for in it has had its size allowed: a
// VP8 key frame (libvpx decodes one VP8 frame a call, and only key frames
// state a size); every VP9 frame of the chunk, hidden and intra-only ones
// too, and no more than those. False for a size not allowed. A chunk that
// libvpx would refuse whole is left empty.
bool PrepareChunk(ClsVideoStreamState& state, const std::vector<uint8_t>& bytes, const ClsString& path)
{
    state.chunk.clear();
    if (!state.vp9)
    {
        vpx_codec_stream_info_t info{};
        info.sz = sizeof info;
        if (vpx_codec_peek_stream_info(vpx_codec_vp8_dx(), bytes.data(), static_cast<unsigned int>(bytes.size()),
                                       &info) == VPX_CODEC_OK &&
            info.is_kf && !SizeAllowed(state, info.w, info.h, path))
            return false;
        state.chunk = bytes;
        return true;
    }
    bool indexed = false;
    if (!ReadVp9Chunk(bytes.data(), bytes.size(), state.vp9Frames, indexed)) return true;
    for (const ClsVp9Frame& frame : state.vp9Frames)
        if (frame.width > 0 && !SizeAllowed(state, frame.width, frame.height, path)) return false;
    state.chunk = bytes;
    if (!indexed) AppendVp9Index(state.chunk);
    return true;
}

// Converts at the size libvpx decoded, whatever the track's header said, in
// the colours the stream states. 8-bit 4:2:0, 4:2:2 and 4:4:4 are shown, and
// 10-bit 4:2:0 and 4:2:2; other formats are refused.
bool ConvertPicture(const vpx_image_t& image, ClsVideoStreamState& state)
{
    const int width = static_cast<int>(image.d_w);
    const int height = static_cast<int>(image.d_h);
    const bool eightBit =
        image.fmt == VPX_IMG_FMT_I420 || image.fmt == VPX_IMG_FMT_I422 || image.fmt == VPX_IMG_FMT_I444;
    const bool tenBit =
        image.bit_depth == 10 && (image.fmt == VPX_IMG_FMT_I42016 || image.fmt == VPX_IMG_FMT_I42216);
    if ((!eightBit && !tenBit) || width < 1 || height < 1 || width > maxVideoSide || height > maxVideoSide)
    {
        if (!state.refusalLogged)
            ClsLog::Printf("Video frames of format %d, %d x %d pixels, are not shown\n", int(image.fmt), width, height);
        state.refusalLogged = true;
        return false;
    }
    ClsSurface& frame = state.frame;
    if ((frame.right != width || frame.bottom != height) && !frame.Create(width, height)) return false;
    const libyuv::YuvConstants* matrix = MirroredMatrix(image);
    return eightBit ? Convert8(image, frame, matrix) : Convert10(image, frame, matrix);
}

} // namespace

ClsVideoDecoder::ClsVideoDecoder() = default;

ClsVideoDecoder::~ClsVideoDecoder()
{
    StopThreads();
    Detach();
}

bool ClsVideoDecoder::Open(const ClsString& newPath)
{
    Close();
    path = newPath;
    auto state = std::make_unique<ClsVideoStreamState>();
    if (!state->container.Open(path)) return false;
    for (const ClsWebmVideoTrack& track : state->container.VideoTracks())
    {
        if (!StartCodec(*state, track)) continue;
        state->codecReady = true;
        state->container.ChooseTrack(track.number);
        state->frameRate = track.frameRate > 0 ? track.frameRate : state->container.EstimateFrameRate();
        stream = std::move(state);
        open = true;
        return true;
    }
    return false;
}

void ClsVideoDecoder::Close()
{
    StopThreads();
    open = false;
    stream.reset();
}

double ClsVideoDecoder::FrameRate() const
{
    return stream ? stream->frameRate : 0;
}

int32_t ClsVideoDecoder::FrameIntervalMs() const
{
    const double rate = FrameRate() > 0 ? FrameRate() : defaultFrameRate;
    return static_cast<int32_t>(std::clamp(1000 / rate, 1.0, double(maxFrameIntervalMs)));
}

void ClsVideoDecoder::AddRenderer(ClsVideoRenderer* renderer)
{
    std::lock_guard lock(rendererLock);
    const bool first = renderers.count == 0;
    renderers.Append(renderer);
    if (first)
    {
        if (!loop.IsRunning()) loop.Start(0);
        frameTimer.clock.Start(TickCountMs(), FrameRate(), defaultFrameRate);
        frameTimer.Start(&loop, this, frameTimerId, FrameIntervalMs());
    }
}

bool ClsVideoDecoder::RemoveRenderer(ClsVideoRenderer* renderer)
{
    bool last;
    {
        std::lock_guard lock(rendererLock);
        if (!renderers.Remove(renderer)) return false;
        last = renderers.count == 0;
    }
    if (last) StopThreads();
    return true;
}

void ClsVideoDecoder::StopThreads()
{
    frameTimer.Stop();
    loop.Stop();
}

bool ClsVideoDecoder::OnMessage(int32_t, uint64_t)
{
    if (!stream) return true;
    const uint64_t frames = std::max<uint64_t>(frameTimer.clock.TakeDueFrames(TickCountMs()), 1);
    for (uint64_t k = 1; k <= frames; ++k)
        if (!ShowNextFrame(k == frames))
        {
            frameTimer.Stop();
            break;
        }
    if (void (*notice)() = afterFrameStep.load()) notice();
    return true;
}

bool ClsVideoDecoder::ShowNextFrame(bool show)
{
    ClsVideoStreamState& state = *stream;
    // A file that ends twice within one step has no frame that decodes.
    bool rewound = false;
    for (;;)
    {
        const vpx_image_t* picture = vpx_codec_get_frame(&state.codec, &state.pending);
        if (picture == nullptr)
        {
            if (state.container.NextFrame() == ClsWebmStream::Result::end)
            {
                if (rewound || !state.container.Rewind()) return false;
                rewound = true;
                continue;
            }
            // A frame that does not decode is skipped; one too large ends
            // the video.
            if (!PrepareChunk(state, state.container.Frame(), path)) return false;
            state.pending = nullptr;
            if (!state.chunk.empty())
                vpx_codec_decode(&state.codec, state.chunk.data(), static_cast<unsigned int>(state.chunk.size()),
                                 nullptr, 0);
            continue;
        }
        // A frame that fell due unseen is decoded all the same, for the
        // frames after it refer to it.
        if (!show) return true;
        if (!ConvertPicture(*picture, state)) continue;
        std::lock_guard lock(rendererLock);
        for (auto* node = renderers.head; node != nullptr; node = node->next)
            node->value->Publish(state.frame.pixels, state.frame.right, state.frame.bottom);
        return true;
    }
}
