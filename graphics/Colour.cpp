/*
 * Keeps a colour's hue, saturation and value in step with three animated 0..255 channels. FromRgb
 * replaces the channels and derives the HSV fields from their targets. ApplyHsv turns the HSV
 * fields back into channel targets, set at once or eased. Darken and ShiftValue copy a colour,
 * change its value and apply it at once.
 */
#include "graphics/Colour.h"

#include <algorithm>
#include <cmath>

void ClsColour::FromRgb(int32_t r, int32_t g, int32_t b)
{
    // Only the low 8 bits are kept, so 300 becomes 44, and a fresh value drops any queued move.
    red = ClsAnimatedValue(uint8_t(r));
    green = ClsAnimatedValue(uint8_t(g));
    blue = ClsAnimatedValue(uint8_t(b));
    UpdateHsvFromRgb();
    defined = 1;
}

void ClsColour::FromRgbBytes(const uint8_t* rgb)
{
    FromRgb(rgb[0], rgb[1], rgb[2]);
}

bool ClsColour::NotEquals(const ClsColour& other) const
{
    return red.NotEquals(other.red) || green.NotEquals(other.green) || blue.NotEquals(other.blue);
}

namespace
{
double ChannelByte(float v)
{
    // Truncates towards zero, so 0.5 gives 127, then keeps the low 8 bits.
    return uint8_t(int32_t(v * 255));
}

void SetChannel(ClsAnimatedValue& channel, double target, int32_t durationMs)
{
    if (durationMs == 0)
    {
        channel = ClsAnimatedValue(target);
        return;
    }
    channel.AnimateTo(target, durationMs, ClsAnimatedValue::easeExponentialOut, 1.2);
}
} // namespace

void ClsColour::ApplyHsv(int32_t durationMs)
{
    const float c = value * saturation;
    const float x = c * (1 - std::fabs(std::fmod(hue / 60, 2.0f) - 1));
    const float m = value - c;
    // These defaults serve hue from 300 up to 360, and any hue at or above 360 or below 0.
    float r = c, g = 0, b = x;
    if (hue >= 0 && hue < 60)
        r = c, g = x, b = 0;
    else if (hue >= 60 && hue < 120)
        r = x, g = c, b = 0;
    else if (hue >= 120 && hue < 180)
        r = 0, g = c, b = x;
    else if (hue >= 180 && hue < 240)
        r = 0, g = x, b = c;
    else if (hue >= 240 && hue < 300)
        r = x, g = 0, b = c;
    SetChannel(red, ChannelByte(m + r), durationMs);
    SetChannel(green, ChannelByte(m + g), durationMs);
    SetChannel(blue, ChannelByte(m + b), durationMs);
    defined = 1;
}

void ClsColour::UpdateHsvFromRgb()
{
    const float r = float(uint8_t(int32_t(red.Target()))) / 255;
    const float g = float(uint8_t(int32_t(green.Target()))) / 255;
    const float b = float(uint8_t(int32_t(blue.Target()))) / 255;
    value = std::max({r, g, b});
    const float delta = value - std::min({r, g, b});
    if (delta < 0.00001f || value == 0)
    {
        saturation = 0;
        return;
    }
    saturation = delta / value;
    // r = 1, g = 0.5 and b = 0 give delta 1 and hue 30; r = 1, g = 0 and b = 0.5 give -30, which
    // is wrapped to 330 below.
    if (r == value)
        hue = 60 * ((g - b) / delta);
    else if (g == value)
        hue = 60 * ((b - r) / delta + 2);
    else
        hue = 60 * ((r - g) / delta + 4);
    if (hue < 0) hue += 360;
}

void ClsColour::Darken(const ClsColour& source, ClsColour& out, float amount)
{
    out = source;
    out.value = std::max(0.0f, source.value - amount);
    out.ApplyHsv(0);
}

void ClsColour::ShiftValue(const ClsColour& source, ClsColour& out, float amount)
{
    out = source;
    out.value =
        source.value >= 0.5f ? std::max(0.0f, source.value - amount) : std::min(1.0f, source.value + amount);
    out.ApplyHsv(0);
}
