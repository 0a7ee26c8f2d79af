// Glyph drawing: the face's caches feed the coverage blends. A face draws on
// the thread that owns it; the gamma tables are built once, on first use, by
// whichever thread gets there first (a function-local static).

#include "graphics/FontFace.h"
#include "graphics/GammaMix.h"
#include "graphics/Surface.h"
#include "graphics/SurfacePixels.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace
{
constexpr float gamma = 1.6f;
constexpr float inverseGamma = 0.625f;

// The largest mixed power: 255^1.6 * 255 / 256, below 7200.
constexpr int32_t mixedPowerLimit = 7200;

// powf(S, 0.625) rises by less than 1 across any S from n to n + 1 (n >= 1),
// so its truncation there is whole[n] or whole[n] + 1; it is the latter from
// the float threshold[whole[n] + 1] on. Both tables come from powf itself.
struct ClsGammaTables
{
    ClsGammaTables()
    {
        for (int32_t i = 0; i < 256; ++i)
            power[i] = powf(static_cast<float>(i), gamma);
        for (int32_t n = 0; n < mixedPowerLimit; ++n)
            whole[n] = static_cast<uint8_t>(static_cast<int32_t>(powf(static_cast<float>(n), inverseGamma)));
        for (int32_t r = 1; r < 257; ++r)
            threshold[r] = SmallestReaching(r);
        threshold[0] = 0;
    }

    // The smallest non-negative float S with trunc(powf(S, 0.625)) >= r:
    // non-negative floats order as their bit patterns.
    static float SmallestReaching(int32_t r)
    {
        uint32_t low = 0;
        uint32_t high = std::bit_cast<uint32_t>(static_cast<float>(mixedPowerLimit) * 4);
        while (low < high)
        {
            const uint32_t middle = low + (high - low) / 2;
            if (powf(std::bit_cast<float>(middle), inverseGamma) >= static_cast<float>(r))
                high = middle;
            else
                low = middle + 1;
        }
        return std::bit_cast<float>(low);
    }

    float power[256];
    uint8_t whole[mixedPowerLimit];
    float threshold[257];
};

const ClsGammaTables& GammaTables()
{
    static const ClsGammaTables tables;
    return tables;
}

uint8_t GammaMix(const ClsGammaTables& tables, uint32_t dst, uint32_t src, uint32_t w)
{
    const float mixed =
        (tables.power[dst] * static_cast<float>(255 - w) + tables.power[src] * static_cast<float>(w)) / 256;
    const uint32_t base = tables.whole[static_cast<int32_t>(mixed)];
    return static_cast<uint8_t>(base + (mixed >= tables.threshold[base + 1]));
}

// One row's run of coverage: fully covered pixels take the colour, partly
// covered ones go to mix(pixel, w). Glyphs are mostly empty or solid, so
// eight coverage bytes are looked at together first.
template <typename Mix>
void BlendRow(const uint8_t* coverage, uint8_t* pixels, int64_t count, uint32_t opacity, uint32_t source, Mix& mix)
{
    const auto blendOne = [&](int64_t k) {
        const uint32_t w = (opacity * coverage[k]) >> 8;
        if (w == 255)
            StorePixel(pixels + k * 4, source);
        else if (w != 0)
            mix(pixels + k * 4, w);
    };
    int64_t k = 0;
    for (; k + 8 <= count; k += 8)
    {
        uint64_t block;
        memcpy(&block, coverage + k, 8);
        if (block == 0) continue;
        if (block == ~uint64_t(0) && opacity == 256)
        {
            for (int64_t i = k; i < k + 8; ++i)
                StorePixel(pixels + i * 4, source);
            continue;
        }
        for (int64_t i = k; i < k + 8; ++i)
            blendOne(i);
    }
    for (; k < count; ++k)
        blendOne(k);
}

// Places the bitmap, clips it to the surface and blends it row by row. The
// opacity is alpha + 1, so that w = (opacity * coverage) >> 8 is the coverage
// itself at alpha 255.
template <typename Mix>
void BlendCoverage(const ClsGlyphBitmap& bitmap, ClsSurface& surface, int32_t x, int32_t y, int32_t leftOffset,
                   int32_t topOffset, const uint8_t* colour, uint8_t alpha, Mix&& mix)
{
    if (!bitmap.bytes || alpha == 0 || !surface.HasPixels()) return;
    const int64_t scale = surface.scale;
    const int64_t originX = leftOffset + x * scale;
    const int64_t originY = topOffset + y * scale;
    const int64_t fromColumn = std::max<int64_t>(0, surface.left * scale - originX);
    const int64_t toColumn = std::min<int64_t>(bitmap.width, surface.right * scale - originX);
    const int64_t fromRow = std::max<int64_t>(0, surface.top * scale - originY);
    const int64_t toRow = std::min<int64_t>(bitmap.rows, surface.bottom * scale - originY);
    const uint32_t source = OpaqueWord(colour[0], colour[1], colour[2]);
    for (int64_t j = fromRow; j < toRow && fromColumn < toColumn; ++j)
    {
        // Rows are pitch bytes apart; the bytes past the width are not coverage.
        BlendRow(bitmap.bytes + j * bitmap.pitch + fromColumn, surface.DevicePixel(originX + fromColumn, originY + j),
                 toColumn - fromColumn, alpha + 1u, source, mix);
    }
}
} // namespace

uint8_t GammaMixByte(uint32_t dst, uint32_t src, uint32_t w)
{
    return GammaMix(GammaTables(), dst, src, w);
}

void ClsFontFace::BlendGlyph(const ClsGlyphBitmap& bitmap, ClsSurface& surface, int32_t x, int32_t y,
                             int32_t leftOffset, int32_t topOffset, const uint8_t* colour, uint8_t alpha)
{
    // Red and blue share one multiply: with weights adding up to 255 each
    // 16-bit lane stays below 65536, so no lane carries into the next.
    const uint32_t sourceRedBlue = OpaqueWord(colour[0], 0, colour[2]) & 0xFF00FFu;
    const uint32_t sourceGreen = uint32_t(colour[1]) << 8;
    BlendCoverage(bitmap, surface, x, y, leftOffset, topOffset, colour, alpha, [&](uint8_t* pixel, uint32_t w) {
        const uint32_t destination = LoadPixel(pixel);
        const uint32_t keep = 255 - w;
        const uint32_t redBlue = (((destination & 0xFF00FFu) * keep + sourceRedBlue * w) >> 8) & 0xFF00FFu;
        const uint32_t green = (((destination & 0xFF00u) * keep + sourceGreen * w) >> 8) & 0xFF00u;
        StorePixel(pixel, 0xFF000000u | redBlue | green);
    });
}

void ClsFontFace::BlendGlyphSmall(const ClsGlyphBitmap& bitmap, ClsSurface& surface, int32_t x, int32_t y,
                                  int32_t leftOffset, int32_t topOffset, const uint8_t* colour, uint8_t alpha)
{
    const ClsGammaTables& tables = GammaTables();
    BlendCoverage(bitmap, surface, x, y, leftOffset, topOffset, colour, alpha, [&](uint8_t* pixel, uint32_t w) {
        for (int channel = 0; channel < 3; ++channel)
            pixel[channel] = GammaMix(tables, pixel[channel], colour[channel], w);
        pixel[3] = 255;
    });
}

void ClsFontFace::DrawText(ClsSurface& surface, const ClsString& text, float x, float y, const uint8_t* colour,
                           uint8_t alpha, bool shadow, int32_t tightening, float& width, float& height)
{
    if (alpha == 0 || !ftFace) return;
    uint64_t index = 0;
    for (uint32_t codePoint = text.NextCodePoint(index); codePoint != 0; codePoint = text.NextCodePoint(index))
    {
        float advance = 0;
        float topValue = 0;
        DrawGlyph(surface, codePoint, x, y, colour, alpha, shadow, advance, topValue);
        width += advance - tightening;
        height = std::max(height, topValue);
        x += advance - tightening;
    }
}

void ClsFontFace::DrawGlyph(ClsSurface& surface, uint32_t codePoint, float x, float y, const uint8_t* colour,
                            uint8_t alpha, bool shadow, float& advance, float& topValue)
{
    if (alpha == 0 || !ftFace || surface.scale <= 0) return;
    const float baseline = y + static_cast<float>(pixelSize) / surface.scale;
    ClsGlyphRecord* glyph = GetGlyph(codePoint, surface.scale);
    if (shadow && glyph->bitmap.rows > 0)
    {
        if (!glyph->shadow.bytes) MakeShadowBitmap(*glyph, blurRadius);
        BlendGlyph(glyph->shadow, surface, static_cast<int32_t>(x + shadowOffset - blurRadius),
                   static_cast<int32_t>(baseline + shadowOffset - blurRadius), glyph->bitmapLeft, -glyph->bitmapTop,
                   shadowColour, static_cast<uint8_t>((alpha * shadowAlpha) >> 8));
    }
    // Below 32 pixels strokes are a pixel or two wide; the gamma mix keeps them from looking thin.
    const auto blend = pixelSize >= 32 ? BlendGlyph : BlendGlyphSmall;
    blend(glyph->bitmap, surface, static_cast<int32_t>(x), static_cast<int32_t>(baseline), glyph->bitmapLeft,
          -glyph->bitmapTop, colour, alpha);
    advance = glyph->advance;
    topValue = glyph->topValue;
}
