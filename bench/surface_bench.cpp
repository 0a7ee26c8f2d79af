// The software surface beside pixman, cairo and memcpy on full-screen
// 1920x1080 frames: fills, the gradient, blits, rounded rectangles and the
// picture resampler. pixman and cairo keep premultiplied pixels and do not
// dither; the surface blends plain RGBA with its own exact rule. Each peer
// does the surface's work on its own fast ground: the blended fill and the
// gradient go to pixman's native a8r8g8b8 (the byte order of a pixel costs
// nothing), and the reduction of a photograph is area averaging on both
// sides (pixman's separable box filter).
#include "graphics/ResampleImage.h"
#include "graphics/Surface.h"

#include <benchmark/benchmark.h>
#include <cairo.h>
#include <pixman.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
constexpr int32_t width = 1920;
constexpr int32_t height = 1080;

// One frame and one picture of each side, made once.
struct Frames
{
    // The surface the fills, blits, rounded rectangles and our resampler draw into; the shared
    // instance keeps whatever the previous benchmark left in it.
    ClsSurface frame;
    ClsSurface picture;
    // Starts as the same grey that the constructor gives frame. Every pixman, memcpy and cairo
    // peer writes here.
    std::vector<uint32_t> peerFrame = std::vector<uint32_t>(size_t(width) * height, 0xFF202020u);
    std::vector<uint32_t> peerPicture = std::vector<uint32_t>(size_t(width) * height);
    pixman_image_t* peerFrameImage = nullptr;
    pixman_image_t* peerNativeFrameImage = nullptr;
    pixman_image_t* peerPictureImage = nullptr;

    // Runs once, on the first call to Shared(). Any failure to allocate aborts the whole run
    // rather than letting benchmarks time empty surfaces.
    Frames()
    {
        if (!frame.Create(width, height) || !picture.Create(width, height)) std::abort();
        frame.FillRect(0, 0, width, height, 32, 32, 32, 255);
        // A picture with every alpha from clear to opaque across each row.
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x)
            {
                // Alpha climbs across the row: x = 0 gives 0, x = 960 gives 960 * 255 / 1919 =
                // 127, and x = 1919 gives 255.
                const uint32_t a = uint32_t(x * 255 / (width - 1));
                // Red and green keep only the low byte of x and y, so they wrap every 256 pixels:
                // x = 1919 stores red 127.
                const uint8_t pixel[4] = {uint8_t(x), uint8_t(y), 200, uint8_t(a)};
                std::memcpy(picture.DevicePixel(x, y), pixel, 4);
                // Premultiplied for the peer.
                peerPicture[size_t(y) * width + x] = a << 24 | ((200 * a / 255) << 16) |
                                                     ((uint32_t(uint8_t(y)) * a / 255) << 8) |
                                                     (uint32_t(uint8_t(x)) * a / 255);
            }
        // pixman wraps peerFrame's memory without copying it. This view and peerNativeFrameImage
        // read the same bytes with opposite red and blue positions, so writing through either
        // changes both.
        peerFrameImage =
            pixman_image_create_bits(PIXMAN_a8b8g8r8, width, height, peerFrame.data(), width * 4);
        peerNativeFrameImage =
            pixman_image_create_bits(PIXMAN_a8r8g8b8, width, height, peerFrame.data(), width * 4);
        // In a8b8g8r8 the 32-bit word holds alpha in the top byte and red in the low byte, which
        // matches the packing of peerPicture above.
        peerPictureImage =
            pixman_image_create_bits(PIXMAN_a8b8g8r8, width, height, peerPicture.data(), width * 4);
    }
};

// The one Frames is a function-local static, built on first use and shared by every benchmark
// below. Results can depend on run order: the blended fills and blits keep compounding into the
// same pixels on every iteration.
Frames& Shared()
{
    static Frames frames;
    return frames;
}

void OpaqueFillOurs(benchmark::State& state)
{
    Frames& f = Shared();
    for (auto _ : state)
    {
        f.frame.FillRect(0, 0, width, height, 10, 20, 30, 255);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(OpaqueFillOurs);

void OpaqueFillPixman(benchmark::State& state)
{
    Frames& f = Shared();
    for (auto _ : state)
    {
        // pixman_fill takes its stride in 32-bit words, so it gets width rather than width * 4,
        // and 32 bits per pixel.
        pixman_fill(f.peerFrame.data(), width, 32, 0, 0, width, height, 0xFF1E140A);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(OpaqueFillPixman);

void BlendedFillOurs(benchmark::State& state)
{
    Frames& f = Shared();
    for (auto _ : state)
    {
        f.frame.FillRect(0, 0, width, height, 10, 20, 30, 128);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BlendedFillOurs);

void BlendedFillPixmanNativeA8R8G8B8(benchmark::State& state)
{
    Frames& f = Shared();
    // pixman colours have 16 bits per channel. The alpha 128 * 257 is the 16-bit form of 128. Red,
    // green and blue are the 8-bit values times 128, so they already carry that alpha, as OVER
    // expects of a premultiplied source.
    const pixman_color_t colour = {uint16_t(10 * 128), uint16_t(20 * 128), uint16_t(30 * 128),
                                   uint16_t(128 * 257)};
    // The solid image is made once, outside the loop, so only the composite is timed.
    pixman_image_t* solid = pixman_image_create_solid_fill(&colour);
    for (auto _ : state)
    {
        pixman_image_composite32(PIXMAN_OP_OVER, solid, nullptr, f.peerNativeFrameImage, 0, 0, 0, 0, 0, 0,
                                 width, height);
        benchmark::ClobberMemory();
    }
    pixman_image_unref(solid);
}
BENCHMARK(BlendedFillPixmanNativeA8R8G8B8);

void GradientOurs(benchmark::State& state)
{
    Frames& f = Shared();
    for (auto _ : state)
    {
        f.frame.FillGradient(0, 0, -1, height, 255, 255, 255, 0, 160, 200, 255);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(GradientOurs);

void GradientPixmanNativeA8R8G8B8(benchmark::State& state)
{
    Frames& f = Shared();
    // The gradient runs from the top edge to y = height in 16.16 fixed point, so colour changes
    // down the frame and stays constant along each row.
    const pixman_point_fixed_t top = {0, 0};
    const pixman_point_fixed_t bottom = {0, pixman_int_to_fixed(height)};
    const pixman_gradient_stop_t stops[2] = {{0, {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF}},
                                             {pixman_fixed_1, {0, 160 * 257, 200 * 257, 0xFFFF}}};
    pixman_image_t* gradient = pixman_image_create_linear_gradient(&top, &bottom, stops, 2);
    for (auto _ : state)
    {
        pixman_image_composite32(PIXMAN_OP_SRC, gradient, nullptr, f.peerNativeFrameImage, 0, 0, 0, 0, 0, 0,
                                 width, height);
        benchmark::ClobberMemory();
    }
    pixman_image_unref(gradient);
}
BENCHMARK(GradientPixmanNativeA8R8G8B8);

void OpaqueBlitOurs(benchmark::State& state)
{
    Frames& f = Shared();
    for (auto _ : state)
    {
        f.frame.Blit(f.picture, 0, 0, 255, true);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(OpaqueBlitOurs);

void OpaqueBlitMemcpy(benchmark::State& state)
{
    Frames& f = Shared();
    for (auto _ : state)
    {
        // Copies every pixel: 1920 * 1080 * 4 = 8,294,400 bytes per iteration.
        std::memcpy(f.peerFrame.data(), f.peerPicture.data(), f.peerFrame.size() * 4);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(OpaqueBlitMemcpy);

void BlendedBlitOurs(benchmark::State& state)
{
    Frames& f = Shared();
    for (auto _ : state)
    {
        f.frame.Blit(f.picture, 0, 0, 255, false);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BlendedBlitOurs);

void BlendedBlitPixman(benchmark::State& state)
{
    Frames& f = Shared();
    for (auto _ : state)
    {
        pixman_image_composite32(PIXMAN_OP_OVER, f.peerPictureImage, nullptr, f.peerFrameImage, 0, 0, 0, 0, 0,
                                 0, width, height);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BlendedBlitPixman);

// Rounded rectangles: a 100x40 button and the whole frame, opaque and
// translucent (the third argument is the opacity), over a flat background
// (fourth argument 0) or over the dithered gradient of the projected screen
// (1), which is put back before every drawing, outside the timing.
std::vector<uint8_t>& GradientBackground()
{
    static std::vector<uint8_t> background = []
    {
        ClsSurface gradient;
        if (!gradient.Create(width, height)) std::abort();
        gradient.FillGradient(0, 0, -1, height, 255, 255, 255, 0, 160, 200, 255);
        // A single gradient frame, kept as bytes so that both the surface and cairo's pixels can
        // be reset to it by one memcpy.
        return std::vector<uint8_t>(gradient.pixels, gradient.pixels + gradient.size);
    }();
    return background;
}

void PrepareBackground(benchmark::State& state, uint8_t* frame)
{
    // With a flat background, nothing is restored; the rectangle is drawn over whatever the
    // previous iteration left.
    if (state.range(3) == 0) return;
    // Pausing keeps the restore out of the timing. The 8 MB copy would otherwise swamp the 100x40
    // button.
    state.PauseTiming();
    std::memcpy(frame, GradientBackground().data(), GradientBackground().size());
    state.ResumeTiming();
}

void RoundedRectArgs(benchmark::internal::Benchmark* benchmark)
{
    // Each entry gives width, height, opacity and background. The six cases cover the button and
    // the full frame opaque and at 230 over flat grey, then both at 230 over the gradient.
    benchmark->Args({100, 40, 255, 0})
        ->Args({100, 40, 230, 0})
        ->Args({width, height, 255, 0})
        ->Args({width, height, 230, 0})
        ->Args({100, 40, 230, 1})
        ->Args({width, height, 230, 1});
}

void RoundedRectOurs(benchmark::State& state)
{
    Frames& f = Shared();
    const int32_t w = int32_t(state.range(0)), h = int32_t(state.range(1));
    // Resets the shared frame to flat grey, because earlier benchmarks left the picture or blends
    // in it.
    f.frame.FillRect(0, 0, width, height, 32, 32, 32, 255);
    for (auto _ : state)
    {
        PrepareBackground(state, f.frame.pixels);
        f.frame.FillRoundedRect(0, 0, w, h, 10, 0, 76, 165, 255, int32_t(state.range(2)));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(RoundedRectOurs)->Apply(RoundedRectArgs);

void RoundedRectCairo(benchmark::State& state)
{
    Frames& f = Shared();
    const double w = double(state.range(0)), h = double(state.range(1)), r = 10;
    const double alpha = double(state.range(2)) / 255;
    // Also resets the peer frame to flat grey, for the same reason as on our side.
    std::fill(f.peerFrame.begin(), f.peerFrame.end(), 0xFF202020u);
    // cairo draws straight into peerFrame's memory, which it treats as premultiplied ARGB32.
    cairo_surface_t* surface = cairo_image_surface_create_for_data(
        reinterpret_cast<unsigned char*>(f.peerFrame.data()), CAIRO_FORMAT_ARGB32, width, height, width * 4);
    cairo_t* cr = cairo_create(surface);
    // The source colour stays set on the context across every fill, so it is set once. The opacity
    // 230 gives an alpha of about 0.902.
    cairo_set_source_rgba(cr, 76 / 255.0, 165 / 255.0, 1.0, alpha);
    for (auto _ : state)
    {
        PrepareBackground(state, reinterpret_cast<uint8_t*>(f.peerFrame.data()));
        // The background memcpy changed the pixels behind cairo's back. Marking the surface dirty
        // makes cairo drop anything it cached before it draws.
        cairo_surface_mark_dirty(surface);
        cairo_new_path(cr);
        // Four quarter arcs with centres inset by r, taken clockwise from the top-right corner.
        // Each arc's start joins the last one's end with a straight edge, tracing the rectangle
        // from (0, 0) to (w, h).
        cairo_arc(cr, w - r, r, r, -M_PI / 2, 0);
        cairo_arc(cr, w - r, h - r, r, 0, M_PI / 2);
        cairo_arc(cr, r, h - r, r, M_PI / 2, M_PI);
        cairo_arc(cr, r, r, r, M_PI, 3 * M_PI / 2);
        cairo_close_path(cr);
        cairo_fill(cr);
        // The flush makes sure the fill is in peerFrame before the iteration ends.
        cairo_surface_flush(surface);
        benchmark::ClobberMemory();
    }
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}
BENCHMARK(RoundedRectCairo)->Apply(RoundedRectArgs);

// A 4000x3000 photograph prepared for a full-screen background.
constexpr int32_t photoWidth = 4000;
constexpr int32_t photoHeight = 3000;

std::vector<uint32_t>& Photo()
{
    static std::vector<uint32_t> photo = []
    {
        std::vector<uint32_t> pixels(size_t(photoWidth) * photoHeight);
        // 12,000,000 pixels, about 48 MB. Each pixel is fully opaque, and its other 24 bits vary
        // with the index so the filter cannot take a flat-colour shortcut.
        for (size_t at = 0; at < pixels.size(); ++at)
            pixels[at] = 0xFF000000u | uint32_t(at * 2654435761u >> 8);
        return pixels;
    }();
    return photo;
}

void ResampleBoxFilterOurs(benchmark::State& state)
{
    Frames& f = Shared();
    const std::vector<uint32_t>& photo = Photo();
    for (auto _ : state)
    {
        // The shrink is 4000 to 1920 across (about 2.08x) and 3000 to 1080 down (about 2.78x). A
        // refusal marks the run as an error instead of timing nothing.
        if (!ResampleImage(reinterpret_cast<const uint8_t*>(photo.data()), photoWidth, photoHeight,
                           f.frame.pixels, width, height))
            state.SkipWithError("resampling refused");
        benchmark::ClobberMemory();
    }
}
BENCHMARK(ResampleBoxFilterOurs)->Unit(benchmark::kMillisecond);

// Area averaging in pixman: each source pixel a box, each frame pixel's
// footprint a box, 16 phases across a pixel.
void ResampleBoxFilterPixman(benchmark::State& state)
{
    Frames& f = Shared();
    std::vector<uint32_t>& photo = Photo();
    pixman_image_t* source =
        pixman_image_create_bits(PIXMAN_a8r8g8b8, photoWidth, photoHeight, photo.data(), photoWidth * 4);
    // pixman's transform maps frame coordinates into the photograph, so the scale is source over
    // destination, in 16.16 fixed point.
    const pixman_fixed_t scaleX = pixman_double_to_fixed(double(photoWidth) / width);
    const pixman_fixed_t scaleY = pixman_double_to_fixed(double(photoHeight) / height);
    pixman_transform_t transform;
    pixman_transform_init_scale(&transform, scaleX, scaleY);
    pixman_image_set_transform(source, &transform);
    int count = 0;
    // Box reconstruction and box sampling in both directions give area averaging. The final 4 and
    // 4 are subsample bits, so 2^4 = 16 phases per axis. count receives the number of fixed-point
    // values returned.
    pixman_fixed_t* parameters = pixman_filter_create_separable_convolution(
        &count, scaleX, scaleY, PIXMAN_KERNEL_BOX, PIXMAN_KERNEL_BOX, PIXMAN_KERNEL_BOX, PIXMAN_KERNEL_BOX, 4, 4);
    pixman_image_set_filter(source, PIXMAN_FILTER_SEPARABLE_CONVOLUTION, parameters, count);
    // pixman_image_set_filter keeps its own copy of the parameters, so the array can be freed
    // before the loop.
    std::free(parameters);
    for (auto _ : state)
    {
        // The output goes to the a8r8g8b8 view, the photograph's own layout, so no channel swap is
        // timed.
        pixman_image_composite32(PIXMAN_OP_SRC, source, nullptr, f.peerNativeFrameImage, 0, 0, 0, 0, 0, 0,
                                 width, height);
        benchmark::ClobberMemory();
    }
    pixman_image_unref(source);
}
BENCHMARK(ResampleBoxFilterPixman)->Unit(benchmark::kMillisecond);
} // namespace
