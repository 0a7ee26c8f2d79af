/*
 * Checks the background loader without any fetching: which picture endings load, how every
 * listener is told, how a present video is opened, how names become local and server paths, how
 * scaled copies are cached, and how PNG transparency is laid over black. Each case writes its file
 * into its own content folder.
 */
#include "BackgroundTestSupport.h"

#include <gtest/gtest.h>
#include <png.h>

namespace
{

// Endings are matched exactly: ".jpeg" and ".PNG" fail even with readable bytes. A bad body under
// a good ending also fails, as with JPEG bytes named ".png" or a bare PNG signature.
TEST(BackgroundHelperTest, APresentPictureLoadsByItsEndingAndTellsEveryListener)
{
    struct Case
    {
        const char* name;
        void (*write)(const std::string& path);
        bool loads;
    };
    const Case cases[] = {
        {"sunrise.png", [](const std::string& path) { WriteRampPng(path, 6, 4); }, true},
        {"sunrise.jpg", [](const std::string& path) { WriteJpeg(path, 6, 4, 3, RgbRamp(6, 4)); }, true},
        {"sunrise.tiff", [](const std::string& path) { WriteTiff(path, 6, 4, 3, RgbRamp(6, 4)); }, true},
        // Read by no loader, whatever the bytes.
        {"sunrise.jpeg", [](const std::string& path) { WriteJpeg(path, 6, 4, 3, RgbRamp(6, 4)); }, false},
        {"sunrise.PNG", [](const std::string& path) { WriteRampPng(path, 6, 4); }, false},
        // A JPEG under a PNG name: libpng refuses it and nothing is kept.
        {"wrong.png", [](const std::string& path) { WriteJpeg(path, 6, 4, 3, RgbRamp(6, 4)); }, false},
        {"short.png", [](const std::string& path) { WriteBytes(path, "\x89PNG\r\n\x1a\n"); }, false},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        ClsContentFolderScope content;
        test.write(content.Visual(test.name));
        ClsBackgroundHelper loader;
        ClsReadyCounter first;
        ClsReadyCounter second;
        loader.listeners.Append(&first);
        loader.listeners.Append(&second);
        // With the second argument false, even a failed load starts no fetch, as the check below
        // confirms.
        EXPECT_EQ(loader.LoadPicture(Name(test.name), false), test.loads);
        EXPECT_EQ(loader.IsReady(), test.loads);
        // Each listener is told once on success and never on failure.
        EXPECT_EQ(first.ready, test.loads ? 1 : 0);
        EXPECT_EQ(second.ready, test.loads ? 1 : 0);
        EXPECT_EQ(loader.Picture().HasPixels(), test.loads);
        if (test.loads)
        {
            EXPECT_EQ(loader.Picture().right, 6);
            EXPECT_EQ(loader.Picture().bottom, 4);
        }
        EXPECT_FALSE(loader.IsFetching());
    }
}

// A present video is opened and listeners are told at once, but it stays paused until something
// plays it.
TEST(BackgroundHelperTest, APresentVideoOpensWithoutDecoding)
{
    ClsContentFolderScope content;
    WriteVideo(content.Visual("clip.webm"), SteppedClip());
    ClsBackgroundHelper loader;
    ClsReadyCounter listener;
    loader.listeners.Append(&listener);
    EXPECT_TRUE(loader.LoadVideo(Name("clip.webm"), true));
    EXPECT_TRUE(loader.Decoder().IsOpen());
    EXPECT_FALSE(loader.Decoder().IsPlaying());
    EXPECT_FALSE(loader.IsFetching());
    EXPECT_EQ(listener.ready, 1);
}

// The local path keeps the raw name, spaces included. The server path percent-encodes it, and an
// empty name leaves just the folder prefix.
TEST(BackgroundHelperTest, PathsKeepTheNameLocallyAndEncodeItForTheServer)
{
    ClsContentFolderScope content;
    EXPECT_EQ(std::string(ClsBackgroundHelper::LocalPath(Name("my sunrise.png")).CStr()),
              content.Visual("my sunrise.png"));
    EXPECT_STREQ(ClsBackgroundHelper::RemotePath(Name("my sunrise.png")).CStr(),
                 "/contentV1/visual2/my%20sunrise.png");
    EXPECT_STREQ(ClsBackgroundHelper::RemotePath(Name("")).CStr(), "/contentV1/visual2/");
}

TEST(BackgroundHelperTest, APictureIsScaledOncePerSizeWhileSomeoneHoldsIt)
{
    ClsContentFolderScope content;
    WriteRampPng(content.Visual("sunrise.png"), 64, 36);
    ClsBackgroundHelper loader;
    ASSERT_TRUE(loader.LoadPicture(Name("sunrise.png"), false));

    // The size is logical: right is 32 at scale 2, so the device copy is twice that.
    ClsPointer<const ClsSurface> first = loader.ScaledPicture(32, 18, 2);
    ASSERT_FALSE(first.IsEmpty());
    EXPECT_EQ(first->right, 32);
    EXPECT_EQ(first->scale, 2);
    // A second request for the same size and scale returns the very same surface instead of
    // scaling again.
    EXPECT_EQ(loader.ScaledPicture(32, 18, 2), first);
    ClsPointer<const ClsSurface> other = loader.ScaledPicture(16, 9, 1);
    EXPECT_FALSE(other == first);
    EXPECT_EQ(other->bottom, 9);
    EXPECT_EQ(other->DevicePixel(0, 0)[3], 255);

    // A zero dimension gives no surface at all.
    EXPECT_TRUE(loader.ScaledPicture(0, 9, 1).IsEmpty());
}

// A PNG background's transparency is laid over black, the screen's own
// colour: a transparent pixel shows black, a half transparent one half its
// colour, an opaque one its colour.
TEST(BackgroundHelperTest, APngsTransparencyShowsOverBlack)
{
    ClsContentFolderScope content;
    // There are three RGBA pixels: white fully transparent, (200,100,50) at alpha 128, and
    // (10,20,30) opaque. Over black they give 0, about 200×128/255 ≈ 100 and so on, and the colour
    // unchanged. The tolerance of 1 absorbs rounding.
    PngFixture file{3,  1,     PNG_COLOR_TYPE_RGB_ALPHA,
                    8,  false, {255, 255, 255, 0, 200, 100, 50, 128, 10, 20, 30, 255},
                    {}, {}};
    WritePng(content.Visual("see-through.png"), file);
    ClsBackgroundHelper loader;
    ASSERT_TRUE(loader.LoadPicture(Name("see-through.png"), false));
    ClsPointer<const ClsSurface> shown = loader.ScaledPicture(3, 1, 1);
    ASSERT_FALSE(shown.IsEmpty());
    const uint8_t expected[3][3] = {{0, 0, 0}, {100, 50, 25}, {10, 20, 30}};
    for (int x = 0; x < 3; ++x)
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(shown->DevicePixel(x, 0)[c], expected[x][c], 1) << x << " channel " << c;
}

} // namespace
