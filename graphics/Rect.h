#pragma once

#include <cstdint>

// Integer rectangle, right and bottom exclusive. Display lists report and clip
// the areas they repaint with it; a fresh report is the empty {0, 0, 0, 0}.
struct ClsRect
{
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;

    bool IsEmpty() const { return left == right || top == bottom; }
    // The smallest rectangle holding both; an empty side takes no part.
    void Union(const ClsRect& other);
    // The common part; all 0 when the two do not touch.
    void Intersect(const ClsRect& other);

    bool operator==(const ClsRect&) const = default;
};
