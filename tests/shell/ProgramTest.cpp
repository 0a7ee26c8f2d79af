// Runs the built program as a user would, with its home and XDG folders in
// a folder of the test's own and no display.

#include "ShellTestSupport.h"
#include "shell/FontFace.h"
#include "platform/CrashReport.h"
#include "platform/TempFolder.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <cstring>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace
{

// Upper bound for every WaitFor poll, including the waits for the program to start and to end.
constexpr auto patience = std::chrono::seconds(15);

// Sanitizer settings of the test run reach the program too.
constexpr const char* passedVariables[] = {"PATH", "ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS",
                                           "TSAN_OPTIONS"};

// Polls condition every 10 ms until it holds or patience runs out; after the deadline it returns
// false without checking once more, and a condition true at once returns true without sleeping.
bool WaitFor(const std::function<bool()>& condition)
{
    const auto giveUp = std::chrono::steady_clock::now() + patience;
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
        // The folders live under the test's own temporary root, so each ClsUserWorld starts empty.
        for (const char* name : {"home", "data", "config", "cache", "run"})
            std::filesystem::create_directory(root.Path() + name);
        // run is made owner-only (0700), the access the XDG base directory rules ask of
        // XDG_RUNTIME_DIR.
        chmod((root.Path() + "run").c_str(), 0700);
        Set("HOME", root.Path() + "home");
        Set("XDG_DATA_HOME", root.Path() + "data");
        Set("XDG_CONFIG_HOME", root.Path() + "config");
        Set("XDG_CACHE_HOME", root.Path() + "cache");
        Set("XDG_RUNTIME_DIR", root.Path() + "run");
        // No X server or compositor: SDL's video subsystem runs on its dummy driver.
        Set("SDL_VIDEODRIVER", "dummy");
        Set("SDL_AUDIODRIVER", "dummy");
        // Only these are copied from the test's environment; nothing else from it reaches the
        // program.
        for (const char* name : passedVariables)
            if (const char* value = std::getenv(name)) Set(name, value);
    }

    // Set appends and never replaces: setting a name twice leaves two entries, so a changed
    // variable needs Unset first.
    void Set(const std::string& name, const std::string& value) { environment.push_back(name + "=" + value); }
    void Unset(const std::string& name)
    {
        // rfind(prefix, 0) only matches at position 0, so this removes exactly the entries that
        // begin with name=; HOME_X= survives Unset("HOME").
        std::erase_if(environment, [&](const std::string& entry) { return entry.rfind(name + "=", 0) == 0; });
    }

    // The program's data folder under XDG_DATA_HOME, where the log and client.db are looked for.
    std::string Folder() const { return root.Path() + "data/Lumivox/"; }
    std::string LogText() const { return ReadWholeFile(Folder() + "Lumivox.log"); }
    bool LogHas(const std::string& text) const { return LogText().find(text) != std::string::npos; }

    ClsTempFolder root;
    std::vector<std::string> environment;
};

// One run of the program; its standard output and error go to a file. It
// starts in the given working folder, or in the test's own.
class ClsProgramRun
{
public:
    ClsProgramRun(const ClsUserWorld& world, const std::string& name, const std::string& workingFolder = "")
        : output(world.root.Path() + name + ".out")
    {
        const std::string program = LUMIVOX_PROGRAM;
        // Built before fork so the child allocates nothing before execve; the entries point into
        // world.environment's strings and end with the null execve needs.
        std::vector<char*> environment;
        for (const std::string& entry : world.environment)
            environment.push_back(const_cast<char*>(entry.c_str()));
        environment.push_back(nullptr);
        child = fork();
        if (child == 0)
        {
            // Truncated each run and given both streams, so Output() holds everything this run
            // printed.
            const int file = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(file, STDOUT_FILENO);
            dup2(file, STDERR_FILENO);
            // 126 tells a failed chdir apart from a failed execve (127) in the wait status.
            if (!workingFolder.empty() && chdir(workingFolder.c_str()) != 0) _exit(126);
            char* arguments[] = {const_cast<char*>(program.c_str()), nullptr};
            execve(program.c_str(), arguments, environment.data());
            _exit(127);
        }
    }
    // A run still going when the test ends, for instance after a failed assertion, is killed and
    // reaped so no program outlives the test.
    ~ClsProgramRun()
    {
        if (child > 0 && !ended)
        {
            kill(child, SIGKILL);
            waitpid(child, nullptr, 0);
        }
    }

    void Send(int signalNumber) const { kill(child, signalNumber); }
    // The wait status; false when the program has not ended in time.
    [[nodiscard]] bool WaitForEnd(int& status)
    {
        // Polls with WNOHANG; status is filled only when waitpid reports this child, and ended
        // then keeps the destructor from killing it.
        ended = WaitFor([&] { return waitpid(child, &status, WNOHANG) == child; });
        return ended;
    }
    std::string Output() const { return ReadWholeFile(output); }

private:
    std::string output;
    pid_t child = -1;
    bool ended = false;
};

// Gives a reason on failure: the signal number when the program was killed, otherwise the exit
// code.
testing::AssertionResult ExitedWith(int status, int code)
{
    if (WIFEXITED(status) && WEXITSTATUS(status) == code) return testing::AssertionSuccess();
    if (WIFSIGNALED(status)) return testing::AssertionFailure() << "ended by signal " << WTERMSIG(status);
    return testing::AssertionFailure() << "exit code " << WEXITSTATUS(status);
}

// Last line of text with its trailing newline: for "a\nb\n", end is 3, the search from 2 finds
// '\n' at 1, giving "b\n"; text with no earlier newline, and empty text, come back whole.
std::string LastLine(const std::string& text)
{
    const size_t end = text.empty() ? 0 : text.size() - 1;
    const size_t start = text.rfind('\n', end == 0 ? 0 : end - 1);
    return start == std::string::npos ? text : text.substr(start + 1);
}

// Until the log is open, a quit signal would meet the default action.
void WaitUntilStarted(const ClsUserWorld& world)
{
    // The log line shows the log is open, and client.db existing shows the database was created.
    ASSERT_TRUE(WaitFor([&] { return world.LogHas("Opening LogFile : "); }));
    ASSERT_TRUE(WaitFor([&] { return std::filesystem::exists(world.Folder() + "client.db"); }));
}

// The one error every start logs here, since the test host never resolves; it is cut from the log
// before looking for other errors.
constexpr const char* syncFailure = "Error: Connection to Lumivox server failed\n";

class ProgramQuitTest : public testing::TestWithParam<int>
{
};

TEST_P(ProgramQuitTest, RunsAloneAndQuitsInOrder)
{
    ClsUserWorld world;
    // A server name that never resolves: start-up's synchronisation fails
    // the same way on every machine, and before the second copy starts.
    world.Set("LUMIVOX_TEST_REST_HOST", "invalid.");
    ClsProgramRun first(world, "first");
    WaitUntilStarted(world);
    ASSERT_TRUE(WaitFor([&] { return world.LogHas("Upgraded to version = 69\n"); })) << world.LogText();
    ASSERT_TRUE(WaitFor([&] { return world.LogHas(syncFailure); })) << world.LogText();
    // Snapshot used to prove the second copy writes nothing to the log.
    const std::string logBefore = world.LogText();

    ClsProgramRun second(world, "second");
    int status = 0;
    // While the first copy runs, the second ends by itself with exit code 255 and prints nothing.
    ASSERT_TRUE(second.WaitForEnd(status));
    EXPECT_TRUE(ExitedWith(status, 255));
    EXPECT_EQ(second.Output(), "");
    EXPECT_EQ(world.LogText(), logBefore) << "the second copy must leave the log alone";

    // SIGTERM or SIGINT by instance: each must give exit code 0 with the log closed last.
    first.Send(GetParam());
    ASSERT_TRUE(first.WaitForEnd(status));
    EXPECT_TRUE(ExitedWith(status, 0));
    // The log's last line starts with the closing mark, so nothing was written after the log was
    // closed.
    EXPECT_EQ(LastLine(world.LogText()).rfind("Closing LogFile : ", 0), 0u) << world.LogText();
    EXPECT_EQ(IntegrityCheck(world.Folder() + "client.db"), "ok");
    EXPECT_EQ(StoredVersion(world.Folder() + "client.db"), "69");
    EXPECT_TRUE(world.LogHas("Upgraded to version = 69\n"));
    EXPECT_TRUE(HasSettingsTable(world.Folder() + "client.db"));
    EXPECT_FALSE(std::filesystem::exists(world.Folder() + CrashReportName));
    std::string log = world.LogText();
    // With the sync failure cut out, any other "Error" left in the log fails the test.
    log.erase(log.find(syncFailure), std::strlen(syncFailure));
    EXPECT_EQ(log.find("Error"), std::string::npos) << log;
}

// sigabbrev_np gives names without the SIG prefix, so the instances are named TERM and INT.
INSTANTIATE_TEST_SUITE_P(Signals, ProgramQuitTest, testing::Values(SIGTERM, SIGINT),
                         [](const auto& info) { return std::string(sigabbrev_np(info.param)); });

TEST(ProgramTest, CrashLeavesAReportThatTheNextStartFinds)
{
    ClsUserWorld world;
    {
        ClsProgramRun crashing(world, "crashing");
        WaitUntilStarted(world);
        crashing.Send(SIGSEGV);
        int status = 0;
        ASSERT_TRUE(crashing.WaitForEnd(status));
        // The run must die by SIGSEGV itself rather than exit with a code.
        ASSERT_TRUE(WIFSIGNALED(status)) << "exit code " << WEXITSTATUS(status);
        EXPECT_EQ(WTERMSIG(status), SIGSEGV);
    }
    // The report starts with its header line and names the signal number on a line of its own.
    const std::string report = ReadWholeFile(world.Folder() + CrashReportName);
    EXPECT_EQ(report.rfind("Lumivox crash report\n", 0), 0u) << report;
    EXPECT_NE(report.find("\nsignal: " + std::to_string(SIGSEGV) + "\n"), std::string::npos) << report;

    // The crashing run's other threads go on while the report is written and
    // may already have found it: only the next run's own log tells that it
    // has started.
    std::filesystem::remove(world.Folder() + "Lumivox.log");
    ClsProgramRun next(world, "next");
    ASSERT_TRUE(WaitFor([&] { return world.LogHas("Diagnostics: Lumivox quit unexpectedly."); }))
        << world.LogText();
    next.Send(SIGTERM);
    int status = 0;
    ASSERT_TRUE(next.WaitForEnd(status));
    EXPECT_TRUE(ExitedWith(status, 0));
    // A clean exit of the next run leaves the report byte for byte as it was.
    EXPECT_EQ(ReadWholeFile(world.Folder() + CrashReportName), report) << "kept until it was dealt with";
}

TEST(ProgramTest, GarbageDatabaseIsSetAsideAndAFreshOneCreated)
{
    ClsUserWorld world;
    std::filesystem::create_directory(world.Folder());
    // 4096 bytes of one repeated value, which the program cannot open as its database.
    const std::string garbage(4096, '\x5a');
    world.root.File("data/Lumivox/client.db", garbage);

    ClsProgramRun run(world, "run");
    ASSERT_TRUE(WaitFor([&] { return world.LogHas("Database set aside as "); })) << world.LogText();
    run.Send(SIGTERM);
    int status = 0;
    ASSERT_TRUE(run.WaitForEnd(status));
    EXPECT_TRUE(ExitedWith(status, 0));

    EXPECT_TRUE(world.LogHas("Failed to open database " + world.Folder() + "client.db")) << world.LogText();
    std::vector<std::string> copies;
    for (const auto& entry : std::filesystem::directory_iterator(world.Folder()))
        if (entry.path().filename().string().rfind("client_", 0) == 0) copies.push_back(entry.path());
    // Exactly one client_ file exists, holding the set-aside bytes unchanged; the new client.db
    // must pass the integrity check at version 69 with its settings table.
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(ReadWholeFile(copies[0]), garbage);
    EXPECT_EQ(IntegrityCheck(world.Folder() + "client.db"), "ok");
    EXPECT_EQ(StoredVersion(world.Folder() + "client.db"), "69");
    EXPECT_TRUE(HasSettingsTable(world.Folder() + "client.db"));
}

TEST(ProgramTest, NoFolderToWriteToEndsWithAMessage)
{
    ClsUserWorld world;
    // With XDG_DATA_HOME unset and HOME naming a regular file, there is no folder for data; HOME
    // is unset first because Set does not replace.
    world.Unset("XDG_DATA_HOME");
    world.Unset("HOME");
    world.Set("HOME", world.root.File("not-a-folder", "x"));
    ClsProgramRun run(world, "run");
    int status = 0;
    ASSERT_TRUE(run.WaitForEnd(status));
    // Exit code 1, and the message is the whole of the output.
    EXPECT_TRUE(ExitedWith(status, 1));
    EXPECT_EQ(run.Output(),
              "Error: Cannot find a suitable directory to write data to.\n\nPlease contact support\n");
}

} // namespace

TEST(ProgramTest, FindsItsFontsFromAnotherWorkingFolder)
{
    ClsUserWorld world;
    // Started inside home, which holds no program files, so the fonts must be found through the
    // resource folder the program works out itself.
    ClsProgramRun run(world, "run", world.root.Path() + "home");
    WaitUntilStarted(world);
    run.Send(SIGTERM);
    int status = 0;
    ASSERT_TRUE(run.WaitForEnd(status));
    EXPECT_TRUE(ExitedWith(status, 0));

    const std::string log = world.LogText();
    const std::string mark = "UI resource folder: ";
    const size_t at = log.find(mark);
    ASSERT_NE(at, std::string::npos) << log;
    // The folder is the rest of the marked log line, up to its newline.
    const std::string folder = log.substr(at + mark.size(), log.find('\n', at) - at - mark.size());
    for (const char* name : {"inter-regular.ttf", "inter-bold.ttf", "material_icons.ttf", "faticons_normal.ttf"})
    {
        ClsFontFace face;
        // Each named font must load at size 16 from that folder.
        EXPECT_TRUE(face.Load((folder + name).c_str(), 16)) << folder << name;
    }
}
