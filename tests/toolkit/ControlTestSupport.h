#pragma once

#include "foundation/String.h"
#include "shell/Font.h"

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
} // namespace
