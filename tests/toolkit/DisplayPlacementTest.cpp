/*
 * Checks PlaceDisplayWindow with a table of monitor layouts. Each case passes the monitors,
 * whether the window is the external one, whether it should show, a selection and a full-screen
 * flag. Every field of the returned placement is then compared with the expected one.
 */
#include "toolkit/DisplayPlacement.h"

#include <gtest/gtest.h>
#include <vector>

namespace
{
using Style = ClsWindowPlacement::Style;

// The primary sits at the origin, the projector just to its right and the side monitor to its left
// at negative x.
const ClsMonitor primary{0, 0, 1920, 1080, true};
const ClsMonitor projector{1920, 0, 1280, 720, false};
const ClsMonitor side{-1024, 0, 1024, 768, false};

struct Case
{
    const char* name;
    std::vector<ClsMonitor> monitors;
    bool external;
    bool shouldShow;
    int32_t selection;
    bool fullScreen;
    ClsWindowPlacement expected;
};

TEST(DisplayPlacementTest, PlacesEachWindowOnItsMonitor)
{
    // A windowed operator window is the primary inset by 100 on each side (1920 - 200 = 1720, 1080
    // - 200 = 880), even when the primary is listed second. A windowed external window is its
    // monitor inset by 10 (1920 + 10 = 1930, 1280 - 20 = 1260, 720 - 20 = 700). An empty {}
    // expects a value-initialised placement.
    const Case cases[] = {
        {"operator windowed", {primary, projector}, false, false, 0, false, {Style::Windowed, 100, 100, 1720, 880}},
        {"operator full screen", {projector, primary}, false, false, 0, true, {Style::FullScreen, 0, 0, 1920, 1080}},
        {"selection 0 hides", {primary, projector}, true, false, 0, true, {}},
        {"first non-primary", {primary, projector}, true, true, 1, false, {Style::Windowed, 1930, 10, 1260, 700}},
        {"first non-primary, full", {primary, projector}, true, true, 1, true, {Style::FullScreen, 1920, 0, 1280, 720}},
        {"only the primary", {primary}, true, true, 1, false, {}},
        {"selection 2 may be the primary", {primary, projector}, true, true, 2, true, {Style::FullScreen, 0, 0, 1920, 1080}},
        {"selection 3", {primary, projector, side}, true, true, 3, true, {Style::FullScreen, 1920, 0, 1280, 720}},
        // The monitor went away: no window without size that counts as shown.
        {"removed monitor, full screen", {primary}, true, true, 3, true, {}},
        {"removed monitor, windowed", {primary}, true, true, 3, false, {}},
        {"no monitors", {}, false, false, 0, false, {}},
    };
    // Each check carries the case name, so a failure names the row it came from.
    for (const Case& test : cases)
    {
        const ClsWindowPlacement placement =
            PlaceDisplayWindow(test.monitors, test.external, test.shouldShow, test.selection, test.fullScreen);
        EXPECT_EQ(placement.style, test.expected.style) << test.name;
        EXPECT_EQ(placement.x, test.expected.x) << test.name;
        EXPECT_EQ(placement.y, test.expected.y) << test.name;
        EXPECT_EQ(placement.width, test.expected.width) << test.name;
        EXPECT_EQ(placement.height, test.expected.height) << test.name;
    }
}
} // namespace
