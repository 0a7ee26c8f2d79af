// The file dialog asks the desktop portal first, then zenity. The portal is a
// small service of the test's own on a private session bus of its own; zenity
// is a script on the PATH that notes each start.
#include "platform/FileDialog.h"

#include "platform/ScopedEnvironment.h"
#include "platform/TempFolder.h"

#include <gtest/gtest.h>

#include <systemd/sd-bus.h>

#include <csignal>
#include <fcntl.h>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// Declared so that the daemon's environment can be copied from this process's own.
extern char** environ;

namespace
{
// Where the daemon is found: the tests find only their own programs.
const std::string systemPath = getenv("PATH") != nullptr ? getenv("PATH") : "/usr/bin:/bin";

// A session bus daemon of the test's own, without any service to start on
// demand, stopped with the fixture.
class PrivateBus
{
public:
    explicit PrivateBus(const ClsTempFolder& folder)
    {
        // The daemon listens on a socket in the given folder, and its policy lets any connection
        // own any name. No service files are listed, so nothing is started on demand.
        const std::string config = folder.File(
            "bus.conf", "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
                        "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                        "<busconfig><type>session</type><listen>unix:dir=" +
                            folder.Path() +
                            "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
                            "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                            "<allow own=\"*\"/></policy></busconfig>\n");
        // If the pipe fails, pid stays -1 and address stays empty, and the tests stop at their
        // check of the address.
        int ends[2];
        if (pipe(ends) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The daemon's standard output becomes the pipe's write end; the read end is closed in the
        // daemon.
        posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, ends[0]);
        // Its notes (it may not raise its descriptor limit here) are no test's output.
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        std::string program = "dbus-daemon";
        std::string configArgument = "--config-file=" + config;
        std::string noFork = "--nofork";
        std::string print = "--print-address";
        // posix_spawnp takes non-const char pointers, so the arguments live in named strings that
        // outlive the call.
        char* arguments[] = {program.data(), configArgument.data(), noFork.data(), print.data(), nullptr};
        std::string searchPath = "PATH=" + systemPath;
        std::vector<char*> environment;
        // Every entry is copied except PATH, which is replaced by the system's. The fixture has
        // narrowed this process's PATH to the test's bin folder.
        for (char** each = environ; *each != nullptr; ++each)
            if (strncmp(*each, "PATH=", 5) != 0) environment.push_back(*each);
        environment.push_back(searchPath.data());
        environment.push_back(nullptr);
        // posix_spawnp searches the caller's PATH: the daemon's is the system's.
        ClsScopedEnvironment daemonPath("PATH", systemPath);
        // On failure pid becomes -1, so the destructor will not signal anything.
        if (posix_spawnp(&pid, program.c_str(), &actions, nullptr, arguments, environment.data()) != 0) pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        // The parent closes its copy of the write end, so the read below meets end of file if the
        // daemon exits before printing, instead of blocking.
        close(ends[1]);
        // The daemon prints its address once it listens.
        char byte = 0;
        // The address is read byte by byte up to the newline, which is not kept.
        while (read(ends[0], &byte, 1) == 1 && byte != '\n')
            address += byte;
        close(ends[0]);
    }
    ~PrivateBus()
    {
        // A pid of 0 or less means no daemon was started.
        if (pid <= 0) return;
        // SIGTERM ends the daemon, and waitpid reaps it before the folder goes away.
        kill(pid, SIGTERM);
        int status = 0;
        waitpid(pid, &status, 0);
    }
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    pid_t pid = -1;
    std::string address;
};

// How the test's portal answers OpenFile.
struct PortalScript
{
    // The answer's response code and its one URI (none when empty).
    uint32_t response = 0;
    std::string uri;
    // Leaves the bus after its reply instead of answering.
    bool leaves = false;
};

// What the test's portal was asked.
struct PortalRecord
{
    // Counted before the arguments are read, so a malformed call is counted too.
    int calls = 0;
    std::string title;
    std::string token;
    std::vector<std::string> patterns;
};

// Reads OpenFile's options: the handle token and the filters' patterns.
void ReadOptions(sd_bus_message* call, PortalRecord& record)
{
    // The options are an a{sv} dictionary: each entry is a string key followed by a variant value.
    ASSERT_GE(sd_bus_message_enter_container(call, 'a', "{sv}"), 0);
    while (sd_bus_message_enter_container(call, 'e', "sv") > 0)
    {
        const char* key = nullptr;
        ASSERT_GE(sd_bus_message_read(call, "s", &key), 0);
        if (strcmp(key, "handle_token") == 0)
        {
            const char* token = nullptr;
            ASSERT_GE(sd_bus_message_read(call, "v", "s", &token), 0);
            record.token = token;
        }
        else if (strcmp(key, "filters") == 0)
        {
            // The filters variant holds a list of (name, list of (kind, pattern)). Only the
            // patterns are kept, in the order they were sent; names and kinds are read past.
            ASSERT_GE(sd_bus_message_enter_container(call, 'v', "a(sa(us))"), 0);
            ASSERT_GE(sd_bus_message_enter_container(call, 'a', "(sa(us))"), 0);
            while (sd_bus_message_enter_container(call, 'r', "sa(us)") > 0)
            {
                const char* name = nullptr;
                ASSERT_GE(sd_bus_message_read(call, "s", &name), 0);
                ASSERT_GE(sd_bus_message_enter_container(call, 'a', "(us)"), 0);
                uint32_t kind = 0;
                const char* pattern = nullptr;
                // Reading returns 0 at the end of the array, which ends the loop.
                while (sd_bus_message_read(call, "(us)", &kind, &pattern) > 0)
                    record.patterns.push_back(pattern);
                // The first exit leaves the a(us) array and the second leaves the filter's
                // structure.
                ASSERT_GE(sd_bus_message_exit_container(call), 0);
                ASSERT_GE(sd_bus_message_exit_container(call), 0);
            }
            // These leave the list of filters and then the variant.
            ASSERT_GE(sd_bus_message_exit_container(call), 0);
            ASSERT_GE(sd_bus_message_exit_container(call), 0);
        }
        else
            ASSERT_GE(sd_bus_message_skip(call, "v"), 0);
        // Leaves the dictionary entry, whatever its key was.
        ASSERT_GE(sd_bus_message_exit_container(call), 0);
    }
}

// The portal's file chooser on the private bus, answering from a thread of
// its own until stopped.
class FakePortal
{
public:
    explicit FakePortal(const PortalScript& script) : script(script)
    {
        // Stop writes to this eventfd to wake the worker's poll from another thread.
        stopEvent = eventfd(0, EFD_CLOEXEC);
        // The table is static and shared by every instance; the this pointer passed at
        // registration tells them apart.
        static const sd_bus_vtable table[] = {
            SD_BUS_VTABLE_START(0),
            SD_BUS_METHOD("OpenFile", "ssa{sv}", "o", OpenFile, SD_BUS_VTABLE_UNPRIVILEGED),
            SD_BUS_VTABLE_END,
        };
        // sd_bus_open_user connects to the address held in DBUS_SESSION_BUS_ADDRESS, which the
        // tests set to the private daemon. The worker starts only if the connection, the object
        // and the name all succeed.
        ready = sd_bus_open_user(&bus) >= 0 &&
                sd_bus_add_object_vtable(bus, nullptr, "/org/freedesktop/portal/desktop",
                                         "org.freedesktop.portal.FileChooser", table, this) >= 0 &&
                sd_bus_request_name(bus, "org.freedesktop.portal.Desktop", 0) >= 0;
        if (ready) worker = std::thread([this] { Serve(); });
    }
    ~FakePortal() { Stop(); }
    FakePortal(const FakePortal&) = delete;
    FakePortal& operator=(const FakePortal&) = delete;

    // Ends the service; its record may be read from then on.
    void Stop()
    {
        // Only a worker that was started is woken and joined; writing the 8-byte count makes the
        // eventfd readable.
        if (worker.joinable())
        {
            const uint64_t one = 1;
            EXPECT_EQ(write(stopEvent, &one, sizeof one), static_cast<ssize_t>(sizeof one));
            worker.join();
        }
        // sd_bus_flush_close_unref returns null. If the portal left, Serve has already closed the
        // bus and set it to null.
        if (bus != nullptr) bus = sd_bus_flush_close_unref(bus);
        // Stop runs again from the destructor, and a stopEvent of -1 makes that second run do
        // nothing.
        if (stopEvent >= 0) close(stopEvent);
        stopEvent = -1;
    }

    bool ready = false;
    PortalRecord record;

private:
    // Runs on the worker thread from within sd_bus_process; data is the this pointer given with
    // the vtable.
    static int OpenFile(sd_bus_message* call, void* data, sd_bus_error*)
    {
        auto& portal = *static_cast<FakePortal*>(data);
        ++portal.record.calls;
        const char* parent = nullptr;
        const char* title = nullptr;
        // A negative errno return makes sd-bus answer the call with an error.
        if (sd_bus_message_read(call, "ss", &parent, &title) < 0) return -EINVAL;
        portal.record.title = title;
        ReadOptions(call, portal.record);
        // The sender is a unique name; dropping its leading colon and turning dots into
        // underscores builds the request path. For example, ":1.42" with token "t" gives
        // ".../request/1_42/t".
        std::string sender = sd_bus_message_get_sender(call) + 1;
        for (char& c : sender)
            if (c == '.') c = '_';
        const std::string path = "/org/freedesktop/portal/desktop/request/" + sender + "/" + portal.record.token;
        if (sd_bus_reply_method_return(call, "o", path.c_str()) < 0) return -EIO;
        // The reply goes out first. A leaving portal never sends Response; instead the worker
        // closes its connection, which releases the name.
        if (portal.script.leaves)
        {
            portal.leaving = true;
            return 1;
        }
        sd_bus_message* signal = nullptr;
        int result = sd_bus_message_new_signal(portal.bus, &signal, path.c_str(), "org.freedesktop.portal.Request",
                                               "Response");
        if (result >= 0) result = sd_bus_message_append(signal, "u", portal.script.response);
        if (result >= 0) result = sd_bus_message_open_container(signal, 'a', "{sv}");
        // With an empty uri the results carry no uris entry; otherwise they carry a one-element
        // array.
        if (result >= 0 && !portal.script.uri.empty())
            result = sd_bus_message_append(signal, "{sv}", "uris", "as", 1, portal.script.uri.c_str());
        if (result >= 0) result = sd_bus_message_close_container(signal);
        if (result >= 0) result = sd_bus_send(portal.bus, signal, nullptr);
        sd_bus_message_unref(signal);
        // Returning 1 tells sd-bus that the call was handled.
        return result < 0 ? result : 1;
    }

    void Serve()
    {
        // Only OpenFile sets leaving, and it does so on this same thread, so no lock is needed.
        while (!leaving)
        {
            int processed = 0;
            // All queued work is processed until sd_bus_process returns 0. Only then is it safe to
            // poll, because messages already buffered would not wake poll.
            while (!leaving && (processed = sd_bus_process(bus, nullptr)) > 0)
            {
            }
            if (processed < 0 || leaving) break;
            pollfd watched[2] = {{sd_bus_get_fd(bus), static_cast<short>(sd_bus_get_events(bus)), 0},
                                 {stopEvent, POLLIN, 0}};
            // With no timeout, poll waits for bus traffic or the stop event; an EINTR just goes
            // round again.
            if (poll(watched, 2, -1) < 0 && errno != EINTR) break;
            // A readable stop event means Stop was called.
            if (watched[1].revents != 0) break;
        }
        // Leaving: the name goes with the connection.
        if (leaving) bus = sd_bus_flush_close_unref(bus);
    }

    PortalScript script;
    sd_bus* bus = nullptr;
    int stopEvent = -1;
    bool leaving = false;
    std::thread worker;
};

class FileDialogTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The bin folder is the only entry on PATH, through the path member.
        bin = folder.Path() + "bin/";
        std::filesystem::create_directories(bin);
        std::filesystem::create_directories(folder.Path() + "bus");
    }
    // zenity on the PATH, answering with a path of its own.
    void InstallZenity()
    {
        // Each run appends a line to zenity.log and prints a fixed path, so the log's existence
        // shows that zenity was started.
        const std::string script = folder.File("bin/zenity", "#!/bin/sh\necho started >> " + folder.Path() +
                                                                 "zenity.log\necho /from/zenity.jpg\n");
        // owner_all includes execute, so the script can run.
        std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    }
    bool ZenityStarted() const { return std::filesystem::exists(folder.Path() + "zenity.log"); }
    ClsFileDialogResult Ask(std::string& path)
    {
        // Three extensions, for which the portal is expected to receive each pattern in both lower
        // and upper case.
        return ShowOpenFileDialog({"jpg", "png", "webm"}, path);
    }

    ClsTempFolder folder;
    std::string bin;
    // Only the test's own programs are found.
    ClsScopedEnvironment path{"PATH", folder.Path() + "bin"};
};

TEST_F(FileDialogTest, ThePortalIsAskedFirstAndItsAnswerHolds)
{
    struct Case
    {
        const char* name;
        PortalScript script;
        ClsFileDialogResult result;
        const char* path;
    };
    // File URIs are percent-decoded (%20 gives a space, %2B a plus) and a localhost host is
    // accepted. Responses 1 and 2 both count as cancelled, with an empty path.
    const Case cases[] = {
        {"chosen", {0, "file:///home/op/My%20Photos/sun%2Brise.JPG"}, ClsFileDialogResult::Chosen,
         "/home/op/My Photos/sun+rise.JPG"},
        {"chosen on localhost", {0, "file://localhost/srv/a.png"}, ClsFileDialogResult::Chosen, "/srv/a.png"},
        {"cancelled", {1, ""}, ClsFileDialogResult::Cancelled, ""},
        {"ended otherwise", {2, ""}, ClsFileDialogResult::Cancelled, ""},
    };
    InstallZenity();
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        // The log is removed so that each case checks afresh whether zenity started.
        std::filesystem::remove(folder.Path() + "zenity.log");
        // Each case gets a fresh folder, daemon and portal, so neither names nor records carry
        // over.
        ClsTempFolder busFolder;
        PrivateBus daemon(busFolder);
        ASSERT_FALSE(daemon.address.empty());
        ClsScopedEnvironment address("DBUS_SESSION_BUS_ADDRESS", daemon.address);
        FakePortal portal(test.script);
        ASSERT_TRUE(portal.ready);
        std::string path;
        EXPECT_EQ(Ask(path), test.result);
        EXPECT_EQ(path, test.path);
        // The record is written on the worker thread, so it is read only after Stop has joined
        // that thread.
        portal.Stop();
        EXPECT_EQ(portal.record.calls, 1);
        EXPECT_FALSE(portal.record.token.empty());
        EXPECT_EQ(portal.record.title, "Choose a picture or video");
        EXPECT_EQ(portal.record.patterns,
                  (std::vector<std::string>{"*.jpg", "*.JPG", "*.png", "*.PNG", "*.webm", "*.WEBM"}));
        // Once the portal has answered, even with a cancel, zenity is not asked.
        EXPECT_FALSE(ZenityStarted());
    }
}

TEST_F(FileDialogTest, WithoutAPortalZenityIsAsked)
{
    InstallZenity();
    ClsTempFolder busFolder;
    PrivateBus daemon(busFolder);
    ASSERT_FALSE(daemon.address.empty());
    ClsScopedEnvironment address("DBUS_SESSION_BUS_ADDRESS", daemon.address);
    std::string path;
    EXPECT_EQ(Ask(path), ClsFileDialogResult::Chosen);
    EXPECT_EQ(path, "/from/zenity.jpg");
    EXPECT_TRUE(ZenityStarted());
}

TEST_F(FileDialogTest, APortalThatLeavesOrNamesNoLocalFileHandsOverToZenity)
{
    InstallZenity();
    // The three scripts are: a portal that leaves without a Response, a URI that is not a file,
    // and a file URI that decodes to a NUL byte. Each must hand over to zenity.
    for (const PortalScript& script : {PortalScript{0, "", true}, PortalScript{0, "https://example.org/a.jpg"},
                                       PortalScript{0, "file:///a%00b.jpg"}})
    {
        SCOPED_TRACE(script.uri);
        std::filesystem::remove(folder.Path() + "zenity.log");
        ClsTempFolder busFolder;
        PrivateBus daemon(busFolder);
        ASSERT_FALSE(daemon.address.empty());
        ClsScopedEnvironment address("DBUS_SESSION_BUS_ADDRESS", daemon.address);
        FakePortal portal(script);
        ASSERT_TRUE(portal.ready);
        std::string path;
        EXPECT_EQ(Ask(path), ClsFileDialogResult::Chosen);
        EXPECT_EQ(path, "/from/zenity.jpg");
        EXPECT_TRUE(ZenityStarted());
    }
}

TEST_F(FileDialogTest, WithoutABusOrZenityNoDialogIsAvailable)
{
    // The address names a socket that does not exist, so no bus connects; zenity is not installed
    // yet.
    ClsScopedEnvironment address("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + folder.Path() + "no-bus");
    std::string path = "kept";
    // When no dialog is available, the path is left as it was.
    EXPECT_EQ(Ask(path), ClsFileDialogResult::Unavailable);
    EXPECT_EQ(path, "kept");
    // The same call succeeds once zenity is installed, so the earlier result came from zenity's
    // absence and not from any state left behind.
    InstallZenity();
    EXPECT_EQ(Ask(path), ClsFileDialogResult::Chosen);
    EXPECT_EQ(path, "/from/zenity.jpg");
}
} // namespace
