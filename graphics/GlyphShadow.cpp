/*
 * Makes a glyph's shadow: MakeShadowBitmap pads the coverage by the blur radius on each side, then
 * applies three BoxBlur passes with widths from ShadowBoxWidths. Each pass blurs rows, then
 * columns, with BlurLine, and the two buffers swap roles so that the last pass ends in the one the
 * record keeps.
 */
#include "graphics/GlyphShadow.h"

#include "graphics/FontFace.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace
{
// Blurs count values spaced step apart from in into out.
void BlurLine(const uint8_t* in, uint8_t* out, int32_t count, int64_t step, int32_t radius)
{
    const auto at = [&](int32_t i) -> int32_t { return in[(i < 0 ? 0 : i >= count ? count - 1 : i) * step]; };
    const int32_t span = 2 * radius + 1;
    // Primes the window for i = 0: radius + 1 copies of at(0), one of which the first step
    // removes, stand for the indices below zero.
    int32_t sum = (radius + 1) * at(0);
    for (int32_t i = 0; i < radius; ++i)
        sum += at(i);
    for (int32_t i = 0; i < count; ++i)
    {
        sum += at(i + radius) - at(i - radius - 1);
        // Sums are never negative, so this rounds half away from zero.
        out[i * step] = static_cast<uint8_t>((2 * sum + span) / (2 * span));
    }
}
} // namespace

void ShadowBoxWidths(int32_t sigma, int32_t widths[3])
{
    const double variance12 = 12.0 * sigma * sigma;
    const double ideal = std::sqrt(variance12 / 3 + 1);
    int32_t lower = static_cast<int32_t>(std::floor(ideal));
    if (lower % 2 == 0) --lower;
    // Sigma 2: ideal is sqrt(17) = 4.12, lower 4 becomes 3, m = round(-24 / -16) = 2, so widths
    // {3, 3, 5}; sigma 0 gives {1, 1, 1}, an unchanged copy.
    const double m = std::round((variance12 - 3.0 * lower * lower - 12.0 * lower - 9) / (-4.0 * lower - 4));
    for (int32_t i = 0; i < 3; ++i)
        widths[i] = i < m ? lower : lower + 2;
}

void BoxBlur(uint8_t* source, uint8_t* target, int32_t width, int32_t height, int32_t radius)
{
    memcpy(target, source, static_cast<size_t>(width) * height);
    for (int32_t row = 0; row < height; ++row)
        BlurLine(target + static_cast<int64_t>(row) * width, source + static_cast<int64_t>(row) * width, width, 1,
                 radius);
    for (int32_t column = 0; column < width; ++column)
        BlurLine(source + column, target + column, height, width, radius);
}

void ClsFontFace::MakeShadowBitmap(ClsGlyphRecord& record, int32_t blurRadius)
{
    const ClsGlyphBitmap& glyph = record.bitmap;
    const int32_t margin = blurRadius;
    const int32_t rows = glyph.rows + 2 * margin;
    const int32_t pitch = glyph.pitch + 2 * margin;
    const size_t bytes = static_cast<size_t>(rows) * pitch;
    // calloc zeroes the margins and the bytes past each row's width; shadow is filled by the first
    // BoxBlur's copy.
    auto* work = static_cast<uint8_t*>(calloc(bytes, 1));
    auto* shadow = static_cast<uint8_t*>(malloc(bytes));
    if (!work || !shadow)
    {
        free(work);
        free(shadow);
        return;
    }
    // Only coverage is copied: the bytes past a row's width are not.
    for (int32_t j = 0; j < glyph.rows; ++j)
        memcpy(work + static_cast<size_t>(j + margin) * pitch + margin, glyph.bytes + static_cast<size_t>(j) * glyph.pitch,
               static_cast<size_t>(glyph.width));
    int32_t widths[3];
    ShadowBoxWidths(blurRadius, widths);
    BoxBlur(work, shadow, pitch, rows, (widths[0] - 1) / 2);
    BoxBlur(shadow, work, pitch, rows, (widths[1] - 1) / 2);
    BoxBlur(work, shadow, pitch, rows, (widths[2] - 1) / 2);
    free(work);
    // The record takes ownership of shadow and frees its old one; a failed allocation above leaves
    // it untouched.
    free(record.shadow.bytes);
    record.shadow = {rows, glyph.width + 2 * margin, pitch, glyph.greyCount, glyph.pixelMode, shadow};
}
