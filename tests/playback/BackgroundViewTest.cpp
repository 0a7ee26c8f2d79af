/*
 * Checks the background view by listing what it draws as text lines and by the shared loader
 * count. Views that ask for one name share one loader, which goes away with the last view using
 * it. Each loader keeps one scaled picture per size. A video plays only while a view is shown. Any
 * name containing "webm" counts as a video.
 */
#include "BackgroundTestSupport.h"
#include "LyricTestSupport.h"
#include "playback/BackgroundView.h"
#include "graphics/PictureDraw.h"
#include "graphics/ShapeDraw.h"
#include "support/ViewHarness.h"
#include "toolkit/Theme.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

namespace
{

using ViewPointer = ClsPointer<ClsBackgroundView>;

ViewPointer NewView()
{
    return ViewPointer::FromObject(new ClsBackgroundView());
}

// Each channel is printed as its byte value, for example "200/40/10".
std::string ColourText(const ClsColour& colour)
{
    std::ostringstream out;
    out << int(ValueByte(colour.red)) << '/' << int(ValueByte(colour.green)) << '/' << int(ValueByte(colour.blue));
    return out.str();
}

// The view's own items, one line each.
std::string Items(ClsBackgroundView& view)
{
    ClsViewDraw node(ClsAnimatedValue(1), ClsAnimatedValue(0), ClsAnimatedValue(0), ClsAnimatedValue(0),
                     ClsAnimatedValue(0));
    view.Draw(&node);
    std::ostringstream out;
    for (const auto* entry = node.draws.head; entry; entry = entry->next)
    {
        const ClsDraw* item = entry->value.get();
        if (const auto* rect = dynamic_cast<const ClsRectDraw*>(item))
            out << "rect " << RoundedValue(rect->right) << 'x' << rect->bottom << ' ' << ColourText(rect->colour)
                << " alpha " << RoundedValue(rect->opacity) << '\n';
        else if (const auto* gradient = dynamic_cast<const ClsGradientFillDraw*>(item))
            out << "gradient " << gradient->right << 'x' << gradient->bottom << ' '
                << ColourText(gradient->fromColour) << " to " << ColourText(gradient->toColour) << " alpha "
                << gradient->opacity << '\n';
        else if (const auto* picture = dynamic_cast<const ClsSurfaceDraw*>(item))
            out << "picture " << picture->picture->right << 'x' << picture->picture->bottom << " at "
                << picture->x << ',' << picture->y << (picture->opaque ? " opaque" : "") << '\n';
        else if (const auto* video = dynamic_cast<const ClsVideoDraw*>(item))
            out << "video every " << video->frameDelay << " ms\n";
        else if (const auto* text = dynamic_cast<const ClsFontDraw*>(item))
            out << "text \"" << text->text.CStr() << "\" at " << RoundedValue(text->x) << ',' << text->y << ' '
                << ColourText(text->colour) << (text->shadow ? " shadow" : "") << '\n';
        else
            out << "other\n";
    }
    return out.str();
}

struct BackgroundScene
{
    // The scale is passed to the harness; at 2, pictures and frames are made in twice as many
    // device pixels.
    explicit BackgroundScene(int32_t scale = 1) : harness(320, 180, scale) {}

    // Shown, at the given size, under the harness's root.
    ViewPointer ShownView(int32_t width = 320, int32_t height = 180)
    {
        ViewPointer view = NewView();
        view->SetSize(width, height, 0, 0, 0);
        harness.root->AddChild(view);
        view->SetShown(true);
        return view;
    }

    // Fonts must be in place for the colour-and-text case to measure and draw its label.
    UiFontFolderScope fonts;
    ClsContentFolderScope content;
    ViewHarness harness;
};

const uint8_t dawn[3] = {200, 40, 10};
const uint8_t dusk[3] = {10, 20, 90};

// Below full brightness a black overlay is added over the mode's items, for example alpha 191 at
// 0.25 and 127 at 0.5. At zero brightness only the black rect is left. A missing picture draws
// plain black, and a video without a rate is drawn every 40 ms.
TEST(BackgroundViewTest, EachModeDrawsItsItemsUnderTheBrightnessOverlay)
{
    BackgroundScene scene;
    WriteRampPng(scene.content.Visual("sunrise.png"), 64, 36);
    WriteVideo(scene.content.Visual("rate0.webm"), VideoFixture());
    struct Case
    {
        const char* name;
        void (*set)(ClsBackgroundView& view);
        double brightness;
        const char* items;
    };
    const Case cases[] = {
        {"none", [](ClsBackgroundView&) {}, 1, ""},
        {"gradient", [](ClsBackgroundView& view) { view.SetGradient(dawn, dusk); }, 1,
         "gradient 320x180 200/40/10 to 10/20/90 alpha 255\n"},
        {"gradient at a quarter", [](ClsBackgroundView& view) { view.SetGradient(dawn, dusk); }, 0.25,
         "gradient 320x180 200/40/10 to 10/20/90 alpha 255\nrect 320x180 0/0/0 alpha 191\n"},
        {"gradient at half", [](ClsBackgroundView& view) { view.SetGradient(dawn, dusk); }, 0.5,
         "gradient 320x180 200/40/10 to 10/20/90 alpha 255\nrect 320x180 0/0/0 alpha 127\n"},
        {"gradient in the dark", [](ClsBackgroundView& view) { view.SetGradient(dawn, dusk); }, 0,
         "rect 320x180 0/0/0 alpha 255\n"},
        {"picture", [](ClsBackgroundView& view) { view.SetMedia(Name("sunrise.png")); }, 1,
         "picture 320x180 at 0,0 opaque\n"},
        {"missing picture", [](ClsBackgroundView& view) { view.SetPicture(Name("absent.png")); }, 1,
         "rect 320x180 0/0/0 alpha 255\n"},
        {"video without a rate", [](ClsBackgroundView& view) { view.SetMedia(Name("rate0.webm")); }, 1,
         "video every 40 ms\n"},
        {"colour and text", [](ClsBackgroundView& view) { view.SetColourAndText(dawn, Name("No background")); },
         1, "rect 320x180 200/40/10 alpha 255\ntext \"No background\" at X,83 255/255/255\n"},
        {"colour without text", [](ClsBackgroundView& view) { view.SetColourAndText(dusk, ClsString()); }, 1,
         "rect 320x180 10/20/90 alpha 255\n"},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        ViewPointer view = scene.ShownView();
        test.set(*view);
        view->SetBrightness(test.brightness);
        std::string expected = test.items;
        // The text's x depends on the font, so "X" is replaced by the centred position. For
        // example, a label 120 wide gives (320 - 120) / 2 = 100.
        if (const size_t x = expected.find(" at X,"); x != std::string::npos)
        {
            ClsFont font;
            font.Acquire(ThemeFontPath(Theme().regularFont), ClsBackgroundView::labelFontSize);
            expected.replace(x + 4, 1, std::to_string((320 - font.GetTextWidth(Name("No background"))) / 2));
        }
        EXPECT_EQ(Items(*view), expected);
        // Each case's view is removed; a count of zero afterwards shows no case left a loader
        // behind.
        scene.harness.root->RemoveChild(view);
    }
    EXPECT_EQ(SharedBackgroundLoaderCount(), 0u);
}

TEST(BackgroundViewTest, ViewsOfOneNameShareTheLoaderAndViewsOfOneSizeThePicture)
{
    // At scale 2, scaled pictures are twice the view's size in device pixels.
    BackgroundScene scene(2);
    WriteRampPng(scene.content.Visual("sunrise.png"), 64, 36);
    ViewPointer big = scene.ShownView(320, 180);
    ViewPointer same = scene.ShownView(320, 180);
    ViewPointer small = scene.ShownView(32, 18);
    big->SetPicture(Name("sunrise.png"));
    // Read once: later views find the file gone and still show the picture.
    std::filesystem::remove(scene.content.Visual("sunrise.png"));
    same->SetPicture(Name("sunrise.png"));
    small->SetMedia(Name("sunrise.png"));

    // One loader serves all three views, whether the name came through SetPicture or SetMedia.
    EXPECT_EQ(SharedBackgroundLoaderCount(), 1u);
    EXPECT_EQ(big->Loader(), small->Loader());
    EXPECT_EQ(big->Picture()->right, 320);
    EXPECT_EQ(big->Picture()->scale, 2);
    EXPECT_EQ(small->Picture()->right, 32);
    EXPECT_EQ(big->Picture(), same->Picture()) << "scaled once for both";
    const ClsSurface* shown = big->Picture().Object();
    big->SetSize(320, 180, 0, 0, 0);
    big->Layout(320, 180);
    // Layout at the size the picture was already made for keeps the same surface.
    EXPECT_EQ(big->Picture().Object(), shown) << "a layout at the same size scales nothing";
    big->SetSize(160, 90, 0, 0, 0);
    EXPECT_EQ(big->Picture()->right, 160);

    // Clearing two of the three views leaves the loader alive for the small one, which still draws
    // its picture.
    big->Clear();
    same->Clear();
    EXPECT_EQ(SharedBackgroundLoaderCount(), 1u);
    EXPECT_EQ(Items(*small), "picture 32x18 at 0,0 opaque\n");
    small.Release();
    // The small view was added last, so removing the root's last child drops the last holder of
    // the loader.
    scene.harness.root->RemoveChild(scene.harness.root->children.tail->value);
    EXPECT_EQ(SharedBackgroundLoaderCount(), 0u) << "the last view to go deletes the loader";
}

// The first view draws black while the file is absent. The second view's request finds the file
// and loads it into the shared loader, which redraws the first view as well.
TEST(BackgroundViewTest, APictureThatFailedIsLoadedAgainWhenAskedForAgain)
{
    BackgroundScene scene;
    ViewPointer first = scene.ShownView();
    first->SetPicture(Name("later.png"));
    EXPECT_EQ(Items(*first), "rect 320x180 0/0/0 alpha 255\n");

    WriteRampPng(scene.content.Visual("later.png"), 64, 36);
    ViewPointer second = scene.ShownView(160, 90);
    second->SetPicture(Name("later.png"));
    EXPECT_EQ(SharedBackgroundLoaderCount(), 1u);
    EXPECT_EQ(Items(*first), "picture 320x180 at 0,0 opaque\n") << "the waiting view is told too";
    EXPECT_EQ(Items(*second), "picture 160x90 at 0,0 opaque\n");
}

TEST(BackgroundViewTest, AVideoDecodesOnlyWhileAViewShowsIt)
{
    BackgroundScene scene;
    WriteVideo(scene.content.Visual("clip.webm"), SteppedClip());
    // This view is never added to the root, so it starts hidden and its renderer is not attached.
    ViewPointer hidden = NewView();
    hidden->SetSize(320, 180, 0, 0, 0);
    hidden->SetMedia(Name("clip.webm"));
    ClsVideoDecoder& decoder = hidden->Loader()->Decoder();
    EXPECT_TRUE(decoder.IsOpen());
    EXPECT_FALSE(decoder.IsPlaying());
    EXPECT_FALSE(hidden->Renderer().IsAttached());

    hidden->SetShown(true);
    EXPECT_TRUE(decoder.IsPlaying());
    hidden->SetShown(false);
    EXPECT_FALSE(decoder.IsPlaying());
    hidden->SetShown(true);
    EXPECT_TRUE(decoder.IsPlaying());
    // Switching to a picture leaves one loader in use, and releasing the only view brings the
    // count to zero.
    hidden->SetPicture(Name("sunrise.png"));
    EXPECT_EQ(SharedBackgroundLoaderCount(), 1u);
    hidden.Release();
    EXPECT_EQ(SharedBackgroundLoaderCount(), 0u);
}

TEST(BackgroundViewTest, ANameContainingWebmIsAVideo)
{
    BackgroundScene scene;
    ViewPointer view = scene.ShownView();
    // The name holds "webm" even though it ends in ".jpg", so it is taken as a video.
    view->SetMedia(Name("clip.webm.jpg"));
    EXPECT_EQ(view->Mode(), ClsBackgroundView::modeVideo);
    view->SetMedia(Name("clip.jpg"));
    EXPECT_EQ(view->Mode(), ClsBackgroundView::modePicture);
}

TEST(BackgroundViewTest, OneVideoPlaysInTwoViewsOfDifferentSizes)
{
    BackgroundScene scene(2);
    WriteVideo(scene.content.Visual("clip.webm"), SteppedClip());
    ViewPointer wide = scene.ShownView(64, 32);
    ViewPointer narrow = scene.ShownView(16, 8);
    wide->SetMedia(Name("clip.webm"));
    narrow->SetMedia(Name("clip.webm"));
    ASSERT_EQ(wide->Loader(), narrow->Loader());
    ClsVideoDecoder& decoder = wide->Loader()->Decoder();
    // There are six steps over a four-frame clip, so the front frame number wraps to 0 after step
    // 3. Both views see the same frame at their own device size.
    for (int step = 0; step < 6; ++step)
    {
        StepFrame(decoder);
        for (const ViewPointer* view : {&wide, &narrow})
        {
            const ClsVideoRenderer& renderer = (*view)->Renderer();
            EXPECT_EQ(FrontNumber(renderer), step % 4);
            ReadFront(renderer, [&](const ClsSurface& frame) {
                EXPECT_EQ(frame.right, (*view)->FinalWidth() * 2);
                EXPECT_EQ(frame.bottom, (*view)->FinalHeight() * 2);
            });
        }
    }
}

} // namespace
