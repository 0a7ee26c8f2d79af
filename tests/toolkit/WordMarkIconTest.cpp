/*
 * Tests the drawn word mark icon: its buffer size, transparent corners, the panel colour near the
 * right edge, a share of white letter pixels, and matches against a stored golden picture and the
 * installed desktop icon.
 */
#include "toolkit/WordMarkIcon.h"

#include "ButtonTestSupport.h"
#include "graphics/Draw.h"
#include "support/DrawingHarness.h"
#include "toolkit/LogoView.h"
#include "toolkit/Theme.h"

#include <gtest/gtest.h>

namespace
{

// Wraps the square RGBA buffer as a surface whose row stride is size * 4 bytes, computed in 64
// bits.
ClsSurface Wrapped(std::vector<uint8_t>& rgba, int32_t size)
{
    ClsSurface surface;
    surface.Wrap(rgba.data(), 0, 0, size, size, 1, int64_t{size} * 4);
    return surface;
}

// The window's icon: the word mark's panel with white letters on it, and
// nothing in the corners that its rounding leaves out.
TEST(WordMarkIconTest, ThePanelWithWhiteLettersAndClearCorners)
{
    UiFonts fonts;
    SetUpTheme();
    std::vector<uint8_t> rgba = DrawWordMarkIcon(windowIconSize);
    ASSERT_EQ(rgba.size(), size_t{windowIconSize} * windowIconSize * 4);
    const auto pixel = [&](int32_t x, int32_t y)
    {
        // Pixels are stored row by row at four bytes each, so pixel x,y starts at byte (y * size +
        // x) * 4.
        const uint8_t* at = &rgba[(size_t(y) * windowIconSize + size_t(x)) * 4];
        return std::vector<uint8_t>{at[0], at[1], at[2], at[3]};
    };
    const ClsColour panel = HsvColour(ClsLogoView::panelHue, ClsLogoView::panelSaturation, ClsLogoView::panelValue);
    for (const auto& [x, y] : {std::pair{0, 0}, std::pair{windowIconSize - 1, 0}, std::pair{0, windowIconSize - 1},
                               std::pair{windowIconSize - 1, windowIconSize - 1}})
        EXPECT_EQ(pixel(x, y)[3], 0) << x << "," << y;
    // Three pixels in from the right edge at mid-height must be the opaque panel colour, with its
    // HSV components turned into bytes.
    EXPECT_EQ(pixel(windowIconSize - 3, windowIconSize / 2),
              (std::vector<uint8_t>{ValueByte(panel.red), ValueByte(panel.green), ValueByte(panel.blue), 255}));
    size_t white = 0;
    for (int32_t y = 0; y < windowIconSize; ++y)
        for (int32_t x = 0; x < windowIconSize; ++x)
            white += pixel(x, y) == std::vector<uint8_t>{255, 255, 255, 255};
    // More than a twentieth of all pixels must be opaque white; for example, a 64x64 icon would
    // need more than 204.
    EXPECT_GT(white, size_t{windowIconSize} * windowIconSize / 20);
    ClsSurface surface = Wrapped(rgba, windowIconSize);
    EXPECT_TRUE(MatchesGolden(surface, "toolkit/word-mark-icon"));
}

// The icon that installation puts where desktops find it is the program's
// own drawing (LUMIVOX_UPDATE_GOLDENS=1 draws it again).
TEST(WordMarkIconTest, TheInstalledIconIsTheDrawnWordMark)
{
    UiFonts fonts;
    SetUpTheme();
    // Drawn at the installed size and compared with the picture under resources rather than with a
    // golden.
    std::vector<uint8_t> rgba = DrawWordMarkIcon(installedIconSize);
    ClsSurface surface = Wrapped(rgba, installedIconSize);
    EXPECT_TRUE(MatchesSourcePicture(surface, "resources/desktop/lumivox.png"));
}

} // namespace
