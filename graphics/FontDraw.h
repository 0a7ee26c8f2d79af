#pragma once

#include "foundation/List.h"
#include "foundation/String.h"
#include "graphics/Draw.h"
#include "graphics/FontFace.h"

class ClsFont;

// The base of the text items. A list carries only the font's file and logical
// size; the render thread opens its own face at the device size on the first
// render and keeps the pointer, since the thread's faces outlive every list
// it renders. Text items are therefore rendered by one thread only.
class ClsFontDrawCache : public ClsDraw
{
public:
    ClsFontDrawCache() = default;
    explicit ClsFontDrawCache(const ClsFont& font);

    ClsString fontFile;
    // Logical pixels.
    int32_t pixelSize = 0;
    // Not owned; null until the first render.
    ClsFontFace* face = nullptr;

protected:
    ClsFontFace& FaceFor(const ClsSurface& surface);
};

// One line of text.
class ClsFontDraw : public ClsFontDrawCache
{
public:
    // Shadowed when shadowOffset is not 0.
    ClsFontDraw(const ClsFont& font, ClsString newText, ClsAnimatedValue newX, int32_t newY, ClsColour newColour,
                ClsAnimatedValue newOpacity, int32_t newShadowOffset, int32_t newTightening);
    void Render(ClsSurface& surface, uint8_t alpha, const ClsRect& clip, ClsRect& dirty,
                int32_t& nextFrameMs) override;

    ClsString text;
    ClsAnimatedValue x;
    int32_t y = 0;
    ClsColour colour;
    // 0..255.
    ClsAnimatedValue opacity;
    bool shadow = false;
    int32_t shadowOffset = 0;
    ClsColour shadowColour;
    // Pixels taken from every advance.
    int32_t tightening = 0;
};

// One glyph, such as an icon of the icon font.
class ClsFont2Draw : public ClsFontDrawCache
{
public:
    void Render(ClsSurface& surface, uint8_t alpha, const ClsRect& clip, ClsRect& dirty,
                int32_t& nextFrameMs) override;

    int32_t codePoint = 0;
    int32_t x = 0;
    int32_t y = 0;
    ClsColour colour;
    // 0..255.
    ClsAnimatedValue opacity;
    bool shadow = false;
    int32_t shadowOffset = 0;
};

// Text wrapped to a width, each line aligned left (align < 0), centred (0) or
// right (> 0). The text is wrapped once, at the first render, in the device
// pixels of that render's surface.
class ClsFontWrappedDraw : public ClsFontDrawCache
{
public:
    ClsFontWrappedDraw(const ClsFont& font, ClsString newText, int32_t newX, int32_t newY, ClsColour newColour,
                       ClsAnimatedValue newOpacity, int32_t newWidth, int32_t newAlign);
    void Render(ClsSurface& surface, uint8_t alpha, const ClsRect& clip, ClsRect& dirty,
                int32_t& nextFrameMs) override;

    ClsString text;
    ClsList<ClsWrappedLine> lines;
    bool wrapped = false;
    int32_t x = 0;
    int32_t y = 0;
    ClsColour colour;
    // 0..255.
    ClsAnimatedValue opacity;
    bool shadow = false;
    int32_t shadowOffset = 0;
    int32_t width = 0;
    int32_t align = 0;

private:
    int32_t LineX(const ClsWrappedLine& line, int32_t scale) const;
};
