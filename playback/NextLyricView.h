#pragma once

#include "foundation/String.h"
#include "graphics/Colour.h"
#include "graphics/Font.h"
#include "toolkit/View.h"

#include <cstdint>

// One short text in the bold font of the theme, without chords: the next
// line (one line, right-aligned) or the credits (wrapped, bottom-aligned).
// Core thread only.
class ClsNextLyricView : public ClsView
{
public:
    ClsNextLyricView();

    // May be called again to change the size; false when the face did not open.
    [[nodiscard]] bool SetUp(bool newSingleLine, int32_t newSize);
    void SetText(const ClsString& newText);
    bool Draw(ClsViewDraw* node) override;

    const ClsFontText& Text() const { return text; }
    int32_t Size() const { return size; }

private:
    ClsFont font;
    int32_t size = 0;
    ClsFontText text;
    bool singleLine = false;
    ClsColour colour;
};

// The lyrics view's transient child, marked once it fades out for good.
class ClsNextLyricViewEx : public ClsNextLyricView
{
public:
    bool removing = false;
};
