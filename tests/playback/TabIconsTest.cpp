#include "platform/UiFolder.h"
#include "playback/PictureFile.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// The tab bar's pictures, as the build places them, read by the program's own
// picture reader: silhouettes of 30 x 30 pixels, partly transparent.
TEST(TabIconsTest, TheTabIconsLoadAsSilhouettes)
{
    const std::string folder = FindUiFolder(ExecutablePath());
    for (const char* name : {"songs.png", "arrangements.png", "events.png", "settings.png"})
    {
        ClsSurface icon;
        ASSERT_TRUE(LoadPngImage(ClsString::FromText((folder + name).c_str()), icon)) << name;
        EXPECT_EQ(icon.right, 30);
        EXPECT_EQ(icon.bottom, 30);
        int32_t clear = 0;
        int32_t solid = 0;
        for (int32_t y = 0; y < 30; ++y)
            for (int32_t x = 0; x < 30; ++x)
            {
                const uint8_t alpha = icon.DevicePixel(x, y)[3];
                clear += alpha == 0;
                solid += alpha == 255;
            }
        EXPECT_GT(clear, 100) << name;
        EXPECT_GT(solid, 100) << name;
    }
}
} // namespace
