/*
 * Text draw items for the render thread: each takes the font's file and logical size when it is
 * built, opens the thread's face on its first render and then draws through that face. Every
 * Render advances the item's animated values, asks for another frame while any of them moves, and
 * draws. It adds the drawn area to dirty only while animating, so an item that is standing still
 * never marks itself dirty. The face's shadow fields are shared by every item drawn with that
 * face, so shadowed items set the offset before each draw.
 */
#include "graphics/FontDraw.h"

#include "graphics/Font.h"

#include <algorithm>

namespace
{

// Channel bytes in the red, green, blue order that DrawText and DrawGlyph read.
struct ColourBytes
{
    explicit ColourBytes(const ClsColour& colour)
        : bytes{ValueByte(colour.red), ValueByte(colour.green), ValueByte(colour.blue)}
    {
    }
    uint8_t bytes[3];
};

// drawnWidth can be negative when the tightening outweighs the advances, so the corners are
// normalised before they join dirty.
void AddDirty(ClsRect& dirty, int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    dirty.Union(Normalised({left, top, right, bottom}));
}

} // namespace

ClsFontDrawCache::ClsFontDrawCache(const ClsFont& font) : fontFile(font.FileName()), pixelSize(font.PixelSize())
{
}

ClsFontFace& ClsFontDrawCache::FaceFor(const ClsSurface& surface)
{
    // The face is opened at device size and then kept: 16 logical pixels at scale 2 open a
    // 32-pixel face, and later renders reuse it whatever their surface's scale.
    if (face == nullptr) face = GetThreadFontFace(fontFile, pixelSize * surface.scale);
    return *face;
}

ClsFontDraw::ClsFontDraw(const ClsFont& font, ClsString newText, ClsAnimatedValue newX, int32_t newY,
                         ClsColour newColour, ClsAnimatedValue newOpacity, int32_t newShadowOffset,
                         int32_t newTightening)
    : ClsFontDrawCache(font), text(std::move(newText)), x(std::move(newX)), y(newY), colour(std::move(newColour)),
      opacity(std::move(newOpacity)), shadow(newShadowOffset != 0), shadowOffset(newShadowOffset),
      tightening(newTightening)
{
}

void ClsFontDraw::Render(ClsSurface& surface, uint8_t alpha, const ClsRect&, ClsRect& dirty, int32_t& nextFrameMs)
{
    ClsFontFace& drawFace = FaceFor(surface);
    // The shadow colour advances, and counts as animating, even when the item has no shadow.
    bool animating = AdvanceColour(shadowColour);
    if (shadow)
    {
        drawFace.shadowOffset = shadowOffset;
        const ColourBytes shade(shadowColour);
        std::copy_n(shade.bytes, 3, drawFace.shadowColour);
    }
    animating |= x.Update();
    animating |= AdvanceColour(colour);
    animating |= opacity.Update();
    RequestFrameWhile(animating, nextFrameMs);
    float drawnWidth = 0;
    float drawnHeight = 0;
    drawFace.DrawText(surface, text, static_cast<float>(x.value), static_cast<float>(y), ColourBytes(colour).bytes,
                      CombineOpacity(alpha, ValueByte(opacity)), shadow, tightening, drawnWidth, drawnHeight);
    if (animating)
        AddDirty(dirty, static_cast<int32_t>(x.value), y, static_cast<int32_t>(x.value + drawnWidth),
                 y + static_cast<int32_t>(drawnHeight));
}

void ClsFont2Draw::Render(ClsSurface& surface, uint8_t alpha, const ClsRect&, ClsRect& dirty, int32_t& nextFrameMs)
{
    ClsFontFace& drawFace = FaceFor(surface);
    // Only the offset is set here; the shadow takes whatever colour the face's shadowColour last
    // held.
    if (shadow) drawFace.shadowOffset = shadowOffset;
    bool animating = AdvanceColour(colour);
    animating |= opacity.Update();
    RequestFrameWhile(animating, nextFrameMs);
    float advance = 0;
    float topValue = 0;
    drawFace.DrawGlyph(surface, static_cast<uint32_t>(codePoint), static_cast<float>(x), static_cast<float>(y),
                       ColourBytes(colour).bytes, CombineOpacity(alpha, ValueByte(opacity)), shadow, advance,
                       topValue);
    if (animating)
        AddDirty(dirty, x, y, x + static_cast<int32_t>(advance), y + static_cast<int32_t>(topValue));
}

ClsFontWrappedDraw::ClsFontWrappedDraw(const ClsFont& font, ClsString newText, int32_t newX, int32_t newY,
                                       ClsColour newColour, ClsAnimatedValue newOpacity, int32_t newWidth,
                                       int32_t newAlign)
    : ClsFontDrawCache(font), text(std::move(newText)), x(newX), y(newY), colour(std::move(newColour)),
      opacity(std::move(newOpacity)), width(newWidth), align(newAlign)
{
}

int32_t ClsFontWrappedDraw::LineX(const ClsWrappedLine& line, int32_t scale) const
{
    const int32_t lineWidth = static_cast<int32_t>(line.width / static_cast<float>(scale));
    // line.width is in device pixels, because the text was wrapped to width * scale. With x 10,
    // width 200 and a 240-pixel line at scale 2, left gives 10, right gives 90 and centred gives
    // 50.
    if (align < 0) return x;
    if (align > 0) return x + width - lineWidth;
    return x + (width - lineWidth) / 2;
}

void ClsFontWrappedDraw::Render(ClsSurface& surface, uint8_t alpha, const ClsRect&, ClsRect& dirty,
                                int32_t& nextFrameMs)
{
    ClsFontFace& drawFace = FaceFor(surface);
    // The text is wrapped once; later renders keep these lines even on a surface of another scale.
    if (!wrapped)
    {
        drawFace.WrapLines(text, width * surface.scale, lines);
        wrapped = true;
    }
    if (shadow) drawFace.shadowOffset = shadowOffset;
    bool animating = AdvanceColour(colour);
    animating |= opacity.Update();
    RequestFrameWhile(animating, nextFrameMs);
    const ColourBytes bytes(colour);
    const uint8_t lineAlpha = CombineOpacity(alpha, ValueByte(opacity));
    // The device line height is truncated, then divided by the scale: a 32-pixel face at scale 2
    // gives 38.4, then 38, then 19.
    const int32_t lineHeight = static_cast<int32_t>(static_cast<float>(drawFace.PixelSize()) * 1.2f) / surface.scale;
    int32_t lineY = y;
    for (auto* node = lines.head; node; node = node->next)
    {
        float drawnWidth = 0;
        float drawnHeight = 0;
        drawFace.DrawText(surface, node->value.line, static_cast<float>(LineX(node->value, surface.scale)),
                          static_cast<float>(lineY), bytes.bytes, lineAlpha, shadow, 0, drawnWidth, drawnHeight);
        lineY += lineHeight;
    }
    // The dirty area spans the full width, from y to just below the last line.
    if (animating) AddDirty(dirty, x, y, x + width, lineY);
}
