/*
 * Checks that a golden comparison fails when one pixel is changed, that its message names the
 * count and place of the changed pixel, and that the actual and difference PNG paths named in the
 * message can be read back with the expected pixels.
 */
#include "SurfaceTestSupport.h"

#include "support/DrawingHarness.h"

#include <string>

// A surface one pixel off its golden fails, naming the pixel, and leaves the
// actual picture and a difference picture with that pixel red.
TEST(DrawingHarnessTest, MismatchWritesActualAndDifferencePictures)
{
    ClsSurface surface = Painted(120, 60, 1, {20, 24, 30, 255});
    surface.FillRoundedRect(10, 10, 110, 50, 8, 0, 76, 165, 255, 255);
    ASSERT_TRUE(MatchesGolden(surface, "graphics/rounded-rect-filled"));
    SetPixel(surface, 60, 30, {76, 165, 254, 255});
    const ::testing::AssertionResult result = MatchesGolden(surface, "graphics/rounded-rect-filled");
    ASSERT_FALSE(result);
    const std::string message = result.message();
    EXPECT_NE(message.find("1 pixels differ"), std::string::npos) << message;
    EXPECT_NE(message.find("(60, 30)"), std::string::npos) << message;

    RgbaPicture actual, difference;
    // The actual path begins after "actual picture: " (16 characters) and ends at the next comma;
    // the difference path begins after "difference: " (12 characters) and runs to the end of the
    // message.
    const std::string folder = message.substr(message.find("actual picture: ") + 16);
    const std::string actualPath = folder.substr(0, folder.find(','));
    ASSERT_TRUE(ReadPng(actualPath, actual)) << actualPath;
    EXPECT_EQ(actual.pixels, CapturePicture(surface).pixels);
    const std::string differencePath = message.substr(message.find("difference: ") + 12);
    ASSERT_TRUE(ReadPng(differencePath, difference)) << differencePath;
    // Four bytes per pixel in rows of 120: pixel (60, 30) starts at (30 * 120 + 60) * 4 = 14640.
    const size_t at = (30 * 120 + 60) * 4;
    EXPECT_EQ(difference.pixels.substr(at, 4), std::string("\xff\0\0\xff", 4));
    // The pixel to its right, (61, 30), is unchanged and must come out as this fixed value, not
    // red, so only the changed pixel is marked.
    EXPECT_EQ(difference.pixels.substr(at + 4, 4), std::string("\x13\x29\x3f\xff", 4));
}
