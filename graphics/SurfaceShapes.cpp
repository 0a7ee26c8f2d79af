#include "graphics/Surface.h"
#include "graphics/SurfacePixels.h"

// The library's rasteriser leaves a vertex unset on the path's stop command,
// which it never reads; the warning is about its header, not this file.
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include <agg_conv_stroke.h>
#include <agg_ellipse.h>
#include <agg_pixfmt_rgba.h>
#include <agg_rasterizer_scanline_aa.h>
#include <agg_renderer_base.h>
#include <agg_renderer_scanline.h>
#include <agg_rendering_buffer.h>
#include <agg_rounded_rect.h>
#include <agg_scanline_p.h>

namespace
{
using PlainBlender = agg::blender_rgba_plain<agg::rgba8, agg::order_rgba>;

// The library's plain (not premultiplied) blender premultiplies each pixel by
// its alpha, blends and divides again. Over an opaque pixel, as in every frame
// buffer, both steps are identities and its ordinary blender gives the same
// bytes without a division per pixel; translucent pixels keep the plain one.
struct OpaqueAwareBlender : PlainBlender
{
    static AGG_INLINE void blend_pix(value_type* p, value_type cr, value_type cg, value_type cb,
                                     value_type alpha, agg::cover_type cover)
    {
        blend_pix(p, cr, cg, cb, color_type::mult_cover(alpha, cover));
    }

    static AGG_INLINE void blend_pix(value_type* p, value_type cr, value_type cg, value_type cb,
                                     value_type alpha)
    {
        if (p[order_type::A] == color_type::base_mask)
            agg::blender_rgba<agg::rgba8, agg::order_rgba>::blend_pix(p, cr, cg, cb, alpha);
        else
            PlainBlender::blend_pix(p, cr, cg, cb, alpha);
    }
};
using BasePixelFormat = agg::pixfmt_alpha_blend_rgba<OpaqueAwareBlender, agg::rendering_buffer>;

// Runs of one cover, the inside of every shape: an opaque colour fills the
// run a row at a time; a translucent one blends each pixel with the
// library's blender, remembering the last results in a small table keyed by
// the pixel, so that a shape over a flat or a dithered background (a handful
// of distinct pixels per row) blends each distinct pixel once.
class PixelFormat : public BasePixelFormat
{
public:
    using BasePixelFormat::BasePixelFormat;

    void blend_hline(int x, int y, unsigned length, const color_type& c, agg::int8u cover)
    {
        uint8_t* at = pix_ptr(x, y);
        if (c.a == color_type::base_mask && cover == agg::cover_mask)
        {
            FillPixels(at, length, OpaqueWord(c.r, c.g, c.b));
            return;
        }
        uint32_t pixels[16];
        uint32_t results[16];
        uint32_t filled = 0;
        for (unsigned k = 0; k < length; ++k, at += 4)
        {
            const uint32_t pixel = LoadPixel(at);
            const uint32_t slot = (pixel * 0x9E3779B1u) >> 28;
            if ((filled >> slot & 1) != 0 && pixels[slot] == pixel)
            {
                StorePixel(at, results[slot]);
                continue;
            }
            OpaqueAwareBlender::blend_pix(at, c.r, c.g, c.b, c.a, cover);
            pixels[slot] = pixel;
            results[slot] = LoadPixel(at);
            filled |= 1u << slot;
        }
    }
};

// Rasterises one path in one colour into the surface's drawable rectangle,
// anti-aliased, blending plain (not premultiplied) RGBA pixels.
template <class Path>
void RenderPath(const ClsSurface& surface, Path& path, uint8_t red, uint8_t green, uint8_t blue,
                uint32_t alpha)
{
    const int32_t width = surface.scale * surface.right;
    const int32_t height = surface.scale * surface.bottom;
    if (width <= 0 || height <= 0) return;
    agg::rendering_buffer buffer(surface.pixels, unsigned(width), unsigned(height), int(surface.stride));
    PixelFormat format(buffer);
    agg::renderer_base<PixelFormat> base(format);
    // The library's clip box is inclusive.
    base.clip_box(surface.scale * surface.left, surface.scale * surface.top, width - 1, height - 1);
    agg::rasterizer_scanline_aa<> rasterizer;
    agg::scanline_p8 scanline;
    rasterizer.add_path(path);
    agg::render_scanlines_aa_solid(rasterizer, scanline, base, agg::rgba8(red, green, blue, alpha));
}
} // namespace

void ClsSurface::FillRoundedRect(int32_t fillLeft, int32_t fillTop, int32_t fillRight, int32_t fillBottom,
                                 int32_t radius, int32_t stroke, uint8_t red, uint8_t green, uint8_t blue,
                                 int32_t alpha)
{
    const uint32_t opacity = ClampOpacity(alpha);
    if (opacity == 0 || !HasPixels()) return;
    // The outline is centred on the shape's edge, so the shape shrinks by
    // half the stroke to keep the outline inside the rectangle.
    const double half = stroke > 0 ? double(stroke >> 1) : 0.0;
    agg::rounded_rect shape(double(scale) * fillLeft + half, double(scale) * fillTop + half,
                            double(scale) * fillRight - half, double(scale) * fillBottom - half,
                            double(scale) * radius);
    shape.normalize_radius();
    if (stroke <= 0)
    {
        RenderPath(*this, shape, red, green, blue, opacity);
        return;
    }
    agg::conv_stroke<agg::rounded_rect> outline(shape);
    outline.width(stroke);
    RenderPath(*this, outline, red, green, blue, opacity);
}

void ClsSurface::FillDot(int32_t centreX, int32_t centreY, uint8_t red, uint8_t green, uint8_t blue,
                         int32_t alpha)
{
    const uint32_t opacity = ClampOpacity(alpha);
    if (opacity == 0 || !HasPixels()) return;
    const double radius = double(dotRadius) * scale;
    agg::ellipse disc(double(scale) * centreX, double(scale) * centreY, radius, radius);
    RenderPath(*this, disc, red, green, blue, opacity);
}
