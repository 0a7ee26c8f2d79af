// The 1920x1080 lyric frame as the display's render thread draws it from a
// display list, beside the same scene drawn with cairo and beside memcpy of
// the frame as the limit: a full frame (gradient, picture, rounded panels, two
// centred 72 px lines with shadow and their chords), a cross-fade frame (the
// old and the new lines at half opacity, repainting only the lyric band) and a
// 25 fps video frame (the frame copied whole, the lines over it). cairo draws
// the shadow as a second unblurred copy of the text, which is less work than
// the blurred shadow of the list. The list fades a band by laying each of its
// items at the band's opacity; cairo fades it both ways: each item at half
// opacity (the list's own rule), and as a group drawn opaque and laid once at
// half opacity (the way cairo is meant to fade a layer).
#include "platform/UiFolder.h"
#include "graphics/Draw.h"
#include "graphics/Font.h"
#include "graphics/FontDraw.h"
#include "graphics/FontFace.h"
#include "graphics/PictureDraw.h"
#include "graphics/ShapeDraw.h"

#include <benchmark/benchmark.h>
#include <cairo-ft.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstring>
#include <memory>
#include <mutex>
#include <numbers>
#include <string>
#include <vector>

namespace
{
constexpr double pi = std::numbers::pi;
// Every frame in this file is 1920 x 1080 at four bytes a pixel, so one frame is 8,294,400 bytes
// for both renderers and for the memcpy limit.
constexpr int32_t width = 1920;
constexpr int32_t height = 1080;
constexpr int32_t lyricSize = 72;
constexpr int32_t chordSize = 36;
// The lyric band: two lines of chords and words.
constexpr int32_t bandTop = 620;
// The band covers rows 620 up to 940, which is the clip the cross-fade benchmarks repaint on both
// sides.
constexpr int32_t bandHeight = 320;
// The picture is centred across the width, since (1920 - 960) / 2 = 480, and it ends at row 600,
// just above the band's top at 620.
constexpr int32_t pictureX = 480;
constexpr int32_t pictureY = 60;
constexpr int32_t pictureWidth = 960;
constexpr int32_t pictureHeight = 540;

// A chord is drawn over its line, at the width of the words before it measured in the lyric font.
struct Chord
{
    const char* name;
    // The words before it on its line.
    const char* before;
};

struct LyricLine
{
    const char* text;
    std::vector<Chord> chords;
};

// Each chord's text before it is a prefix of its line, so the first chord, with an empty prefix,
// sits at the very start of the line.
const LyricLine lines[2] = {
    {"Amazing grace how sweet the sound", {{"G", ""}, {"C", "Amazing grace how "}, {"G", "Amazing grace how sweet the "}}},
    {"That saved a wretch like me", {{"G", ""}, {"Em", "That saved a "}, {"D", "That saved a wretch like "}}},
};

// Both renderers load this one font file, so they lay out the same glyphs and widths.
std::string Inter()
{
    return FindUiFolder(ExecutablePath()) + "inter-regular.ttf";
}

// Pixels of a photograph-like picture, the same for both sides.
void PaintPicture(uint8_t* pixels, int64_t stride)
{
    // The pattern depends only on x and y, so both sides get the same bytes. The uint8_t casts
    // wrap the values: at x 959 and y 539 the first channel is 239 + 67 = 306, kept as 50.
    for (int32_t y = 0; y < pictureHeight; ++y)
        for (int32_t x = 0; x < pictureWidth; ++x)
        {
            // The stride is int64_t, so the row offset is computed in 64 bits. The fourth byte is
            // set opaque, and cairo's RGB24 format ignores it.
            uint8_t* pixel = pixels + y * stride + x * 4;
            pixel[0] = uint8_t(x / 4 + y / 8);
            pixel[1] = uint8_t(120 + (x ^ y) % 64);
            pixel[2] = uint8_t(y / 3);
            pixel[3] = 255;
        }
}

ClsColour Rgb(int32_t red, int32_t green, int32_t blue)
{
    ClsColour colour;
    colour.FromRgb(red, green, blue);
    return colour;
}

// This is a list node whose first value is the opacity that Band passes as alpha, and whose other
// values are its position and size; items added to it with AddDraw are drawn inside it.
std::unique_ptr<ClsViewDraw> Container(double alpha, double x, double y, double w, double h)
{
    return std::make_unique<ClsViewDraw>(ClsAnimatedValue(alpha), ClsAnimatedValue(x), ClsAnimatedValue(y),
                                         ClsAnimatedValue(w), ClsAnimatedValue(h));
}

// Everything the lists are built from, made once.
struct Scene
{
    // The constructor aborts on any missing font or failed surface, so no benchmark ever times a
    // half-built scene.
    Scene()
    {
        lyricFont.Acquire(ClsString::FromText(Inter().c_str()), lyricSize);
        chordFont.Acquire(ClsString::FromText(Inter().c_str()), chordSize);
        if (!lyricFont.Face()->IsLoaded() || !chordFont.Face()->IsLoaded()) std::abort();
        ClsSurface loaded;
        if (!loaded.Create(pictureWidth, pictureHeight)) std::abort();
        PaintPicture(loaded.pixels, loaded.stride);
        // The painted surface is moved into a shared pointer, which each picture item built by
        // Backdrop keeps.
        picture = ClsPointer<const ClsSurface>::FromObject(new ClsSurface(std::move(loaded)));
        // This gradient's colours, 90,40,20 at the top and 20,50,90 at the bottom, are the same as
        // the ramp the cairo scene paints into its video surface.
        if (!video->frame.Create(width, height)) std::abort();
        video->frame.FillGradient(0, 0, width, height, 90, 40, 20, 20, 50, 90, 255);
    }

    // The lines with their chords and the panel behind them, at alpha.
    std::unique_ptr<ClsViewDraw> Band(double alpha) const
    {
        // Items inside the band are placed from the band's top: the panel sits at 0 and the first
        // line at 10, where cairo adds bandTop to the same numbers.
        auto band = Container(alpha, 0, bandTop, width, bandHeight);
        // The panel runs from x 110 to 1810 over the band's full height, black at alpha 96 with a
        // 24 px radius, as in cairo's Band.
        band->AddDraw(new ClsRoundedRectDraw(ClsAnimatedValue(110), ClsAnimatedValue(0), ClsAnimatedValue(1810),
                                             ClsAnimatedValue(bandHeight), Rgb(0, 0, 0), ClsAnimatedValue(96), 24));
        // The first line's chords are drawn at 10 and its words at 10 + 44 = 54. The second line
        // is 150 lower, at 160 and 204.
        int32_t y = 10;
        for (const LyricLine& line : lines)
        {
            const ClsString text = ClsString::FromText(line.text);
            // Integer division centres the line; cairo's int() cast truncates the same way.
            const int32_t x = (width - lyricFont.GetTextWidth(text)) / 2;
            // The chord's x is the line's start plus the lyric-font width of the words before it,
            // so the chord lands over the word it precedes.
            for (const Chord& chord : line.chords)
                band->AddDraw(new ClsFontDraw(chordFont, ClsString::FromText(chord.name),
                                              ClsAnimatedValue(x + lyricFont.GetTextWidth(ClsString::FromText(chord.before))),
                                              y, Rgb(255, 210, 90), ClsAnimatedValue(255), 2, 0));
            band->AddDraw(new ClsFontDraw(lyricFont, text, ClsAnimatedValue(x), y + 44, Rgb(250, 250, 250),
                                          ClsAnimatedValue(255), 3, 0));
            y += 150;
        }
        return band;
    }

    std::unique_ptr<ClsViewDraw> Backdrop() const
    {
        auto list = Container(1, 0, 0, width, height);
        auto* gradient = new ClsGradientFillDraw;
        gradient->right = -1;
        // The gradient spans the full height, like cairo's pattern from 0 to height.
        gradient->bottom = height;
        gradient->fromColour = Rgb(20, 40, 90);
        gradient->toColour = Rgb(80, 20, 60);
        list->AddDraw(gradient);
        list->AddDraw(new ClsSurfaceDraw(picture, pictureX, pictureY, true));
        // This 600 x 70 bar lies from row 980 to 1050, below the band's bottom at 940, so the
        // cross-fade clip leaves it out.
        list->AddDraw(new ClsRoundedRectDraw(ClsAnimatedValue(40), ClsAnimatedValue(980), ClsAnimatedValue(640),
                                             ClsAnimatedValue(1050), Rgb(77, 166, 255), ClsAnimatedValue(200), 20));
        return list;
    }

    std::unique_ptr<ClsViewDraw> FullFrame() const
    {
        auto list = Backdrop();
        // release() gives ownership of the band to the list, as AddDraw is handed raw new items
        // everywhere else.
        list->AddDraw(Band(1).release());
        return list;
    }

    // The old and new lines are the same text here, so both halves cost alike. Each band is laid
    // at 0.5 opacity.
    std::unique_ptr<ClsViewDraw> CrossFade() const
    {
        auto list = Backdrop();
        list->AddDraw(Band(0.5).release());
        list->AddDraw(Band(0.5).release());
        return list;
    }

    // There is no backdrop here: the video item covers the whole frame before the band is drawn
    // over it.
    std::unique_ptr<ClsViewDraw> VideoFrame() const
    {
        auto list = Container(1, 0, 0, width, height);
        auto* item = new ClsVideoDraw;
        item->frames = video;
        list->AddDraw(item);
        list->AddDraw(Band(1).release());
        return list;
    }

    ClsFont lyricFont;
    ClsFont chordFont;
    ClsPointer<const ClsSurface> picture;
    // Shown always returns the one still surface. The mutex is handed out so a reader can hold it
    // while it reads that surface.
    struct StillFrames : ClsVideoFrames
    {
        std::mutex& ShownMutex() override { return mutex; }
        const ClsSurface& Shown() const override { return frame; }
        std::mutex mutex;
        ClsSurface frame;
    };
    // This is a shared pointer, so every video item that VideoFrame builds refers to this one
    // frame source.
    ClsPointer<StillFrames> video = ClsPointer<StillFrames>::FromObject(new StillFrames);
};

// The scene is a function-local static, built on the first call, so loading the fonts and painting
// the surfaces stay out of every timed loop.
Scene& Shared()
{
    static Scene scene;
    return scene;
}

// The target surface is made once, outside the loop. Each pass renders at overall opacity 255
// through the clip, and discards the dirty rectangle and next-frame time it gets back.
void RenderList(benchmark::State& state, ClsViewDraw& list, const ClsRect& clip)
{
    ClsSurface frame;
    if (!frame.Create(width, height)) std::abort();
    for (auto _ : state)
    {
        ClsRect dirty;
        int32_t nextFrameMs = 0;
        list.Render(frame, 255, clip, dirty, nextFrameMs);
        benchmark::DoNotOptimize(frame.pixels);
    }
}

void FullFrameOurs(benchmark::State& state)
{
    auto list = Shared().FullFrame();
    RenderList(state, *list, {0, 0, width, height});
}
BENCHMARK(FullFrameOurs)->Unit(benchmark::kMillisecond);

void CrossFadeOurs(benchmark::State& state)
{
    auto list = Shared().CrossFade();
    // This clip is given as left, top, right and bottom, {0, 620, 1920, 940}, where cairo's
    // cairo_rectangle takes a width and height.
    RenderList(state, *list, {0, bandTop, width, bandTop + bandHeight});
}
BENCHMARK(CrossFadeOurs)->Unit(benchmark::kMillisecond);

void VideoFrameOurs(benchmark::State& state)
{
    auto list = Shared().VideoFrame();
    RenderList(state, *list, {0, 0, width, height});
}
BENCHMARK(VideoFrameOurs)->Unit(benchmark::kMillisecond);

// The same scene on a cairo image surface.
struct CairoScene
{
    CairoScene()
    {
        // The cairo font face wraps ftFace, so the destructor releases fontFace before
        // FT_Done_Face and the FreeType library.
        if (FT_Init_FreeType(&library) || FT_New_Face(library, Inter().c_str(), 0, &ftFace)) std::abort();
        fontFace = cairo_ft_font_face_create_for_ft_face(ftFace, 0);
        frame = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
        picture = cairo_image_surface_create(CAIRO_FORMAT_RGB24, pictureWidth, pictureHeight);
        PaintPicture(cairo_image_surface_get_data(picture), cairo_image_surface_get_stride(picture));
        // Pixels were written straight into the surface's memory, so cairo has to be told they
        // changed before it reads them.
        cairo_surface_mark_dirty(picture);
        video = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
        cairo = cairo_create(frame);
        cairo_t* videoCairo = cairo_create(video);
        // The video surface is filled once here; each video frame only copies it.
        cairo_pattern_t* ramp = cairo_pattern_create_linear(0, 0, 0, height);
        cairo_pattern_add_color_stop_rgb(ramp, 0, 90 / 255.0, 40 / 255.0, 20 / 255.0);
        cairo_pattern_add_color_stop_rgb(ramp, 1, 20 / 255.0, 50 / 255.0, 90 / 255.0);
        cairo_set_source(videoCairo, ramp);
        cairo_paint(videoCairo);
        cairo_pattern_destroy(ramp);
        cairo_destroy(videoCairo);
        gradient = cairo_pattern_create_linear(0, 0, 0, height);
        cairo_pattern_add_color_stop_rgb(gradient, 0, 20 / 255.0, 40 / 255.0, 90 / 255.0);
        cairo_pattern_add_color_stop_rgb(gradient, 1, 80 / 255.0, 20 / 255.0, 60 / 255.0);
    }
    ~CairoScene()
    {
        cairo_pattern_destroy(gradient);
        cairo_destroy(cairo);
        cairo_surface_destroy(video);
        cairo_surface_destroy(picture);
        cairo_surface_destroy(frame);
        cairo_font_face_destroy(fontFace);
        FT_Done_Face(ftFace);
        FT_Done_FreeType(library);
    }

    // Four quarter arcs are traced clockwise from the top-right corner, and the shape is filled at
    // once with the current source. Callers therefore set the colour before calling.
    void RoundedRect(double left, double top, double right, double bottom, double radius)
    {
        cairo_new_sub_path(cairo);
        cairo_arc(cairo, right - radius, top + radius, radius, -pi / 2, 0);
        cairo_arc(cairo, right - radius, bottom - radius, radius, 0, pi / 2);
        cairo_arc(cairo, left + radius, bottom - radius, radius, pi / 2, pi);
        cairo_arc(cairo, left + radius, top + radius, radius, pi, 3 * pi / 2);
        cairo_close_path(cairo);
        cairo_fill(cairo);
    }

    // The shadow is drawn first, at 164/255 of alpha, offset down and right; the text goes over it
    // at the same point minus the offset.
    void Text(const char* text, double size, double x, double baseline, double red, double green, double blue,
              double alpha, double shadowOffset)
    {
        cairo_set_font_size(cairo, size);
        cairo_set_source_rgba(cairo, 0, 0, 0, 164.0 / 255 * alpha);
        cairo_move_to(cairo, x + shadowOffset, baseline + shadowOffset);
        cairo_show_text(cairo, text);
        cairo_set_source_rgba(cairo, red, green, blue, alpha);
        cairo_move_to(cairo, x, baseline);
        cairo_show_text(cairo, text);
    }

    // The advance, not the ink width, is returned. The call also sets the font size as a side
    // effect, which Text sets again before it draws.
    double TextWidth(const char* text, double size)
    {
        cairo_set_font_size(cairo, size);
        cairo_text_extents_t extents;
        cairo_text_extents(cairo, text, &extents);
        return extents.x_advance;
    }

    void Band(double alpha)
    {
        cairo_set_source_rgba(cairo, 0, 0, 0, 96 / 255.0 * alpha);
        RoundedRect(110, bandTop, 1810, bandTop + bandHeight, 24);
        // cairo_show_text places a baseline, so the size is added to each top. The first chord's
        // baseline is 630 + 36 = 666, and its line's is 630 + 44 + 72 = 746.
        double y = bandTop + 10;
        for (const LyricLine& line : lines)
        {
            const double x = int((width - TextWidth(line.text, lyricSize)) / 2);
            for (const Chord& chord : line.chords)
                Text(chord.name, chordSize, x + TextWidth(chord.before, lyricSize), y + chordSize, 1, 210 / 255.0,
                     90 / 255.0, alpha, 2);
            Text(line.text, lyricSize, x, y + 44 + lyricSize, 250 / 255.0, 250 / 255.0, 250 / 255.0, alpha, 3);
            y += 150;
        }
    }

    // The band drawn opaque aside and laid over the frame at alpha.
    void BandAsGroup(double alpha)
    {
        // The band is drawn opaque into an intermediate surface, then composited once at alpha.
        // Any clip set by the caller still applies to that paint.
        cairo_push_group(cairo);
        Band(1);
        cairo_pop_group_to_source(cairo);
        cairo_paint_with_alpha(cairo, alpha);
    }

    // The gradient and picture paint the whole surface, but under the cross-fade clip only the
    // band's rows change.
    void Backdrop()
    {
        cairo_set_source(cairo, gradient);
        cairo_paint(cairo);
        cairo_set_source_surface(cairo, picture, pictureX, pictureY);
        cairo_paint(cairo);
        cairo_set_source_rgba(cairo, 77 / 255.0, 166 / 255.0, 1, 200 / 255.0);
        RoundedRect(40, 980, 640, 1050, 20);
    }

    FT_Library library = nullptr;
    FT_Face ftFace = nullptr;
    cairo_font_face_t* fontFace = nullptr;
    cairo_surface_t* frame = nullptr;
    cairo_surface_t* picture = nullptr;
    cairo_surface_t* video = nullptr;
    cairo_pattern_t* gradient = nullptr;
    cairo_t* cairo = nullptr;
};

void FullFrameCairo(benchmark::State& state)
{
    CairoScene scene;
    // The font face is set once; Text and TextWidth change only the size.
    cairo_set_font_face(scene.cairo, scene.fontFace);
    for (auto _ : state)
    {
        scene.Backdrop();
        scene.Band(1);
        cairo_surface_flush(scene.frame);
        benchmark::DoNotOptimize(cairo_image_surface_get_data(scene.frame));
    }
}
BENCHMARK(FullFrameCairo)->Unit(benchmark::kMillisecond);

// The cross-fade's frames repaint the lyric band only.
template <typename DrawBands> void CrossFadeCairo(benchmark::State& state, DrawBands&& drawBands)
{
    CairoScene scene;
    cairo_set_font_face(scene.cairo, scene.fontFace);
    // The clip is never reset, so it holds for every iteration. It is 0, 620, 1920 wide and 320
    // high.
    cairo_rectangle(scene.cairo, 0, bandTop, width, bandHeight);
    cairo_clip(scene.cairo);
    for (auto _ : state)
    {
        scene.Backdrop();
        drawBands(scene);
        // The surface is flushed so that cairo has finished writing the frame's pixels before the
        // loop moves on.
        cairo_surface_flush(scene.frame);
        benchmark::DoNotOptimize(cairo_image_surface_get_data(scene.frame));
    }
}

void CrossFadeCairoEachItemAtHalf(benchmark::State& state)
{
    CrossFadeCairo(state,
                   [](CairoScene& scene)
                   {
                       scene.Band(0.5);
                       scene.Band(0.5);
                   });
}
BENCHMARK(CrossFadeCairoEachItemAtHalf)->Unit(benchmark::kMillisecond);

void CrossFadeCairoGroupsAtHalf(benchmark::State& state)
{
    CrossFadeCairo(state,
                   [](CairoScene& scene)
                   {
                       scene.BandAsGroup(0.5);
                       scene.BandAsGroup(0.5);
                   });
}
BENCHMARK(CrossFadeCairoGroupsAtHalf)->Unit(benchmark::kMillisecond);

void VideoFrameCairo(benchmark::State& state)
{
    CairoScene scene;
    cairo_set_font_face(scene.cairo, scene.fontFace);
    for (auto _ : state)
    {
        cairo_set_source_surface(scene.cairo, scene.video, 0, 0);
        cairo_paint(scene.cairo);
        scene.Band(1);
        cairo_surface_flush(scene.frame);
        benchmark::DoNotOptimize(cairo_image_surface_get_data(scene.frame));
    }
}
BENCHMARK(VideoFrameCairo)->Unit(benchmark::kMillisecond);

// Copying the finished frame once is the least any frame can cost.
void FrameMemcpy(benchmark::State& state)
{
    // Both vectors hold 1920 x 1080 x 4 = 8,294,400 bytes. Marking the destination keeps the copy
    // from being removed.
    std::vector<uint8_t> from(size_t(width) * height * 4, 1);
    std::vector<uint8_t> to(from.size());
    for (auto _ : state)
    {
        std::memcpy(to.data(), from.data(), from.size());
        benchmark::DoNotOptimize(to.data());
    }
}
BENCHMARK(FrameMemcpy)->Unit(benchmark::kMillisecond);

} // namespace
