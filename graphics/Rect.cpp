#include "graphics/Rect.h"

#include <algorithm>

void ClsRect::Union(const ClsRect& other)
{
    if (other.IsEmpty()) return;
    if (IsEmpty())
    {
        *this = other;
        return;
    }
    left = std::min(left, other.left);
    top = std::min(top, other.top);
    right = std::max(right, other.right);
    bottom = std::max(bottom, other.bottom);
}

void ClsRect::Intersect(const ClsRect& other)
{
    // Rectangles that only share an edge still "overlap" here and leave an
    // empty rectangle on that edge rather than {0, 0, 0, 0}.
    if (left <= other.right && right >= other.left && top <= other.bottom && bottom >= other.top)
        *this = {std::max(left, other.left), std::max(top, other.top), std::min(right, other.right),
                 std::min(bottom, other.bottom)};
    else
        *this = {};
}
