#include "graphics/Surface.h"
#include "graphics/SurfacePixels.h"

#include <algorithm>
#include <array>

namespace
{
// The dither generator state = state * 75 + 74 (mod 65536), started at 12345,
// comes back to 12345 after exactly 8192 steps. Its states are therefore one
// fixed table, and a row compares a run of entries at a time.
constexpr uint32_t ditherPeriod = 8192;
// A pixel's entry follows from its place in the gradient, counted across rows
// of this many pixels, never from where a call started painting: a repaint of
// part of a gradient (a dirty rectangle, a narrowed child surface) must give
// the very pixels of the whole one, or a band over it flickers by one level
// at every frame of a fade. The pitch is odd so that rows go through all 8192
// entries before they repeat.
constexpr int64_t ditherRowPitch = 1931;

const std::array<uint16_t, ditherPeriod>& DitherStates()
{
    static const std::array<uint16_t, ditherPeriod> states = []
    {
        std::array<uint16_t, ditherPeriod> table{};
        uint32_t state = 12345;
        for (uint16_t& entry : table)
        {
            state = (state * 75 + 74) & 0xFFFF;
            entry = uint16_t(state);
        }
        return table;
    }();
    return states;
}

// One channel's value on one device row: the lower byte, the byte a dither
// bit moves it to, and the threshold below which the state sets that bit.
struct ChannelLevel
{
    uint32_t low;
    uint32_t high;
    int32_t threshold;
};

ChannelLevel Level(float v)
{
    const float whole = float(int32_t(v));
    // A channel at 255 never moves up: the dither bit must not wrap it to 0.
    return {uint32_t(whole), std::min<uint32_t>(uint32_t(int32_t(v + 1)), 255),
            int32_t(uint16_t((v - whole) * 65535))};
}

// An opaque row: every channel takes its own bit.
void OpaqueRow(uint8_t* at, int64_t count, const ChannelLevel (&levels)[3], uint32_t& pixel)
{
    const std::array<uint16_t, ditherPeriod>& states = DitherStates();
    const uint32_t low = 0xFF000000u | levels[2].low << 16 | levels[1].low << 8 | levels[0].low;
    const uint32_t stepRed = levels[0].high - levels[0].low;
    const uint32_t stepGreen = (levels[1].high - levels[1].low) << 8;
    const uint32_t stepBlue = (levels[2].high - levels[2].low) << 16;
    while (count > 0)
    {
        const uint32_t run = uint32_t(std::min<int64_t>(count, ditherPeriod - pixel));
        const uint16_t* state = states.data() + pixel;
        for (uint32_t k = 0; k < run; ++k, at += 4)
            StorePixel(at, low + (state[k] < levels[0].threshold ? stepRed : 0) +
                               (state[k] < levels[1].threshold ? stepGreen : 0) +
                               (state[k] < levels[2].threshold ? stepBlue : 0));
        count -= run;
        pixel = (pixel + run) % ditherPeriod;
    }
}

// A translucent row: the red channel's bit moves all three channels alike.
void BlendedRow(uint8_t* at, int64_t count, const ChannelLevel (&levels)[3], uint32_t alpha, uint32_t& pixel)
{
    const std::array<uint16_t, ditherPeriod>& states = DitherStates();
    const uint32_t low = OpaqueWord(uint8_t(levels[0].low), uint8_t(levels[1].low), uint8_t(levels[2].low));
    const uint32_t high =
        OpaqueWord(uint8_t(levels[0].high), uint8_t(levels[1].high), uint8_t(levels[2].high));
    while (count > 0)
    {
        const uint32_t run = uint32_t(std::min<int64_t>(count, ditherPeriod - pixel));
        const uint16_t* state = states.data() + pixel;
        for (uint32_t k = 0; k < run; ++k, at += 4)
            StorePixel(at, BlendWord(LoadPixel(at), state[k] < levels[0].threshold ? high : low, alpha));
        count -= run;
        pixel = (pixel + run) % ditherPeriod;
    }
}
} // namespace

void ClsSurface::FillGradient(int32_t fillLeft, int32_t fillTop, int32_t fillRight, int32_t fillBottom,
                              uint8_t fromRed, uint8_t fromGreen, uint8_t fromBlue, uint8_t toRed,
                              uint8_t toGreen, uint8_t toBlue, int32_t alpha)
{
    const uint32_t opacity = ClampOpacity(alpha);
    if (opacity == 0) return;
    const int64_t s = scale;
    const int64_t x0 = s * std::max(fillLeft, left);
    const int64_t x1 = s * (fillRight == -1 ? right : std::min(right, fillRight));
    const int64_t y0 = s * std::max(fillTop, top);
    const int64_t y1 = s * std::min(fillBottom, bottom);
    if (x0 >= x1 || y0 >= y1) return;
    // The ramp runs between the gradient's own edges, not the clipped ones,
    // so a partly covered gradient matches the whole one.
    const float span = float((int64_t(fillBottom) - fillTop) * s);
    const float from[3] = {float(fromRed), float(fromGreen), float(fromBlue)};
    const float to[3] = {float(toRed), float(toGreen), float(toBlue)};
    for (int64_t row = y0; row < y1; ++row)
    {
        uint32_t pixel =
            uint32_t(((row - int64_t(fillTop) * s) * ditherRowPitch + x0 - int64_t(fillLeft) * s) % ditherPeriod);
        const float toWeight = float(row - int64_t(fillTop) * s) / span;
        const float fromWeight = float(int64_t(fillBottom) * s - row) / span;
        ChannelLevel levels[3];
        for (int c = 0; c < 3; ++c)
            levels[c] = Level(to[c] * toWeight + from[c] * fromWeight);
        if (opacity == 255)
            OpaqueRow(DevicePixel(x0, row), x1 - x0, levels, pixel);
        else
            BlendedRow(DevicePixel(x0, row), x1 - x0, levels, opacity, pixel);
    }
}
