// The built program on a desktop of the test's own X server: the scale it
// draws at, its icon, where its external window goes on two monitors, and
// what installing it puts where desktops look.

#include "ProgramTestSupport.h"

#include "data/Database.h"
#include "data/Settings.h"
#include "foundation/Variant.h"
#include "library/DatabaseUpgrade.h"
#include "toolkit/WordMarkIcon.h"

#include <map>
#include <set>
#include <sstream>

namespace
{

// The visible windows of the program, as "WxH+X+Y", with their ids.
std::map<std::string, std::string> ProgramWindows(const ClsXServer& server)
{
    std::map<std::string, std::string> windows;
    std::istringstream ids(server.Run("xdotool search --onlyvisible --classname lumivox 2>/dev/null"));
    for (std::string id; std::getline(ids, id);)
    {
        const std::string geometry = server.Run("xdotool getwindowgeometry --shell " + id);
        const auto value = [&](const char* key)
        {
            const size_t at = geometry.find(key);
            return at == std::string::npos ? std::string("?") : std::to_string(std::atoi(geometry.c_str() + at + strlen(key)));
        };
        windows[value("\nWIDTH=") + "x" + value("HEIGHT=") + "+" + value("X=") + "+" + value("\nY=")] = id;
    }
    return windows;
}

std::string Listed(const std::map<std::string, std::string>& windows)
{
    std::string text;
    for (const auto& [geometry, id] : windows)
        text += geometry + " ";
    return text;
}

// The stored settings a user left at the last run.
void StoreSettings(const std::string& path, const std::map<std::string, int32_t>& settings,
                   const std::map<std::string, double>& reals = {})
{
    ClsDatabase& database = ClsDatabase::Instance();
    ASSERT_TRUE(database.Open(ClsString::FromText(path.c_str()), 1000));
    ClsString error;
    ASSERT_TRUE(UpgradeDatabase(error)) << error.CStr();
    for (const auto& [key, value] : settings)
    {
        ClsVariant stored = ClsVariant::FromInt(value);
        ASSERT_TRUE(ClsSettings::Instance().Set(ClsString::FromText(key.c_str()), stored));
    }
    for (const auto& [key, value] : reals)
    {
        ClsVariant stored = ClsVariant::FromReal(value);
        ASSERT_TRUE(ClsSettings::Instance().Set(ClsString::FromText(key.c_str()), stored));
    }
    ClsSettings::Destroy();
    ClsDatabase::Destroy();
}

} // namespace

namespace
{

// The operator's window stands inset by 100 pixels on the test's one
// 1280 x 800 monitor.
constexpr int32_t operatorWidth = 1080;
constexpr int32_t operatorHeight = 600;

struct DesktopCase
{
    const char* name;
    std::vector<std::string> serverOptions;
    // Written to the server's RESOURCE_MANAGER, as a desktop session does.
    const char* resources;
    // SDL reads a display's DPI from the server's screen only without RandR.
    bool withoutRandr;
    int32_t scale;
};

void PrintTo(const DesktopCase& desktop, std::ostream* out)
{
    *out << desktop.name;
}

class ProgramScaleTest : public testing::TestWithParam<DesktopCase>
{
};

// The start-up question about a database that cannot be opened stands in
// the middle of the operator's window: its Quit button is pressed where the
// question, laid out in view units, puts it at the desktop's scale.
TEST_P(ProgramScaleTest, DrawsAndTakesClicksAtTheDesktopScale)
{
    const DesktopCase& desktop = GetParam();
    std::vector<std::string> options = desktop.serverOptions;
    // The resources outlive the client that sets them only without a reset.
    options.insert(options.end(), {"-noreset", "-screen", "0", "1280x800x24"});
    const ClsXServer server(options);
    ASSERT_FALSE(server.display.empty()) << "Xvfb did not start";
    if (desktop.resources)
        server.Run(std::string("xprop -root -f RESOURCE_MANAGER 8s -set RESOURCE_MANAGER '") + desktop.resources + "'");
    ClsUserWorld world;
    ShowWindowsOn(world, server);
    if (desktop.withoutRandr) world.Set("SDL_VIDEO_X11_XRANDR", "0");
    std::filesystem::create_directories(world.Folder() + "client.db");
    ClsProgramRun run(world, "run");

    // A scale other than 1 is logged.
    const std::string scaleLine = "Operator window: pixel scale " + std::to_string(desktop.scale) + "\n";
    if (desktop.scale != 1)
        ASSERT_TRUE(WaitFor([&] { return world.LogHas(scaleLine); }, windowPatience)) << world.LogText();
    std::string window;
    ASSERT_TRUE(WaitFor(
        [&]
        {
            window = server.Run("xdotool search --onlyvisible --classname lumivox 2>/dev/null | head -n 1");
            return !window.empty();
        },
        windowPatience));
    window.erase(window.find_last_not_of('\n') + 1);
    const ClsButtonSpot quit =
        QuestionButtonCentre("Error", FolderInPlaceText(world).c_str(), {"Quit"}, 0, operatorWidth / desktop.scale,
                             operatorHeight / desktop.scale);
    const std::string click = "xdotool mousemove --window " + window + " " + std::to_string(quit.x * desktop.scale) +
                              " " + std::to_string(quit.y * desktop.scale) + " click 1";
    ASSERT_TRUE(WaitFor([&] { return world.LogHas("Failed to open database"); }, windowPatience)) << world.LogText();
    RgbaPicture screen;
    // The question may not be drawn yet at the first click; kept for a
    // person to look at once it is.
    int status = 0;
    bool ended = WaitFor(
        [&]
        {
            if (const char* folder = std::getenv("LUMIVOX_BINARY_DIR"); folder && server.Screenshot(screen))
                EXPECT_TRUE(WritePng(std::string(folder) + "/desktop-scale-" + desktop.name + ".png", screen));
            server.Run(click);
            return WaitFor([&] { return run.HasEnded(status); }, std::chrono::seconds(1));
        },
        windowPatience);
    ASSERT_TRUE(ended) << "Quit was not hit at " << quit.x * desktop.scale << "," << quit.y * desktop.scale;
    EXPECT_TRUE(ExitedWith(status, 1)) << run.Output() << world.LogText();
    if (desktop.scale == 1) EXPECT_FALSE(world.LogHas("pixel scale")) << world.LogText();
}

INSTANTIATE_TEST_SUITE_P(
    Desktops, ProgramScaleTest,
    testing::Values(DesktopCase{"Plain", {}, nullptr, false, 1},
                    DesktopCase{"XftDpi", {}, "Xft.dpi:\t192\n", false, 2},
                    DesktopCase{"ServerDpi", {"-dpi", "192"}, nullptr, true, 2},
                    // The desktop's own setting holds over the screen's size.
                    DesktopCase{"XftDpiOverServerDpi", {"-dpi", "192"}, "Xft.dpi:\t96\n", true, 1}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace

namespace
{

// The first visible window of the program; "" when none shows in time.
std::string FirstWindow(const ClsXServer& server)
{
    std::string window;
    if (!WaitFor(
            [&]
            {
                window = server.Run("xdotool search --onlyvisible --classname lumivox 2>/dev/null | head -n 1");
                return !window.empty();
            },
            windowPatience))
        return "";
    window.erase(window.find_last_not_of('\n') + 1);
    return window;
}

// The window's _NET_WM_ICON as its cardinals: width, height, then one
// A,R,G,B value a pixel.
std::vector<uint32_t> IconProperty(const ClsXServer& server, const std::string& window)
{
    std::string text = server.Run("xprop -id " + window + " -notype -f _NET_WM_ICON 32c '=$0+' _NET_WM_ICON");
    std::vector<uint32_t> values;
    const size_t equals = text.find('=');
    if (equals == std::string::npos) return values;
    std::istringstream list(text.substr(equals + 1));
    for (std::string item; std::getline(list, item, ',');)
        values.push_back(static_cast<uint32_t>(std::stoul(item)));
    return values;
}

// The window system shows the word mark the program draws for its windows,
// and names the window's class as the installed launcher does.
TEST(ProgramDesktopTest, ItsWindowShowsTheWordMarkIcon)
{
    const ClsXServer server;
    ASSERT_FALSE(server.display.empty()) << "Xvfb did not start";
    ClsUserWorld world;
    ShowWindowsOn(world, server);
    world.Set("LUMIVOX_TEST_REST_HOST", "invalid.");
    ClsProgramRun run(world, "run");
    const std::string window = FirstWindow(server);
    ASSERT_FALSE(window.empty()) << world.LogText();
    const std::vector<uint32_t> icon = IconProperty(server, window);
    EXPECT_EQ(server.Run("xprop -id " + window + " WM_CLASS"), "WM_CLASS(STRING) = \"lumivox\", \"lumivox\"\n");

    SetUpTheme();
    SetUiFontFolder(FindUiFolder(ExecutablePath()));
    const std::vector<uint8_t> drawn = DrawWordMarkIcon(windowIconSize);
    ASSERT_EQ(icon.size(), size_t{2} + size_t{windowIconSize} * windowIconSize);
    EXPECT_EQ(icon[0], uint32_t{windowIconSize});
    EXPECT_EQ(icon[1], uint32_t{windowIconSize});
    size_t differing = 0;
    for (size_t pixel = 0; pixel + 2 < icon.size(); ++pixel)
    {
        const uint8_t* rgba = &drawn[pixel * 4];
        const uint32_t argb = uint32_t{rgba[3]} << 24 | uint32_t{rgba[0]} << 16 | uint32_t{rgba[1]} << 8 | rgba[2];
        differing += icon[pixel + 2] != argb;
    }
    EXPECT_EQ(differing, 0u);

    run.Send(SIGTERM);
    int status = 0;
    ASSERT_TRUE(run.WaitForEnd(status));
    EXPECT_TRUE(ExitedWith(status, 0)) << run.Output();
}

// What `cmake --install` puts under a prefix: the program, its fonts, and a
// launcher with its icon where desktops look for them.
TEST(ProgramDesktopTest, InstallingPutsTheLauncherAndIconWhereDesktopsFindThem)
{
    ClsUserWorld world;
    const std::string prefix = world.root.Path() + "usr";
    const std::string install = "cmake --install '" + std::string(LUMIVOX_BUILD_TREE) + "' --prefix '" + prefix + "' >'" +
                                world.root.Path() + "install.out' 2>&1";
    ASSERT_EQ(std::system(install.c_str()), 0) << ReadWholeFile(world.root.Path() + "install.out");

    const std::string launcher = prefix + "/share/applications/lumivox.desktop";
    const std::string check = "desktop-file-validate '" + launcher + "' 2>&1";
    FILE* pipe = popen(check.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string complaints;
    char buffer[256];
    while (fgets(buffer, sizeof buffer, pipe))
        complaints += buffer;
    EXPECT_EQ(pclose(pipe), 0) << complaints;
    EXPECT_EQ(complaints, "");
    const std::string entry = ReadWholeFile(launcher);
    EXPECT_NE(entry.find("\nExec=lumivox\n"), std::string::npos) << entry;
    EXPECT_NE(entry.find("\nIcon=lumivox\n"), std::string::npos) << entry;
    EXPECT_TRUE(std::filesystem::is_regular_file(prefix + "/bin/lumivox"));

    RgbaPicture installed;
    ASSERT_TRUE(ReadPng(prefix + "/share/icons/hicolor/256x256/apps/lumivox.png", installed));
    EXPECT_EQ(installed.width, installedIconSize);
    EXPECT_EQ(installed.height, installedIconSize);
    SetUpTheme();
    SetUiFontFolder(FindUiFolder(ExecutablePath()));
    const std::vector<uint8_t> drawn = DrawWordMarkIcon(installedIconSize);
    EXPECT_TRUE(installed.pixels == std::string(drawn.begin(), drawn.end())) << "the installed icon is the word mark";

    // The installed program finds its fonts beside itself.
    ClsProgramRun run(world, "installed", "", prefix + "/bin/lumivox");
    ASSERT_TRUE(WaitFor([&] { return world.LogHas("UI resource folder: " + prefix + "/bin/../share/lumivox/ui/\n"); }))
        << world.LogText() << run.Output();
    run.Send(SIGTERM);
    int status = 0;
    ASSERT_TRUE(run.WaitForEnd(status));
    EXPECT_TRUE(ExitedWith(status, 0)) << run.Output();
}

} // namespace

namespace
{

// One X screen of 2560 x 720 that the window layer's test hook divides into
// two monitors side by side, the left one the primary. The operator's window
// stands inset by 100 on the primary; the external window goes where the
// stored settings of the last run say.
constexpr const char* twoMonitors = "1280x720+0+0,1280x720+1280+0";
constexpr const char* operatorWindow = "1080x520+100+100";

struct MonitorCase
{
    const char* name;
    std::map<std::string, int32_t> settings;
    // The external window, or "" when it stays hidden.
    const char* external;
};

void PrintTo(const MonitorCase& monitors, std::ostream* out)
{
    *out << monitors.name;
}

class ProgramMonitorTest : public testing::TestWithParam<MonitorCase>
{
};

TEST_P(ProgramMonitorTest, TheExternalWindowStandsWhereTheStoredSettingsSay)
{
    const MonitorCase& monitors = GetParam();
    const ClsXServer server({"-screen", "0", "2560x720x24"});
    ASSERT_FALSE(server.display.empty()) << "Xvfb did not start";
    ClsUserWorld world;
    ShowWindowsOn(world, server);
    world.Set("LUMIVOX_TEST_MONITORS", twoMonitors);
    world.Set("LUMIVOX_TEST_REST_HOST", "invalid.");
    std::filesystem::create_directories(world.Folder());
    ASSERT_NO_FATAL_FAILURE(StoreSettings(world.Folder() + "client.db", monitors.settings));
    ClsProgramRun run(world, "run");

    std::string expected = std::string(operatorWindow) + " ";
    if (*monitors.external) expected = std::min(expected, std::string(monitors.external) + " ") +
                                       std::max(expected, std::string(monitors.external) + " ");
    std::map<std::string, std::string> windows;
    // Both windows open before the program serves its first event; the
    // start-up question about the server shows once that has begun.
    EXPECT_TRUE(WaitFor(
        [&]
        {
            windows = ProgramWindows(server);
            return Listed(windows) == expected && world.LogHas("Connection to Lumivox server failed");
        },
        windowPatience))
        << Listed(windows) << "\n" << world.LogText();
    EXPECT_EQ(Listed(ProgramWindows(server)), expected);
    RgbaPicture screen;
    if (const char* folder = std::getenv("LUMIVOX_BINARY_DIR"); folder && server.Screenshot(screen))
        EXPECT_TRUE(WritePng(std::string(folder) + "/two-monitors-" + monitors.name + ".png", screen));

    run.Send(SIGTERM);
    int status = 0;
    ASSERT_TRUE(run.WaitForEnd(status));
    EXPECT_TRUE(ExitedWith(status, 0)) << run.Output();
}

// Full screen on the hook's second monitor: the external window is laid
// out over that monitor alone, as on real monitors. At zoom 0.9 its picture
// then stands inset by 64 pixels on each side, with black bands at both
// edges of the monitor (SDL's full screen covered the whole X screen, 2560
// wide, and the window showed the left half of a picture laid out for it).
TEST(ProgramMonitorLayoutTest, AFullScreenWindowOnTheHooksMonitorIsLaidOutOverItAlone)
{
    const ClsXServer server({"-screen", "0", "2560x720x24"});
    ASSERT_FALSE(server.display.empty()) << "Xvfb did not start";
    ClsUserWorld world;
    ShowWindowsOn(world, server);
    world.Set("LUMIVOX_TEST_MONITORS", twoMonitors);
    world.Set("LUMIVOX_TEST_REST_HOST", "invalid.");
    std::filesystem::create_directories(world.Folder());
    ASSERT_NO_FATAL_FAILURE(StoreSettings(world.Folder() + "client.db",
                                          {{"monitorSelection", 1},
                                           {"monitorFullScreen", 1},
                                           {"colourFrom", 0x1E3C8C00},
                                           {"colourTo", 0x7A1E5000}},
                                          {{"zoom", 0.9}}));
    ClsProgramRun run(world, "run");
    const auto pixel = [](const RgbaPicture& screen, int32_t x, int32_t y)
    {
        const size_t at =
            (static_cast<size_t>(y) * static_cast<size_t>(screen.width) + static_cast<size_t>(x)) * 4;
        return std::max({static_cast<uint8_t>(screen.pixels[at]), static_cast<uint8_t>(screen.pixels[at + 1]),
                         static_cast<uint8_t>(screen.pixels[at + 2])});
    };
    // Points of the second monitor at mid-height, as x from its left edge:
    // in its left band, inside the picture near either edge, and in its
    // right band.
    const int32_t left = 1280;
    const int32_t y = 360;
    RgbaPicture screen;
    bool framed = false;
    EXPECT_TRUE(WaitFor(
        [&]
        {
            if (!server.Screenshot(screen) || screen.width != 2560) return false;
            framed = pixel(screen, left + 30, y) < 10 && pixel(screen, left + 100, y) > 30 &&
                     pixel(screen, left + 1180, y) > 30 && pixel(screen, left + 1250, y) < 10;
            return framed;
        },
        windowPatience))
        << "left band " << int(pixel(screen, left + 30, y)) << ", picture "
        << int(pixel(screen, left + 100, y)) << " and " << int(pixel(screen, left + 1180, y))
        << ", right band " << int(pixel(screen, left + 1250, y)) << "\n"
        << Listed(ProgramWindows(server));
    if (const char* folder = std::getenv("LUMIVOX_BINARY_DIR"); folder)
        EXPECT_TRUE(WritePng(std::string(folder) + "/two-monitors-full-screen-zoomed.png", screen));
    EXPECT_EQ(Listed(ProgramWindows(server)).find("1280x720+1280+0 ") != std::string::npos, true)
        << Listed(ProgramWindows(server));
    run.Send(SIGTERM);
    int status = 0;
    ASSERT_TRUE(run.WaitForEnd(status));
    EXPECT_TRUE(ExitedWith(status, 0)) << run.Output();
}

INSTANTIATE_TEST_SUITE_P(
    Settings, ProgramMonitorTest,
    testing::Values(
        // Nothing stored: the first monitor that is not the primary, in full.
        MonitorCase{"Defaults", {}, "1280x720+1280+0"},
        MonitorCase{"SecondWindowed",
                    {{"monitorSelection", 1}, {"monitorFullScreen", 0}, {"showExternalAlways", 1}},
                    "1260x700+1290+10"},
        // 2 and up count the monitors in order, the primary among them.
        MonitorCase{"SecondByNumber", {{"monitorSelection", 3}, {"monitorFullScreen", 1}}, "1280x720+1280+0"},
        MonitorCase{"FirstWindowed", {{"monitorSelection", 2}, {"monitorFullScreen", 0}}, "1260x700+10+10"},
        MonitorCase{"NotAlways", {{"monitorSelection", 1}, {"showExternalAlways", 0}}, ""},
        MonitorCase{"NoMonitor", {{"monitorSelection", 0}}, ""},
        // A projector that is not there keeps its place, and no window.
        MonitorCase{"BeyondTheMonitors", {{"monitorSelection", 4}}, ""}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
