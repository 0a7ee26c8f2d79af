#pragma once

#include "foundation/String.h"
#include "TestViews.h"
#include "graphics/Font.h"

#include <cstdint>

namespace
{
// A label exactly width pixels wide in font, if the font has one: a run of
// 'l' ended by one other letter.
inline ClsString LabelOfWidth(const ClsFont& font, int32_t width)
{
    for (uint32_t last = 'a'; last <= 'z'; ++last)
    {
        ClsString label;
        label.AppendCodePoint(last);
        while (font.GetTextWidth(label) < width)
        {
            ClsString longer;
            longer.AppendCodePoint('l');
            longer.Append(label);
            label = longer;
        }
        if (font.GetTextWidth(label) == width) return label;
    }
    return {};
}

// A view in the rows' background colour, under a control drawn alone, so
// that the control's own dark background shows.
inline ClsPointer<ProbeView> RowBackdrop(int32_t width, int32_t height)
{
    auto backdrop = MakeProbe("backdrop", nullptr, 0, 0, width, height);
    backdrop->red = 34;
    backdrop->green = 37;
    backdrop->blue = 41;
    return backdrop;
}
} // namespace
