#include "SurfaceTestSupport.h"

#include "support/DrawingHarness.h"

// See the surface's shapes source: the warning is about the library's header.
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <agg_ellipse.h>
#include <agg_pixfmt_rgba.h>
#include <agg_rasterizer_scanline_aa.h>
#include <agg_renderer_base.h>
#include <agg_renderer_scanline.h>
#include <agg_rendering_buffer.h>
#include <agg_scanline_u.h>

#include <functional>

namespace
{
const Rgba background = {20, 24, 30, 255};

struct Shape
{
    const char* golden;
    int32_t width, height, scale;
    std::function<void(ClsSurface&)> draw;
};
} // namespace

// The anti-aliased shapes are the library's rasteriser's: a person looked at
// these goldens once, and any change to the edges shows here.
TEST(SurfaceShapesTest, ShapesMatchTheirGoldens)
{
    const Shape shapes[] = {
        {"graphics/rounded-rect-filled", 120, 60, 1,
         [](ClsSurface& s) { s.FillRoundedRect(10, 10, 110, 50, 8, 0, 76, 165, 255, 255); }},
        {"graphics/rounded-rect-stroked-scale2", 60, 30, 2,
         [](ClsSurface& s) { s.FillRoundedRect(5, 5, 55, 25, 6, 3, 255, 255, 255, 200); }},
        {"graphics/rounded-rect-stadium", 140, 40, 1,
         [](ClsSurface& s) { s.FillRoundedRect(10, 5, 130, 35, 50, 0, 240, 200, 40, 255); }},
        {"graphics/rounded-rect-clipped", 60, 40, 1,
         [](ClsSurface& s)
         {
             ClsSurface child = s.Child(0, 0, {10, 8, 50, 30});
             child.FillRoundedRect(0, 0, 45, 40, 12, 0, 200, 60, 60, 255);
         }},
        {"graphics/dots", 40, 20, 2,
         [](ClsSurface& s)
         {
             s.FillDot(8, 10, 255, 255, 255, 255);
             s.FillDot(20, 10, 255, 255, 255, 128);
             s.FillDot(32, 10, 76, 165, 255, 60);
         }},
    };
    for (const Shape& shape : shapes)
    {
        ClsSurface surface = Painted(shape.width, shape.height, shape.scale, background);
        shape.draw(surface);
        EXPECT_TRUE(MatchesGolden(surface, shape.golden));
    }
}

// A radius beyond half the height is cut down to it: the ends are half
// circles (mirror images up to the rasteriser's rounding of the arcs) and the
// straight middle keeps the full height.
TEST(SurfaceShapesTest, OversizedRadiusGivesAStadium)
{
    ClsSurface surface = Painted(140, 40, 1, background);
    surface.FillRoundedRect(10, 5, 130, 35, 50, 0, 240, 200, 40, 255);
    EXPECT_EQ(PixelAt(surface, 11, 20), (Rgba{240, 200, 40, 255}));
    EXPECT_EQ(PixelAt(surface, 70, 5), (Rgba{240, 200, 40, 255}));
    EXPECT_EQ(PixelAt(surface, 70, 34), (Rgba{240, 200, 40, 255}));
    EXPECT_EQ(PixelAt(surface, 12, 7), background);
    EXPECT_EQ(PixelAt(surface, 127, 32), background);
    for (int64_t y = 0; y < 40; ++y)
        for (int64_t x = 0; x < 70; ++x)
            for (int c = 0; c < 3; ++c)
                ASSERT_NEAR(PixelAt(surface, x, y)[c], PixelAt(surface, 139 - x, y)[c], 12) << x << "," << y;
}

TEST(SurfaceShapesTest, NothingIsDrawnWithoutOpacity)
{
    ClsSurface surface = Painted(20, 20, 1, background);
    surface.FillRoundedRect(0, 0, 20, 20, 4, 0, 255, 255, 255, 0);
    surface.FillDot(10, 10, 255, 255, 255, -3);
    for (int64_t y = 0; y < 20; ++y)
        for (int64_t x = 0; x < 20; ++x)
            ASSERT_EQ(PixelAt(surface, x, y), background);
}

namespace
{
// The background, with every third pixel (when speckled) another colour, so
// that runs of equal and of differing pixels both pass under a shape.
ClsSurface Background(Rgba under, bool speckled)
{
    ClsSurface surface = Painted(12, 12, 2, under);
    for (int64_t y = 0; y < 24 && speckled; ++y)
        for (int64_t x = 0; x < 24; ++x)
            if ((x * 7 + y) % 3 == 0)
                SetPixel(surface, x, y,
                         {uint8_t(under[0] ^ 0x55), uint8_t(under[1] + 1), under[2], under[3]});
    return surface;
}
} // namespace

// Opaque pixels and runs of equal pixels take faster ways through the blend;
// every pixel must still get the bytes of the library's own plain-alpha pixel
// format, every coverage and opacity included.
TEST(SurfaceShapesTest, BlendsExactlyAsTheLibrarysPlainPixelFormat)
{
    const Rgba backgrounds[] = {
        {20, 24, 30, 255}, {250, 3, 128, 255}, {20, 24, 30, 100}, {255, 255, 255, 1}, {9, 9, 9, 0}};
    for (const Rgba& under : backgrounds)
        for (const bool speckled : {false, true})
            for (const int32_t alpha : {255, 200, 31})
            {
                ClsSurface surface = Background(under, speckled);
                surface.FillDot(6, 6, 76, 165, 255, alpha);

                ClsSurface reference = Background(under, speckled);
                agg::rendering_buffer buffer(reference.pixels, 24, 24, int(reference.stride));
                agg::pixfmt_rgba32_plain format(buffer);
                agg::renderer_base<agg::pixfmt_rgba32_plain> base(format);
                agg::rasterizer_scanline_aa<> rasterizer;
                agg::scanline_u8 scanline;
                agg::ellipse disc(12, 12, 8, 8);
                rasterizer.add_path(disc);
                agg::render_scanlines_aa_solid(rasterizer, scanline, base, agg::rgba8(76, 165, 255, alpha));

                for (int64_t y = 0; y < 24; ++y)
                    for (int64_t x = 0; x < 24; ++x)
                        ASSERT_EQ(PixelAt(surface, x, y), PixelAt(reference, x, y))
                            << "under alpha " << int(under[3]) << (speckled ? " speckled" : "")
                            << ", opacity " << alpha << " at " << x << "," << y;
            }
}
