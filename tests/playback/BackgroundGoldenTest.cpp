/*
 * Renders a 320 by 180 background view under a harness root and compares each image with a stored
 * golden one. The three scenes are a two-colour gradient, a ramp picture at half brightness and a
 * frame of a colour-bar video. Each test builds its own scene, so the content folder and view are
 * fresh every time.
 */
#include "BackgroundTestSupport.h"
#include "playback/BackgroundView.h"
#include "support/DrawingHarness.h"
#include "support/ViewHarness.h"

#include <gtest/gtest.h>

namespace
{

// Members start in declaration order: the content folder is set first, then the harness, then the
// view that goes under its root.
struct GoldenScene
{
    GoldenScene()
    {
        // The view fills the whole harness, so the golden image covers only the background.
        view->SetSize(320, 180, 0, 0, 0);
        harness.root->AddChild(view);
    }

    ClsContentFolderScope content;
    ViewHarness harness{320, 180};
    ClsPointer<ClsBackgroundView> view = ClsPointer<ClsBackgroundView>::FromObject(new ClsBackgroundView());
};

TEST(BackgroundGoldenTest, Gradient)
{
    GoldenScene scene;
    const uint8_t dawn[3] = {230, 120, 40};
    const uint8_t night[3] = {20, 30, 80};
    scene.view->SetGradient(dawn, night);
    EXPECT_TRUE(MatchesGolden(scene.harness.Render(), "playback/background-gradient"));
}

TEST(BackgroundGoldenTest, PictureAtHalfBrightness)
{
    GoldenScene scene;
    WriteRampPng(scene.content.Visual("ramp.png"), 16, 9);
    // The picture is read from the scene's content folder, where the line above wrote it.
    scene.view->SetPicture(ClsString::FromText("ramp.png"));
    scene.view->SetBrightness(0.5);
    EXPECT_TRUE(MatchesGolden(scene.harness.Render(), "playback/background-picture-half"));
}

TEST(BackgroundGoldenTest, VideoFrame)
{
    GoldenScene scene;
    VideoFixture video = SteppedClip();
    // Only the height changes; the width and frame count stay those of the stepped clip.
    video.height = 36;
    video.paint = [&video](int n, std::vector<uint8_t>& rgba) {
        // Colour bars that move by a bar each frame.
        static const uint8_t bars[4][3] = {{220, 60, 40}, {250, 200, 50}, {60, 170, 90}, {50, 90, 210}};
        rgba.assign(size_t(video.width) * video.height * 4, 0);
        for (int y = 0; y < video.height; ++y)
            for (int x = 0; x < video.width; ++x)
            {
                // The width splits into four bars, each shifted by the frame number. For example,
                // x at a quarter of the width with n = 2 gives (1 + 2) % 4, the blue bar.
                const uint8_t* bar = bars[(x * 4 / video.width + n) % 4];
                uint8_t* pixel = &rgba[(size_t(y) * video.width + x) * 4];
                pixel[0] = bar[0];
                pixel[1] = bar[1];
                pixel[2] = bar[2];
                pixel[3] = 255;
            }
    };
    WriteVideo(scene.content.Visual("bars.webm"), video);
    scene.view->SetMedia(ClsString::FromText("bars.webm"));
    // The clip never advances by its timer, so the frame shown is set by these two manual steps
    // alone.
    StepFrame(scene.view->Loader()->Decoder());
    StepFrame(scene.view->Loader()->Decoder());
    EXPECT_TRUE(MatchesGolden(scene.harness.Render(), "playback/background-video-frame"));
}

} // namespace
