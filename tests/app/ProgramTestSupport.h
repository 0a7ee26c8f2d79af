#pragma once

// Runs the built program as a user would, with its home and XDG folders in
// a folder of the test's own, with no display or on an X server of the
// test's own.

#include "ShellTestSupport.h"

#include "graphics/Draw.h"
#include "platform/TempFolder.h"
#include "platform/UiFolder.h"
#include "support/DrawingHarness.h"
#include "toolkit/QuestionView.h"
#include "toolkit/Theme.h"

#include <bit>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{

constexpr auto patience = std::chrono::seconds(15);

// Sanitizer settings of the test run reach the program too.
constexpr const char* passedVariables[] = {"PATH", "ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS",
                                           "TSAN_OPTIONS"};

// Looks at the condition every 10 ms until the limit. What these tests wait
// for happens outside this process (a line in the program's log, its exit,
// a window on its X server, a request in a test server's log), and nothing
// there signals this process: a poll bounded by its deadline is the wait
// that fails instead of hanging.
inline bool WaitFor(const std::function<bool()>& condition, std::chrono::seconds limit = patience)
{
    const auto giveUp = std::chrono::steady_clock::now() + limit;
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > giveUp) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// One user's world: HOME, the XDG folders and a private runtime folder.
class ClsUserWorld
{
public:
    ClsUserWorld()
    {
        for (const char* name : {"home", "data", "config", "cache", "run"})
            std::filesystem::create_directory(root.Path() + name);
        chmod((root.Path() + "run").c_str(), 0700);
        Set("HOME", root.Path() + "home");
        Set("XDG_DATA_HOME", root.Path() + "data");
        Set("XDG_CONFIG_HOME", root.Path() + "config");
        Set("XDG_CACHE_HOME", root.Path() + "cache");
        Set("XDG_RUNTIME_DIR", root.Path() + "run");
        // No X server or compositor: SDL's video subsystem runs on its dummy driver.
        Set("SDL_VIDEODRIVER", "dummy");
        Set("SDL_AUDIODRIVER", "dummy");
        for (const char* name : passedVariables)
            if (const char* value = std::getenv(name)) Set(name, value);
    }

    void Set(const std::string& name, const std::string& value) { environment.push_back(name + "=" + value); }
    void Unset(const std::string& name)
    {
        std::erase_if(environment, [&](const std::string& entry) { return entry.rfind(name + "=", 0) == 0; });
    }

    std::string Folder() const { return root.Path() + "data/Lumivox/"; }
    std::string LogText() const { return ReadWholeFile(Folder() + "Lumivox.log"); }
    bool LogHas(const std::string& text) const { return LogText().find(text) != std::string::npos; }

    ClsTempFolder root;
    std::vector<std::string> environment;
};

// What the start-up error says when a folder stands in place of client.db,
// as the program's tests put one to stop the start in the operator's window.
inline std::string FolderInPlaceText(const ClsUserWorld& world)
{
    return "A folder stands where the database file belongs:\n\n" + world.Folder() +
           "client.db\n\nMove or rename that folder, then start Lumivox again.";
}

// One run of the program; its standard output and error go to a file. It
// starts in the given working folder, or in the test's own.
class ClsProgramRun
{
public:
    ClsProgramRun(const ClsUserWorld& world, const std::string& name, const std::string& workingFolder = "",
                  const std::string& program = LUMIVOX_PROGRAM)
        : output(world.root.Path() + name + ".out")
    {
        std::vector<char*> environment;
        for (const std::string& entry : world.environment)
            environment.push_back(const_cast<char*>(entry.c_str()));
        environment.push_back(nullptr);
        child = fork();
        if (child == 0)
        {
            // A process group of its own, which the run ends as a whole.
            setpgid(0, 0);
            const int file = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(file, STDOUT_FILENO);
            dup2(file, STDERR_FILENO);
            if (!workingFolder.empty() && chdir(workingFolder.c_str()) != 0) _exit(126);
            char* arguments[] = {const_cast<char*>(program.c_str()), nullptr};
            execve(program.c_str(), arguments, environment.data());
            _exit(127);
        }
        // Also here: the group must exist before anything is sent to it.
        if (child > 0) setpgid(child, child);
    }
    // Whatever the program started and left running (a box, a test's
    // stand-in) ends with the run, whether the test passed or failed.
    ~ClsProgramRun()
    {
        if (child <= 0) return;
        kill(-child, SIGKILL);
        if (!ended) waitpid(child, nullptr, 0);
    }

    void Send(int signalNumber) const { kill(child, signalNumber); }
    pid_t Id() const { return child; }
    // The wait status; false when the program has not ended in time.
    [[nodiscard]] bool WaitForEnd(int& status)
    {
        ended = WaitFor([&] { return waitpid(child, &status, WNOHANG) == child; });
        return ended;
    }
    // Without waiting: whether the program has ended, and its wait status.
    [[nodiscard]] bool HasEnded(int& status)
    {
        ended = ended || waitpid(child, &status, WNOHANG) == child;
        return ended;
    }
    std::string Output() const { return ReadWholeFile(output); }

private:
    std::string output;
    pid_t child = -1;
    bool ended = false;
};

inline testing::AssertionResult ExitedWith(int status, int code)
{
    if (WIFEXITED(status) && WEXITSTATUS(status) == code) return testing::AssertionSuccess();
    if (WIFSIGNALED(status)) return testing::AssertionFailure() << "ended by signal " << WTERMSIG(status);
    return testing::AssertionFailure() << "exit code " << WEXITSTATUS(status);
}

inline std::string LastLine(const std::string& text)
{
    const size_t end = text.empty() ? 0 : text.size() - 1;
    const size_t start = text.rfind('\n', end == 0 ? 0 : end - 1);
    return start == std::string::npos ? text : text.substr(start + 1);
}

// Until the log is open, a quit signal would meet the default action.
inline void WaitUntilStarted(const ClsUserWorld& world)
{
    ASSERT_TRUE(WaitFor([&] { return world.LogHas("Opening LogFile : "); }));
    ASSERT_TRUE(WaitFor([&] { return std::filesystem::exists(world.Folder() + "client.db"); }));
}

// Windows under a software renderer and the sanitizers open slowly on a busy
// machine.
constexpr auto windowPatience = std::chrono::seconds(60);

// An X server of the test's own, on the first free display number.
class ClsXServer
{
public:
    // With the server's options beyond its display and listening, such as
    // its screens and their DPI.
    explicit ClsXServer(std::vector<std::string> options = {"-screen", "0", "1280x800x24"})
    {
        int pipeEnds[2];
        if (pipe(pipeEnds) != 0) return;
        server = fork();
        if (server == 0)
        {
            close(pipeEnds[0]);
            const std::string fd = std::to_string(pipeEnds[1]);
            std::vector<const char*> arguments = {"Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp"};
            for (const std::string& option : options)
                arguments.push_back(option.c_str());
            arguments.push_back(nullptr);
            execvp("Xvfb", const_cast<char* const*>(arguments.data()));
            _exit(127);
        }
        close(pipeEnds[1]);
        // The server writes its number and a newline once it accepts clients.
        std::string number;
        char digit = 0;
        while (read(pipeEnds[0], &digit, 1) == 1 && digit != '\n') number += digit;
        close(pipeEnds[0]);
        if (!number.empty()) display = ":" + number;
    }
    ~ClsXServer()
    {
        if (server <= 0) return;
        kill(server, SIGTERM);
        waitpid(server, nullptr, 0);
    }

    // The screen as the X server holds it, from xwd's dump of the root
    // window: 24 or 32 bits a pixel in the server's byte order, the colours
    // where the header's masks say.
    [[nodiscard]] bool Screenshot(RgbaPicture& picture) const
    {
        const std::string command = "xwd -silent -root -display " + display;
        FILE* pipe = popen(command.c_str(), "r");
        if (pipe == nullptr) return false;
        std::string dump;
        char buffer[65536];
        size_t got = 0;
        while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) dump.append(buffer, got);
        if (pclose(pipe) != 0 || dump.size() < 100) return false;
        const auto* bytes = reinterpret_cast<const unsigned char*>(dump.data());
        const auto field = [&](size_t index)
        {
            const unsigned char* at = bytes + index * 4;
            return uint32_t(at[0]) << 24 | uint32_t(at[1]) << 16 | uint32_t(at[2]) << 8 | at[3];
        };
        const uint32_t width = field(4);
        const uint32_t height = field(5);
        const bool msbFirst = field(7) != 0;
        const uint32_t pixelBytes = field(11) / 8;
        const uint32_t bytesPerLine = field(12);
        const uint32_t masks[3] = {field(14), field(15), field(16)};
        const size_t start = field(0) + size_t(field(19)) * 12;
        if ((pixelBytes != 3 && pixelBytes != 4) || dump.size() < start + size_t(bytesPerLine) * height) return false;
        picture.width = static_cast<int32_t>(width);
        picture.height = static_cast<int32_t>(height);
        picture.pixels.assign(size_t(width) * height * 4, '\xff');
        for (uint32_t y = 0; y < height; ++y)
            for (uint32_t x = 0; x < width; ++x)
            {
                const unsigned char* pixel = bytes + start + size_t(y) * bytesPerLine + size_t(x) * pixelBytes;
                uint32_t value = 0;
                for (uint32_t index = 0; index < pixelBytes; ++index)
                    value |= uint32_t(pixel[msbFirst ? pixelBytes - 1 - index : index]) << (8 * index);
                char* out = &picture.pixels[(size_t(y) * width + x) * 4];
                for (int channel = 0; channel < 3; ++channel)
                    out[channel] = static_cast<char>((value & masks[channel]) >> std::countr_zero(masks[channel]));
            }
        return true;
    }

    // Runs an X client command on this display; its standard output.
    std::string Run(const std::string& command) const
    {
        const std::string line = "DISPLAY=" + display + " " + command;
        std::string output;
        if (FILE* pipe = popen(line.c_str(), "r"))
        {
            char buffer[256];
            while (fgets(buffer, sizeof buffer, pipe))
                output += buffer;
            pclose(pipe);
        }
        return output;
    }

    std::string display;

private:
    pid_t server = -1;
};

inline std::vector<uint8_t> PixelAt(const RgbaPicture& picture, int32_t x, int32_t y)
{
    const char* pixel = &picture.pixels[(size_t(y) * size_t(picture.width) + size_t(x)) * 4];
    return {uint8_t(pixel[0]), uint8_t(pixel[1]), uint8_t(pixel[2])};
}
// The program's windows go to the test's X server. The window system's own
// libraries (the session bus, the GL driver SDL loads and unloads with a
// window) leave blocks that the leak check cannot even name once their
// library is gone, so the program run here is not leak-checked: every other
// program test and every unit test still is.
inline void ShowWindowsOn(ClsUserWorld& world, const ClsXServer& server)
{
    world.Unset("SDL_VIDEODRIVER");
    world.Set("DISPLAY", server.display);
    const char* sanitizer = std::getenv("ASAN_OPTIONS");
    world.Unset("ASAN_OPTIONS");
    world.Set("ASAN_OPTIONS", std::string(sanitizer ? sanitizer : "") + ":detect_leaks=0");
}

// Where the centre of a start-up question's button lands in a window of the
// given size: the question is laid out here, with the program's fonts.
struct ClsButtonSpot
{
    int32_t x;
    int32_t y;
};
inline ClsButtonSpot QuestionButtonCentre(const char* title, const char* message, std::vector<const char*> captions,
                                   size_t index, int32_t windowWidth, int32_t windowHeight)
{
    SetUpTheme();
    SetUiFontFolder(FindUiFolder(ExecutablePath()));
    ClsQuestionView question;
    question.SetTitle(ClsString::FromText(title));
    question.SetMessage(ClsString::FromText(message));
    for (const char* caption : captions)
        EXPECT_TRUE(question.AddButton(ClsString::FromText(caption), {}, nullptr, true));
    const ClsButtonView& button = question.Button(static_cast<int32_t>(index));
    return {(windowWidth - question.FinalWidth()) / 2 + RoundedValue(button.x) + button.FinalWidth() / 2,
            (windowHeight - question.FinalHeight()) / 2 + RoundedValue(button.y) + button.FinalHeight() / 2};
}


} // namespace
