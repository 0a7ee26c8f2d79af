/*
 * Checks ClsRect's in-place Intersect and Union against small tables of left, top, right, bottom
 * rectangles.
 */
#include "graphics/Rect.h"

#include <gtest/gtest.h>

TEST(RectTest, IntersectKeepsTheCommonPartOrEmptiesToZero)
{
    struct Case
    {
        ClsRect a, b, expected;
    };
    // Disjoint rectangles collapse to all zeros, while rectangles that only share the edge x = 10
    // keep a zero-width strip there.
    const Case cases[] = {
        {{0, 0, 100, 100}, {10, 10, 20, 20}, {10, 10, 20, 20}},
        {{0, 0, 10, 10}, {5, -5, 50, 5}, {5, 0, 10, 5}},
        {{0, 0, 10, 10}, {20, 20, 30, 30}, {0, 0, 0, 0}},
        {{0, 0, 10, 10}, {10, 0, 20, 10}, {10, 0, 10, 10}},
    };
    for (const Case& c : cases)
    {
        ClsRect r = c.a;
        r.Intersect(c.b);
        EXPECT_EQ(r, c.expected) << c.b.left << "," << c.b.top;
    }
}

TEST(RectTest, UnionSkipsEmptySides)
{
    struct Case
    {
        ClsRect a, b, expected;
    };
    // A zero-width side such as {5, 5, 5, 9} counts as empty, so the union is just the other one;
    // otherwise each edge takes the outermost, e.g. left -5 and bottom 20.
    const Case cases[] = {
        {{0, 0, 10, 10}, {0, 0, 0, 0}, {0, 0, 10, 10}},
        {{5, 5, 5, 9}, {1, 2, 3, 4}, {1, 2, 3, 4}},
        {{0, 0, 10, 10}, {-5, 4, 3, 20}, {-5, 0, 10, 20}},
    };
    for (const Case& c : cases)
    {
        ClsRect r = c.a;
        r.Union(c.b);
        EXPECT_EQ(r, c.expected);
    }
}
