// Runs the built program as a user would, with its home and XDG folders in
// a folder of the test's own and no display.

#include "ProgramTestSupport.h"
#include "net/LocalServer.h"
#include "net/SyncLibrary.h"
#include "net/TestCertificates.h"

#include "accounts/Client.h"
#include "accounts/Session.h"
#include "data/DatabaseFile.h"
#include "data/Settings.h"
#include "library/DatabaseUpgrade.h"
#include "net/DataManager.h"
#include "graphics/FontFace.h"
#include "platform/CrashReport.h"

#include <sstream>

namespace
{

// The operator is told through the message dialog, which logs what it shows:
// the server out of reach, and what that means for a computer whose
// registration could not be sent.
constexpr const char* syncFailure =
    "ClsMessageView::Show(\"Connection to Lumivox server failed\n\nUntil it is registered, this computer can "
    "neither log in nor make playlists or arrangements; edits of those here are kept, and sent once it is "
    "registered. It is registered the next time the Lumivox server is reached, or when you log in.\")\n";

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
    const std::string logBefore = world.LogText();

    ClsProgramRun second(world, "second");
    int status = 0;
    ASSERT_TRUE(second.WaitForEnd(status));
    EXPECT_TRUE(ExitedWith(status, 255));
    EXPECT_EQ(second.Output(), "");
    // The first copy may retry its synchronisation meanwhile; the second
    // must neither start the log afresh nor write to it.
    const std::string logAfter = world.LogText();
    ASSERT_EQ(logAfter.rfind(logBefore, 0), 0u) << "the second copy must leave the log alone";
    std::string added = logAfter.substr(logBefore.size());
    for (size_t at; (at = added.find(syncFailure)) != std::string::npos;)
        added.erase(at, std::strlen(syncFailure));
    std::istringstream lines(added);
    for (std::string line; std::getline(lines, line);)
        EXPECT_EQ(line.rfind("getaddrinfo() failed", 0), 0u)
            << "the second copy must leave the log alone: " << line;

    first.Send(GetParam());
    ASSERT_TRUE(first.WaitForEnd(status));
    EXPECT_TRUE(ExitedWith(status, 0));
    EXPECT_EQ(LastLine(world.LogText()).rfind("Closing LogFile : ", 0), 0u) << world.LogText();
    EXPECT_EQ(IntegrityCheck(world.Folder() + "client.db"), "ok");
    EXPECT_EQ(StoredVersion(world.Folder() + "client.db"), "69");
    EXPECT_TRUE(world.LogHas("Upgraded to version = 69\n"));
    EXPECT_TRUE(HasSettingsTable(world.Folder() + "client.db"));
    EXPECT_FALSE(std::filesystem::exists(world.Folder() + CrashReportName));
    std::string log = world.LogText();
    log.erase(log.find(syncFailure), std::strlen(syncFailure));
    EXPECT_EQ(log.find("Error"), std::string::npos) << log;
}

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
        ASSERT_TRUE(WIFSIGNALED(status)) << "exit code " << WEXITSTATUS(status);
        EXPECT_EQ(WTERMSIG(status), SIGSEGV);
    }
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
    EXPECT_EQ(ReadWholeFile(world.Folder() + CrashReportName), report) << "kept until it was dealt with";
}

TEST(ProgramTest, GarbageDatabaseIsSetAsideAndAFreshOneCreated)
{
    ClsUserWorld world;
    std::filesystem::create_directory(world.Folder());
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
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(ReadWholeFile(copies[0]), garbage);
    EXPECT_EQ(IntegrityCheck(world.Folder() + "client.db"), "ok");
    EXPECT_EQ(StoredVersion(world.Folder() + "client.db"), "69");
    EXPECT_TRUE(HasSettingsTable(world.Folder() + "client.db"));
}

TEST(ProgramTest, NoFolderToWriteToEndsWithAMessage)
{
    ClsUserWorld world;
    world.Unset("XDG_DATA_HOME");
    world.Unset("HOME");
    world.Set("HOME", world.root.File("not-a-folder", "x"));
    ClsProgramRun run(world, "run");
    int status = 0;
    ASSERT_TRUE(run.WaitForEnd(status));
    EXPECT_TRUE(ExitedWith(status, 1));
    const std::string blocked = world.root.Path() + "not-a-folder: not a folder";
    EXPECT_EQ(run.Output(),
              "Error: Lumivox cannot make a folder for its data:\n\n" + blocked + "\n" + blocked +
                  "\n\nMake the folder's parent writable, or set XDG_DATA_HOME to a folder that "
                  "you can write to, then start Lumivox again.\n");
}

// The lock belongs to the data, not to the session: a second copy given
// another runtime folder still finds the first one, and an earlier run's log
// is kept and added to.
TEST(ProgramTest, ASecondCopyWithAnotherRuntimeFolderLeavesTheDataAlone)
{
    ClsUserWorld world;
    std::filesystem::create_directory(world.Folder());
    const std::string earlier = "an earlier run's line\n";
    world.root.File("data/Lumivox/Lumivox.log", earlier);
    ClsProgramRun first(world, "first");
    WaitUntilStarted(world);
    const std::string logBefore = world.LogText();
    EXPECT_EQ(logBefore.rfind(earlier, 0), 0u) << logBefore;

    const std::string otherRuntime = world.root.Path() + "run2";
    std::filesystem::create_directory(otherRuntime);
    chmod(otherRuntime.c_str(), 0700);
    world.Unset("XDG_RUNTIME_DIR");
    world.Set("XDG_RUNTIME_DIR", otherRuntime);
    ClsProgramRun second(world, "second");
    int status = 0;
    ASSERT_TRUE(second.WaitForEnd(status));
    EXPECT_TRUE(ExitedWith(status, 255));
    EXPECT_EQ(second.Output(), "");
    EXPECT_EQ(world.LogText().rfind(logBefore, 0), 0u) << world.LogText();

    first.Send(SIGTERM);
    ASSERT_TRUE(first.WaitForEnd(status));
    EXPECT_TRUE(ExitedWith(status, 0));
    EXPECT_EQ(world.LogText().find('\0'), std::string::npos);
}

TEST(ProgramTest, WithoutItsFontsItStopsAndNamesTheFoldersItSearched)
{
    ClsUserWorld world;
    const std::string bin = world.root.Path() + "bin/";
    std::filesystem::create_directory(bin);
    ASSERT_TRUE(std::filesystem::copy_file(LUMIVOX_PROGRAM, bin + "lumivox"));
    ClsProgramRun run(world, "run", "", bin + "lumivox");
    int status = 0;
    ASSERT_TRUE(run.WaitForEnd(status));
    EXPECT_TRUE(ExitedWith(status, 1));
    EXPECT_EQ(run.Output(), "Error: Cannot find the folder of Lumivox's fonts. Looked in:\n" + bin +
                                "share/lumivox/ui/\n" + bin + "../share/lumivox/ui/\n\nPlease install Lumivox again.\n");
    EXPECT_FALSE(std::filesystem::exists(world.Folder() + "client.db"));
}

// The processes the program started that are still there (a box's).
std::vector<pid_t> ChildrenOf(pid_t parent)
{
    std::vector<pid_t> children;
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(parent) + "/task", error))
    {
        std::istringstream listed(ReadWholeFile(task.path() / "children"));
        for (pid_t child = 0; listed >> child;)
            children.push_back(child);
    }
    return children;
}

// Whether the process has ended (or is only a corpse no one has reaped yet).
bool ProcessEnded(pid_t process)
{
    const std::string stat = ReadWholeFile("/proc/" + std::to_string(process) + "/stat");
    return stat.empty() || stat.find(") Z ") != std::string::npos;
}

// An X core font for the X server, of the kind the window system's own box
// asks for (medium, upright, normal width, 12 points): one glyph, which
// stands in for every character.
std::string WriteBoxFont(const ClsUserWorld& world)
{
    const std::string name = "-lumivox-box-medium-r-normal--13-120-75-75-c-80-iso8859-1";
    std::string glyph = "STARTCHAR box\nENCODING 0\nSWIDTH 615 0\nDWIDTH 8 0\nBBX 8 13 0 -2\nBITMAP\n";
    for (int row = 0; row < 13; ++row)
        glyph += row < 2 || row > 10 ? "00\n" : "7E\n";
    std::filesystem::create_directory(world.root.Path() + "fonts");
    world.root.File("fonts/box.bdf", "STARTFONT 2.1\nFONT " + name +
                                         "\nSIZE 12 75 75\nFONTBOUNDINGBOX 8 13 0 -2\nSTARTPROPERTIES 2\n"
                                         "FONT_ASCENT 11\nFONT_DESCENT 2\nENDPROPERTIES\nCHARS 1\n" +
                                         glyph + "ENDCHAR\nENDFONT\n");
    world.root.File("fonts/fonts.dir", "1\nbox.bdf " + name + "\n");
    return world.root.Path() + "fonts";
}

// What shows the start-up box: zenity (a stand-in of the test's own); the
// window system's own box when there is no zenity; xmessage when that box
// has no font it can use either.
enum class BoxShownBy
{
    Zenity,
    Sdl,
    Xmessage
};

// A box shown before the event loop runs holds the main thread until OK;
// the quit signals still end the program, at once, as a start that failed,
// and its box with it.
class ProgramStartBoxTest : public testing::TestWithParam<std::tuple<BoxShownBy, int>>
{
};

TEST_P(ProgramStartBoxTest, AQuitSignalEndsTheProgramAndItsStartUpErrorBox)
{
    const BoxShownBy shownBy = std::get<0>(GetParam());
    ClsUserWorld world;
    // The X server's own fonts have none that the window system's box takes.
    std::string fonts = "built-ins";
    if (shownBy == BoxShownBy::Sdl) fonts += "," + WriteBoxFont(world);
    const ClsXServer server({"-screen", "0", "1280x800x24", "-fp", fonts});
    ASSERT_FALSE(server.display.empty()) << "Xvfb did not start";
    ShowWindowsOn(world, server);
    // Only the box program of the case is on PATH.
    const std::string tools = world.root.Path() + "tools/";
    std::filesystem::create_directory(tools);
    world.Unset("PATH");
    const std::string boxRecord = tools + "box.pid";
    switch (shownBy)
    {
    case BoxShownBy::Zenity:
    {
        // Notes its process id and waits for OK.
        const std::string zenity =
            world.root.File("tools/zenity", "#!/bin/sh\necho $$ > " + boxRecord + ".tmp\nmv " + boxRecord +
                                                ".tmp " + boxRecord + "\nexec sleep 600\n");
        std::filesystem::permissions(zenity, std::filesystem::perms::owner_all);
        world.Set("PATH", tools + ":" + std::getenv("PATH"));
        break;
    }
    case BoxShownBy::Sdl:
        world.Set("PATH", tools);
        break;
    case BoxShownBy::Xmessage:
    {
        const std::string xmessage = server.Run("command -v xmessage");
        if (xmessage.empty()) GTEST_SKIP() << "no xmessage installed";
        std::filesystem::create_symlink(xmessage.substr(0, xmessage.find('\n')), tools + "xmessage");
        world.Set("PATH", tools);
        break;
    }
    }
    // Without its fonts, the program stops at a box that says so.
    const std::string bin = world.root.Path() + "bin/";
    std::filesystem::create_directory(bin);
    ASSERT_TRUE(std::filesystem::copy_file(LUMIVOX_PROGRAM, bin + "lumivox"));
    ClsProgramRun run(world, "run", "", bin + "lumivox");
    pid_t box = 0;
    ASSERT_TRUE(WaitFor(
        [&]
        {
            if (shownBy == BoxShownBy::Zenity)
            {
                box = std::filesystem::exists(boxRecord) ? std::stoi(ReadWholeFile(boxRecord)) : 0;
                return box > 0;
            }
            // Once the box is on screen, every earlier attempt has ended.
            const std::vector<pid_t> children = ChildrenOf(run.Id());
            box = children.size() == 1 ? children[0] : 0;
            return box > 0 && !server.Run("xdotool search --name '^Error$' 2>/dev/null").empty();
        },
        windowPatience))
        << run.Output();
    int status = 0;
    ASSERT_FALSE(run.HasEnded(status)) << "the box waits for OK";
    const auto sent = std::chrono::steady_clock::now();
    run.Send(std::get<1>(GetParam()));
    ASSERT_TRUE(run.WaitForEnd(status));
    EXPECT_LT(std::chrono::steady_clock::now() - sent, std::chrono::seconds(1));
    EXPECT_TRUE(ExitedWith(status, 1));
    EXPECT_TRUE(WaitFor([&] { return ProcessEnded(box); }));
}

void PrintTo(BoxShownBy shownBy, std::ostream* out)
{
    constexpr const char* names[] = {"Zenity", "Sdl", "Xmessage"};
    *out << names[static_cast<int>(shownBy)];
}

std::string StartBoxCaseName(const testing::TestParamInfo<std::tuple<BoxShownBy, int>>& info)
{
    return testing::PrintToString(std::get<0>(info.param)) + sigabbrev_np(std::get<1>(info.param));
}

INSTANTIATE_TEST_SUITE_P(Boxes, ProgramStartBoxTest,
                         testing::Combine(testing::Values(BoxShownBy::Zenity, BoxShownBy::Sdl, BoxShownBy::Xmessage),
                                          testing::Values(SIGTERM, SIGINT)),
                         StartBoxCaseName);

// A test leaves nothing running: what the program started goes with the run,
// even when the program itself is ended before it could end them.
TEST(ProgramRunTest, WhatTheProgramStartedEndsWithTheRun)
{
    ClsUserWorld world;
    const std::string record = world.root.Path() + "started.pid";
    const std::string program = world.root.File(
        "program", "#!/bin/sh\nsleep 600 &\necho $! > " + record + ".tmp\nmv " + record + ".tmp " + record +
                       "\nexec sleep 600\n");
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    pid_t started = 0;
    {
        ClsProgramRun run(world, "run", "", program);
        ASSERT_TRUE(WaitFor([&] { return std::filesystem::exists(record); })) << run.Output();
        started = std::stoi(ReadWholeFile(record));
        ASSERT_FALSE(ProcessEnded(started));
    }
    EXPECT_TRUE(WaitFor([&] { return ProcessEnded(started); }));
}

// The program started with its data folder on a small disk of its own,
// mounted with options in a mount namespace that ends with the program;
// setUp (sh, the folder in $0) runs there first. The disk is mounted on
// mountPoint in place of the data folder when one is given. Empty when this
// process may not mount (it takes root, as the test machines run).
std::string ProgramOnOwnDisk(const ClsUserWorld& world, const std::string& options, const std::string& setUp,
                             std::string mountPoint = "")
{
    if (std::system("unshare --mount --propagation private true 2>/dev/null") != 0) return "";
    if (mountPoint.empty()) mountPoint = world.Folder();
    std::filesystem::create_directories(mountPoint);
    const std::string script = world.root.File(
        "on-own-disk", "#!/bin/sh\nexec unshare --mount --propagation private sh -c 'mount -t tmpfs -o " +
                           options + " tmpfs \"$0\" && " + setUp + " && exec \"$1\"' '" + mountPoint + "' '" +
                           LUMIVOX_PROGRAM + "'\n");
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    return script;
}

// What the program says when its start fails, as it must, with exit code 1.
std::string FailedStartOutput(const ClsUserWorld& world, const std::string& program)
{
    ClsProgramRun run(world, "run", "", program);
    int status = 0;
    if (!run.WaitForEnd(status)) return "(no end)";
    EXPECT_TRUE(ExitedWith(status, 1));
    return run.Output();
}

// The first file the program writes is its lock: a data folder that refuses
// it is said as such, not as a doubt about other copies.
TEST(ProgramTest, AReadOnlyDataFolderIsNamedAsTheCause)
{
    ClsUserWorld world;
    const std::string program = ProgramOnOwnDisk(world, "ro,size=64k", "true");
    if (program.empty()) GTEST_SKIP() << "no mount namespace of the test's own";
    EXPECT_EQ(FailedStartOutput(world, program),
              "Error: Lumivox cannot write to its folder " + world.Folder() + " (" + world.Folder() +
                  "Lumivox.lock: Read-only file system).\n\nMake the folder writable, then start "
                  "Lumivox again.\n");
}

// A data folder whose parent refuses it: the message names the folder that
// could not be made and why.
TEST(ProgramTest, ADataFolderThatCannotBeMadeIsNamedWithItsCause)
{
    ClsUserWorld world;
    world.Unset("HOME");
    const std::string parent = world.root.Path() + "data";
    const std::string program = ProgramOnOwnDisk(world, "ro,size=64k", "true", parent);
    if (program.empty()) GTEST_SKIP() << "no mount namespace of the test's own";
    EXPECT_EQ(FailedStartOutput(world, program),
              "Error: Lumivox cannot make a folder for its data:\n\n" + parent +
                  "/Lumivox: Read-only file system\n\nMake the folder's parent writable, or set "
                  "XDG_DATA_HOME to a folder that you can write to, then start Lumivox again.\n");
}

// A database at the newest version is only read at start, and a log whose
// last block has room still writes: the full disk is told all the same.
TEST(ProgramTest, AFullDiskIsToldWhateverTheDatabasesVersion)
{
    ClsUserWorld world;
    world.Set("LUMIVOX_TEST_REST_HOST", "invalid.");
    const std::string database = world.root.Path() + "newest.db";
    {
        ASSERT_TRUE(ClsDatabase::Instance().Open(ClsString::FromText(database.c_str()), 1000));
        ClsString error;
        ASSERT_TRUE(UpgradeDatabase(error)) << error.CStr();
        ClsSettings::Destroy();
        ClsDatabase::Destroy();
    }
    const std::string program = ProgramOnOwnDisk(
        world, "size=2m",
        "cp " + database +
            " \"$0/client.db\" && echo earlier > \"$0/Lumivox.log\" && "
            "{ cat /dev/zero > \"$0/filler\" 2>/dev/null; rm -f \"$0/client.db-journal\"; true; }");
    if (program.empty()) GTEST_SKIP() << "no mount namespace of the test's own";
    ClsProgramRun run(world, "run", "", program);
    // The disk is the program's alone: its log is read through its own root.
    const std::string log = "/proc/" + std::to_string(run.Id()) + "/root" + world.Folder() + "Lumivox.log";
    const std::string told = "ClsMessageView::Show(\"The disk is full: Lumivox cannot write to its folder " +
                             world.Folder() + ".\n\nMake room on the disk, then start Lumivox again.\")\n";
    ASSERT_TRUE(WaitFor([&] { return ReadWholeFile(log).find(told) != std::string::npos; }))
        << ReadWholeFile(log);
    run.Send(SIGTERM);
    int status = 0;
    ASSERT_TRUE(run.WaitForEnd(status));
    EXPECT_TRUE(ExitedWith(status, 0));
}

// The program started as root without root's right to read and write every
// file, as any other user starts it: a file's mode and owner then count.
// Empty when this process cannot give up that right.
std::string ProgramWithoutFileRights(const ClsUserWorld& world)
{
    const std::string dropped = "setpriv --bounding-set=-dac_override,-dac_read_search "
                                "--inh-caps=-dac_override,-dac_read_search";
    if (std::system((dropped + " true 2>/dev/null").c_str()) != 0) return "";
    const std::string script =
        world.root.File("without-file-rights", "#!/bin/sh\nexec " + dropped + " '" + LUMIVOX_PROGRAM + "'\n");
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    return script;
}

// A client.db of the newest version at path, owned by owner with mode.
void StoreDatabase(const std::string& path, uid_t owner, mode_t mode)
{
    ASSERT_TRUE(ClsDatabase::Instance().Open(ClsString::FromText(path.c_str()), 1000));
    ClsString error;
    ASSERT_TRUE(UpgradeDatabase(error)) << error.CStr();
    ClsSettings::Destroy();
    ClsDatabase::Destroy();
    ASSERT_EQ(chown(path.c_str(), owner, 0), 0);
    ASSERT_EQ(chmod(path.c_str(), mode), 0);
}

// The program without root's file rights over such a client.db.
std::string ProgramOverStoredDatabase(const ClsUserWorld& world, uid_t owner, mode_t mode)
{
    std::filesystem::create_directories(world.Folder());
    StoreDatabase(world.Folder() + "client.db", owner, mode);
    return ProgramWithoutFileRights(world);
}

// A start that stops at an error in the window, whose only answer is Quit:
// how the program is started (empty to skip the case) and what it says.
struct ClsFailedStart
{
    const char* name;
    std::function<std::string(const ClsUserWorld&)> program;
    std::function<std::string(const ClsUserWorld&)> told;
};

const ClsFailedStart failedStarts[] = {
    {"ReadOnlyDatabase",
     [](const ClsUserWorld& world) { return ProgramOverStoredDatabase(world, 0, 0444); },
     [](const ClsUserWorld& world)
     {
         return "The database " + world.Folder() +
                "client.db is read-only: Lumivox cannot save anything to it.\n\nMake the file writable, "
                "then start Lumivox again.";
     }},
    {"DatabaseOfAnotherUser",
     [](const ClsUserWorld& world) { return ProgramOverStoredDatabase(world, 4321, 0600); },
     [](const ClsUserWorld& world)
     {
         return "Lumivox has no permission to read and write its database:\n\n" + world.Folder() +
                "client.db\n\nMake the file readable and writable for your user (it may belong to another "
                "one), then start Lumivox again.";
     }},
    {"FullDiskAtTheFirstStart",
     [](const ClsUserWorld& world)
     {
         // The lock and the log are there before the disk fills up.
         return ProgramOnOwnDisk(world, "size=2m",
                                 "touch \"$0/Lumivox.lock\" && echo earlier > \"$0/Lumivox.log\" && "
                                 "{ cat /dev/zero > \"$0/filler\" 2>/dev/null; true; }");
     },
     [](const ClsUserWorld& world)
     {
         return "The disk is full: Lumivox cannot write to its folder " + world.Folder() +
                ".\n\nMake room on the disk, then start Lumivox again.";
     }},
};

void PrintTo(const ClsFailedStart& start, std::ostream* out)
{
    *out << start.name;
}

class ProgramFailedStartTest : public testing::TestWithParam<ClsFailedStart>
{
};

// The error names what the operator can mend; a quit signal there ends the
// program as Quit would, as a start that failed.
TEST_P(ProgramFailedStartTest, TheErrorNamesTheCauseAndAQuitSignalEndsItAsAFailedStart)
{
    ClsUserWorld world;
    world.Set("LUMIVOX_TEST_REST_HOST", "invalid.");
    const std::string program = GetParam().program(world);
    if (program.empty()) GTEST_SKIP() << "this process cannot set the case up";
    ClsProgramRun run(world, "run", "", program);
    // Read through the program's own root: a disk of its own is its alone.
    const std::string log = "/proc/" + std::to_string(run.Id()) + "/root" + world.Folder() + "Lumivox.log";
    std::string told = "Error: " + GetParam().told(world) + "\n";
    for (size_t at = told.find('\n'); at + 1 < told.size(); at = told.find('\n', at))
        told.replace(at, 1, "\\x0A");
    ASSERT_TRUE(WaitFor([&] { return ReadWholeFile(log).find(told) != std::string::npos; }))
        << ReadWholeFile(log) << run.Output();
    run.Send(SIGTERM);
    int status = 0;
    ASSERT_TRUE(run.WaitForEnd(status));
    EXPECT_TRUE(ExitedWith(status, 1));
}

INSTANTIATE_TEST_SUITE_P(Causes, ProgramFailedStartTest, testing::ValuesIn(failedStarts),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace

TEST(ProgramTest, FindsItsFontsFromAnotherWorkingFolder)
{
    ClsUserWorld world;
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
    const std::string folder = log.substr(at + mark.size(), log.find('\n', at) - at - mark.size());
    for (const char* name : {"inter-regular.ttf", "inter-bold.ttf", "material_icons.ttf", "faticons_normal.ttf"})
    {
        ClsFontFace face;
        EXPECT_TRUE(face.Load((folder + name).c_str(), 16)) << folder << name;
    }
}

TEST(ProgramTest, OpensItsWindowWithTheThemeBackgroundAndQuitsInOrder)
{
    const ClsXServer server;
    ASSERT_FALSE(server.display.empty()) << "Xvfb did not start";
    ClsUserWorld world;
    ShowWindowsOn(world, server);
    SetUpTheme();
    const ClsColour& background = Theme().background;
    const std::vector<uint8_t> expected = {ValueByte(background.red), ValueByte(background.green),
                                           ValueByte(background.blue)};

    ClsProgramRun run(world, "run");
    WaitUntilStarted(world);
    // The operator's window stands inset on the one monitor, 100 pixels from
    // the screen's edges; its middle may hold the dialog that says the
    // server could not be reached, so points of the library panel near the
    // window's left edge are read (the lyric preview fills its right part).
    RgbaPicture screen;
    // A fresh database and a first window take a while under the sanitizers.
    const auto giveUp = std::chrono::steady_clock::now() + 4 * patience;
    bool shown = false;
    // Start-up cannot reach the server here, so a dialog may soon shade the
    // window: its background is the theme's, or the theme's under the shade.
    while (!shown && std::chrono::steady_clock::now() < giveUp)
        shown = server.Screenshot(screen) && PixelAt(screen, 150, 150) == PixelAt(screen, 104, 580) &&
                PixelAt(screen, 150, 150) != PixelAt(screen, 20, 20) &&
                (PixelAt(screen, 150, 150) == expected || world.LogHas("Connection to Lumivox server failed"));
    // Kept for a person to look at.
    if (const char* folder = std::getenv("LUMIVOX_BINARY_DIR"))
    {
        EXPECT_TRUE(WritePng(std::string(folder) + "/operator-window.png", screen));
    }
    EXPECT_TRUE(shown) << world.LogText();
    EXPECT_NE(PixelAt(screen, 20, 20), expected) << "the window is inset from the screen's edge";

    run.Send(SIGTERM);
    int status = 0;
    ASSERT_TRUE(run.WaitForEnd(status));
    EXPECT_TRUE(ExitedWith(status, 0)) << run.Output();
    EXPECT_EQ(LastLine(world.LogText()).rfind("Closing LogFile : ", 0), 0u) << world.LogText();
}

// The operator's window of a program run on the test's X server.
struct ClsOperatorWindow
{
    // Waits until the window is shown; false when it is not in time.
    [[nodiscard]] bool Find(const ClsXServer& server)
    {
        if (!WaitFor(
                [&]
                {
                    id = server.Run("xdotool search --onlyvisible --classname lumivox 2>/dev/null | head -n 1");
                    return !id.empty();
                },
                windowPatience))
            return false;
        id.erase(id.find_last_not_of("\n") + 1);
        const std::string geometry = server.Run("xdotool getwindowgeometry --shell " + id);
        const auto value = [&](const char* key)
        {
            const size_t at = geometry.find(key);
            return at == std::string::npos ? 0 : std::atoi(geometry.c_str() + at + strlen(key));
        };
        width = value("WIDTH=");
        height = value("HEIGHT=");
        return width > 0 && height > 0;
    }
    void Click(const ClsXServer& server, const ClsButtonSpot& spot) const
    {
        server.Run("xdotool mousemove --window " + id + " " + std::to_string(spot.x) + " " + std::to_string(spot.y) +
                   " click 1");
    }

    std::string id;
    int32_t width = 0;
    int32_t height = 0;
};

// A data folder whose path is longer than the database can take: the notice
// that says so shows the path shortened, so that it fits the window and its
// Quit can be clicked, which ends the program as a start that failed.
TEST(ProgramWindowTest, TheNoticeOfAPathTooLongFitsTheWindow)
{
    ClsXServer server;
    ASSERT_FALSE(server.display.empty()) << "Xvfb did not start";
    ClsUserWorld world;
    ShowWindowsOn(world, server);
    std::string data = world.root.Path() + "data/";
    while (data.size() + std::strlen("Lumivox/client.db") <= LongestDatabasePath())
    {
        data += std::string(60, 'f') + "/";
        std::filesystem::create_directory(data);
    }
    world.Unset("XDG_DATA_HOME");
    world.Set("XDG_DATA_HOME", data);
    const std::string path = data + "Lumivox/client.db";
    ClsProgramRun run(world, "run");
    ClsOperatorWindow window;
    ASSERT_TRUE(window.Find(server)) << run.Output();
    const std::string message =
        "The path of the database is too long: " + std::to_string(path.size()) + " bytes, where at most " +
        std::to_string(LongestDatabasePath()) + " can be used.\n\n" + path.substr(0, 40) + "\u2026" + path.substr(path.size() - 59) +
        "\n\nGive Lumivox a data folder with a shorter path (XDG_DATA_HOME), then start Lumivox again.";
    const ClsButtonSpot quit = QuestionButtonCentre("Error", message.c_str(), {"Quit"}, 0, window.width, window.height);
    // Kept for a person to look at.
    if (const char* folder = std::getenv("LUMIVOX_BINARY_DIR"))
    {
        RgbaPicture screen;
        const std::string log = data + "Lumivox/Lumivox.log";
        ASSERT_TRUE(WaitFor([&]
                            { return ReadWholeFile(log).find("Error: The path of the database") != std::string::npos; }));
        EXPECT_TRUE(server.Screenshot(screen) && WritePng(std::string(folder) + "/path-too-long.png", screen));
    }
    int status = 0;
    ASSERT_TRUE(WaitFor(
        [&]
        {
            window.Click(server, quit);
            return run.HasEnded(status);
        },
        windowPatience))
        << run.Output();
    EXPECT_TRUE(ExitedWith(status, 1)) << run.Output();
}

// The database cannot be opened and an earlier run left a crash report: the
// questions come one at a time in the operator's window, the crash question
// first. "No" archives the report, then "Quit" on the error ends the program
// with a code that says the start failed.
TEST(ProgramWindowTest, StartUpQuestionsAreAnsweredByClicks)
{
    ClsXServer server;
    ASSERT_FALSE(server.display.empty()) << "Xvfb did not start";
    ClsUserWorld world;
    ShowWindowsOn(world, server);
    std::filesystem::create_directories(world.Folder() + "client.db");
    world.root.File("data/Lumivox/" + std::string(CrashReportName), "report");
    ClsProgramRun run(world, "run");

    ClsOperatorWindow window;
    ASSERT_TRUE(window.Find(server)) << world.LogText();
    const int32_t width = window.width;
    const int32_t height = window.height;

    const ClsButtonSpot no = QuestionButtonCentre(
        "Diagnostics",
        "Lumivox quit unexpectedly.\n\nDo you want to send information back to Lumivox to help fix this "
        "issue?\n\n(This contains no user information.)",
        {"Yes", "No"}, 1, width, height);
    const ClsButtonSpot quit =
        QuestionButtonCentre("Error", FolderInPlaceText(world).c_str(), {"Quit"}, 0, width, height);
    const auto click = [&](const ClsButtonSpot& spot) { window.Click(server, spot); };
    const std::string report = world.Folder() + CrashReportName;
    ASSERT_TRUE(WaitFor(
        [&]
        {
            click(no);
            return !std::filesystem::exists(report);
        },
        windowPatience))
        << world.LogText();
    int status = 0;
    click(quit);
    ASSERT_TRUE(run.WaitForEnd(status)) << world.LogText();
    EXPECT_TRUE(ExitedWith(status, 1)) << run.Output() << world.LogText();
    bool archived = false;
    for (const auto& entry : std::filesystem::directory_iterator(world.Folder()))
        archived |= entry.path().filename().string().rfind("lumivox-(", 0) == 0;
    EXPECT_TRUE(archived);
}

// A database upgraded by the program's own code, holding this installation's
// client and a signed-in session that start-up finds through the setting.
void StoreSignedInDatabase(const std::string& path, int64_t userId)
{
    ClsDatabase& database = ClsDatabase::Instance();
    ASSERT_TRUE(database.Open(ClsString::FromText(path.c_str()), 1000));
    ClsString error;
    ASSERT_TRUE(UpgradeDatabase(error)) << error.CStr();
    int32_t version = 0;
    ASSERT_TRUE(ClsSettings::Instance().GetInt(ClsString::FromText("version"), version));
    ClsClient client;
    client.id = 9;
    client.name = ClsString::FromText("Linux PC");
    client.buildVersion = ClsDataManager::buildVersion;
    client.databaseVersion = version;
    ASSERT_TRUE(client.Insert());
    ClsSession session;
    session.id = (int64_t{5} << 32) + 7;
    session.value = ClsString::FromText("token-1");
    session.idUser = userId;
    session.idClient = client.id;
    session.user = ClsPointer<ClsUser>::FromObject(new ClsUser);
    session.user->id = userId;
    session.user->email = ClsString::FromText("singer@example.org");
    ASSERT_TRUE(session.Insert());
    ClsVariant stored = ClsVariant::FromString(ClsString::FromText(std::to_string(session.id).c_str()));
    ASSERT_TRUE(ClsSettings::Instance().Set(ClsString::FromText("session"), stored));
    SetCurrentSession(ClsSession());
    ClsSettings::Destroy();
    ClsDatabase::Destroy();
}

TEST(ProgramSyncTest, SynchronisesTheLibraryOfAStoredSessionAndQuitsCleanly)
{
    const ClsTestCertificates& certificates = ClsTestCertificates::Get();
    ASSERT_TRUE(certificates.ok);
    ClsUserWorld world;
    constexpr int64_t userId = (int64_t{3} << 32) + 1;
    ClsSyncLibrary library;
    library.idUser = userId;
    const std::string fixtures = world.root.Path() + "fixtures.json";
    const std::string requests = world.root.Path() + "requests.log";
    ASSERT_TRUE(WriteTextFile(fixtures, library.FixturesJson()));
    ClsLocalServer server;
    ASSERT_TRUE(server.Start("rest_server.py", {"--cert", certificates.Pem("server"), "--key",
                                                certificates.Key("server"), "--log", requests, "--fixtures",
                                                fixtures}));
    world.Set("LUMIVOX_TEST_REST_HOST", "localhost");
    world.Set("LUMIVOX_TEST_PORT_MAP", "443:" + std::to_string(server.Port()));
    world.Set("SSL_CERT_FILE", certificates.Pem("ca"));
    std::filesystem::create_directories(world.Folder());
    const std::string database = world.Folder() + "client.db";
    ASSERT_NO_FATAL_FAILURE(StoreSignedInDatabase(database, userId));

    ClsProgramRun run(world, "sync");
    // The last answer of the batch handled: its time follows its line.
    ASSERT_TRUE(WaitFor([&] { return world.LogHas("GET /playlists/\n\t"); })) << world.LogText();
    run.Send(SIGTERM);
    int status = 0;
    ASSERT_TRUE(run.WaitForEnd(status));
    EXPECT_TRUE(ExitedWith(status, 0)) << run.Output();
    EXPECT_EQ(LastLine(world.LogText()).rfind("Closing LogFile : ", 0), 0u) << world.LogText();
    EXPECT_FALSE(world.LogHas("Failed to")) << world.LogText();
    EXPECT_EQ(QueryText(database, "SELECT COUNT(*) FROM Songs"), "3");
    EXPECT_EQ(QueryText(database, "SELECT COUNT(*) FROM Sections"), "3");
    EXPECT_EQ(QueryText(database, "SELECT COUNT(*) FROM Arrangements"), "5");
    EXPECT_EQ(QueryText(database, "SELECT name FROM Playlists"), "Service 0");
    EXPECT_EQ(QueryText(database, "SELECT COUNT(*) FROM PlaylistItems"), "2");
    EXPECT_NE(ReadWholeFile(requests).find("GET\t/users/\ttoken-1"), std::string::npos);
}
