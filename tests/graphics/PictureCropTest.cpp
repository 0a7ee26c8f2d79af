#include "graphics/PictureCrop.h"

#include <gtest/gtest.h>

// The largest centred part with the screen's proportions: the sides of a
// wider picture go, the top and bottom of a taller one; a picture of the
// screen's proportions, or a size that is not positive, stays whole.
TEST(PictureCropTest, TheCentredCropHasTheScreensProportions)
{
    const struct
    {
        int32_t width, height, screenWidth, screenHeight;
        ClsRect expected;
    } cases[] = {
        {640, 480, 16, 9, {0, 60, 640, 420}},       // 4:3 on 16:9: top and bottom go
        {1920, 1080, 4, 3, {240, 0, 1680, 1080}},   // 16:9 on 4:3: the sides go
        {1920, 1080, 1280, 720, {0, 0, 1920, 1080}}, // already 16:9
        {1000, 563, 16, 9, {0, 0, 1000, 563}},      // 16:9 to the pixel
        {101, 100, 1, 1, {0, 0, 100, 100}},         // the odd pixel goes right
        {100, 103, 1, 1, {0, 1, 100, 101}},         // and at the bottom
        {0, 480, 16, 9, {0, 0, 0, 480}},
        {640, 480, 0, 9, {0, 0, 640, 480}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CentredCrop(c.width, c.height, c.screenWidth, c.screenHeight), c.expected)
            << c.width << "x" << c.height << " on " << c.screenWidth << ":" << c.screenHeight;
}

// A 4:3 picture cropped for a 16:9 screen keeps exactly its middle rows,
// pixel for pixel, so a circle in it stays round.
TEST(PictureCropTest, CroppingCopiesTheMiddleUnscaled)
{
    ClsSurface picture;
    ASSERT_TRUE(picture.Create(8, 6));
    for (int32_t y = 0; y < 6; ++y)
        for (int32_t x = 0; x < 8; ++x)
        {
            uint8_t* pixel = picture.DevicePixel(x, y);
            pixel[0] = static_cast<uint8_t>(x);
            pixel[1] = static_cast<uint8_t>(y);
            pixel[2] = 200;
            pixel[3] = 255;
        }
    ClsSurface cropped;
    ASSERT_TRUE(CropToScreen(picture, 16, 9, cropped));
    ASSERT_EQ(cropped.Bounds(), (ClsRect{0, 0, 8, 5}));
    EXPECT_EQ(cropped.scale, 1);
    for (int32_t y = 0; y < 5; ++y)
        for (int32_t x = 0; x < 8; ++x)
        {
            const uint8_t* pixel = cropped.DevicePixel(x, y);
            // Six rows, 4.5 kept as 5: the odd half row goes at the bottom.
            EXPECT_EQ(pixel[0], x);
            EXPECT_EQ(pixel[1], y);
            EXPECT_EQ(pixel[2], 200);
            EXPECT_EQ(pixel[3], 255);
        }
    ClsSurface empty;
    EXPECT_FALSE(CropToScreen(empty, 16, 9, cropped));
}
