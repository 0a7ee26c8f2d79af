/*
 * Asks the desktop portal over the user's session bus to show its open-file dialog, then waits for
 * the answer. The call returns at once with a request object path, and the choice arrives later as
 * a Response signal on that path. OnResponse catches that signal into a ClsPortalAnswer, which it
 * shares by pointer with the wait loop. The loop runs the bus until the signal comes or the
 * portal's connection disappears, then turns the first URI into a local path. ClsBus,
 * ClsBusMessage and ClsBusError release their sd-bus objects when they leave scope.
 */
#include "platform/PortalFileDialog.h"

#include <systemd/sd-bus.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace
{
constexpr const char* portalName = "org.freedesktop.portal.Desktop";
constexpr const char* portalPath = "/org/freedesktop/portal/desktop";
constexpr const char* chooserInterface = "org.freedesktop.portal.FileChooser";
constexpr const char* requestInterface = "org.freedesktop.portal.Request";
constexpr const char* filterName = "Pictures and videos";
constexpr const char* title = "Choose a picture or video";
// While the operator looks at the dialog, the wait wakes this often to see
// that the portal has not left the bus.
constexpr uint64_t ownerCheckMicroseconds = 1000000;
// Any other response code counts as cancelled here.
constexpr uint32_t chosenResponse = 0;

// OnResponse fills this from inside sd_bus_process, so it is written and read on the calling
// thread only.
struct ClsPortalAnswer
{
    // Where the answer comes: the path the portal names in its reply, or
    // the one it is bound to use for our token (the reply may come late).
    std::string expectedPath;
    // The object path from the call's reply, empty until that reply is read; until then only
    // expectedPath can match.
    std::string handlePath;
    // Set once a Response arrives on either path, even when its body cannot be parsed; readable
    // tells whether it could.
    bool received = false;
    bool readable = false;
    uint32_t response = 0;
    // Stays empty when the results carry no uris entry.
    std::string uri;
};

class ClsBus
{
public:
    ~ClsBus() { sd_bus_flush_close_unref(bus); }
    sd_bus* bus = nullptr;
};

class ClsBusMessage
{
public:
    ~ClsBusMessage() { sd_bus_message_unref(message); }
    sd_bus_message* message = nullptr;
};

class ClsBusError
{
public:
    ~ClsBusError() { sd_bus_error_free(&error); }
    sd_bus_error error = SD_BUS_ERROR_NULL;
};

// Reads the answer's results, a{sv}: the first of the "uris" is the file.
bool ReadResults(sd_bus_message* message, std::string& uri)
{
    // The results are walked entry by entry; any entry other than uris is skipped whole, so an
    // unknown key of any type does not stop the read.
    if (sd_bus_message_enter_container(message, 'a', "{sv}") < 0) return false;
    for (;;)
    {
        // Returns 0 at the end of the array, which ends the loop; a negative value means a
        // malformed message.
        const int entered = sd_bus_message_enter_container(message, 'e', "sv");
        if (entered < 0) return false;
        if (entered == 0) break;
        const char* key = nullptr;
        if (sd_bus_message_read(message, "s", &key) < 0) return false;
        char type = 0;
        const char* contents = nullptr;
        // Peeking at the variant's signature lets a uris entry of an unexpected type fall through
        // to the skip below instead of failing the read.
        if (sd_bus_message_peek_type(message, &type, &contents) < 0) return false;
        if (strcmp(key, "uris") == 0 && contents != nullptr && strcmp(contents, "as") == 0)
        {
            char** uris = nullptr;
            if (sd_bus_message_enter_container(message, 'v', "as") < 0 ||
                sd_bus_message_read_strv(message, &uris) < 0)
                return false;
            // sd_bus_message_read_strv allocated the array and each string in it, which the lines
            // below free after the first URI has been copied.
            if (uris != nullptr && uris[0] != nullptr && uri.empty()) uri = uris[0];
            for (char** each = uris; each != nullptr && *each != nullptr; ++each)
                free(*each);
            free(uris);
            if (sd_bus_message_exit_container(message) < 0) return false;
        }
        else if (sd_bus_message_skip(message, "v") < 0)
            return false;
        // Leaves the dict entry; the final exit below leaves the array.
        if (sd_bus_message_exit_container(message) < 0) return false;
    }
    return sd_bus_message_exit_container(message) >= 0;
}

int OnResponse(sd_bus_message* message, void* data, sd_bus_error*)
{
    auto& answer = *static_cast<ClsPortalAnswer*>(data);
    const char* path = sd_bus_message_get_path(message);
    // The match is on interface and member only, so Responses to other requests on the bus also
    // land here; those on neither path are ignored.
    if (path == nullptr || (answer.expectedPath != path && answer.handlePath != path)) return 0;
    answer.received = true;
    // The body is a u response code followed by the a{sv} results.
    answer.readable = sd_bus_message_read(message, "u", &answer.response) >= 0 && ReadResults(message, answer.uri);
    return 0;
}

int HexValue(char digit)
{
    if (digit >= '0' && digit <= '9') return digit - '0';
    if (digit >= 'a' && digit <= 'f') return digit - 'a' + 10;
    if (digit >= 'A' && digit <= 'F') return digit - 'A' + 10;
    return -1;
}

// A "file://" URI of a local absolute path, percent-decoded; false for any
// other kind, a bad escape or an escaped NUL.
bool LocalPathOf(const std::string& uri, std::string& path)
{
    const char* prefixes[] = {"file://localhost/", "file:///"};
    size_t start = std::string::npos;
    for (const char* prefix : prefixes)
        if (uri.rfind(prefix, 0) == 0)
        {
            start = strlen(prefix) - 1;
            break;
        }
    if (start == std::string::npos) return false;
    std::string decoded;
    for (size_t i = start; i < uri.size(); ++i)
    {
        if (uri[i] != '%')
        {
            decoded += uri[i];
            continue;
        }
        // An escape needs two more characters; when fewer remain, high is -1, which makes low -1
        // too and rejects it. "%41" gives 4*16+1 = 65, 'A'; "%00" is refused.
        const int high = i + 2 < uri.size() ? HexValue(uri[i + 1]) : -1;
        const int low = high >= 0 ? HexValue(uri[i + 2]) : -1;
        if (low < 0 || (high == 0 && low == 0)) return false;
        decoded += static_cast<char>(high * 16 + low);
        // Together with the loop's ++i, this moves past both hex digits.
        i += 2;
    }
    path = decoded;
    return true;
}

// The token is unique within the process, so that an answer to an earlier
// dialog is never taken for this one's.
std::string NextToken()
{
    // Atomic so that dialogs opened from different threads still get distinct numbers; the process
    // id keeps the tokens of different processes apart.
    static std::atomic<uint32_t> counter{0};
    return "lumivox_" + std::to_string(getpid()) + "_" + std::to_string(++counter);
}

// The path the portal answers on: our unique name without its ":" and with
// "_" for ".", then the token.
std::string RequestPath(const char* uniqueName, const std::string& token)
{
    // For the unique name ":1.42" and token t, this gives
    // /org/freedesktop/portal/desktop/request/1_42/t.
    std::string sender = uniqueName[0] == ':' ? uniqueName + 1 : uniqueName;
    for (char& c : sender)
        if (c == '.') c = '_';
    return "/org/freedesktop/portal/desktop/request/" + sender + "/" + token;
}

bool AppendOptions(sd_bus_message* call, const std::vector<std::string>& extensions, const std::string& token)
{
    int result = sd_bus_message_open_container(call, 'a', "{sv}");
    // handle_token makes the request path predictable, so expectedPath can be matched before the
    // reply names it.
    if (result >= 0) result = sd_bus_message_append(call, "{sv}", "handle_token", "s", token.c_str());
    if (result >= 0) result = sd_bus_message_append(call, "{sv}", "modal", "b", 1);
    if (result >= 0) result = sd_bus_message_append(call, "{sv}", "multiple", "b", 0);
    if (result >= 0) result = sd_bus_message_open_container(call, 'e', "sv");
    if (result >= 0) result = sd_bus_message_append(call, "s", "filters");
    // The filters value is a(sa(us)): a list of (name, list of (kind, pattern)), in which kind 0
    // marks a glob pattern.
    if (result >= 0) result = sd_bus_message_open_container(call, 'v', "a(sa(us))");
    if (result >= 0) result = sd_bus_message_open_container(call, 'a', "(sa(us))");
    if (result >= 0) result = sd_bus_message_open_container(call, 'r', "sa(us)");
    if (result >= 0) result = sd_bus_message_append(call, "s", filterName);
    if (result >= 0) result = sd_bus_message_open_container(call, 'a', "(us)");
    for (const std::string& extension : extensions)
    {
        // Cameras name their pictures in capitals.
        std::string upper = extension;
        for (char& c : upper)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        // Each extension gives two globs, so "jpg" gives "*.jpg" and "*.JPG"; an extension already
        // in capitals gives the same pattern twice.
        for (const std::string& each : {extension, upper})
            if (result >= 0) result = sd_bus_message_append(call, "(us)", 0u, ("*." + each).c_str());
    }
    // The filter list, its filter, the filter value, its entry and the options.
    for (int level = 0; level < 6 && result >= 0; ++level)
        result = sd_bus_message_close_container(call);
    return result >= 0;
}

bool OwnerPresent(sd_bus* bus, const std::string& owner)
{
    ClsBusError error;
    ClsBusMessage reply;
    int present = 0;
    // Asks the bus daemon whether the portal's unique name still has an owner; a failed call or
    // read counts as absent, which ends the wait.
    return sd_bus_call_method(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                              "NameHasOwner", &error.error, &reply.message, "s", owner.c_str()) >= 0 &&
           sd_bus_message_read(reply.message, "b", &present) >= 0 && present != 0;
}
} // namespace

ClsFileDialogResult ShowPortalOpenFileDialog(const std::vector<std::string>& extensions, std::string& path)
{
    ClsBus bus;
    const char* uniqueName = nullptr;
    // The unique name is needed to build the request path before the call is made.
    if (sd_bus_open_user(&bus.bus) < 0 || sd_bus_get_unique_name(bus.bus, &uniqueName) < 0)
        return ClsFileDialogResult::Unavailable;
    const std::string token = NextToken();
    ClsPortalAnswer answer;
    answer.expectedPath = RequestPath(uniqueName, token);
    // Subscribed before the call: the answer may follow the reply at once.
    sd_bus_slot* slot = nullptr;
    // A null sender and path match every Response on the bus; OnResponse filters them by path.
    if (sd_bus_match_signal(bus.bus, &slot, nullptr, nullptr, requestInterface, "Response", OnResponse, &answer) < 0)
        return ClsFileDialogResult::Unavailable;
    ClsBusMessage call;
    ClsBusMessage reply;
    ClsBusError error;
    const char* handle = nullptr;
    // The empty first string is the parent window identifier. The reply holds the request handle,
    // which may differ from expectedPath, so both paths are accepted.
    const bool asked =
        sd_bus_message_new_method_call(bus.bus, &call.message, portalName, portalPath, chooserInterface,
                                       "OpenFile") >= 0 &&
        sd_bus_message_append(call.message, "ss", "", title) >= 0 && AppendOptions(call.message, extensions, token) &&
        sd_bus_call(bus.bus, call.message, 0, &error.error, &reply.message) >= 0 &&
        sd_bus_message_read(reply.message, "o", &handle) >= 0;
    // The reply's sender is the portal's unique name, which is watched below so that the wait ends
    // if that connection goes away.
    const char* owner = asked ? sd_bus_message_get_sender(reply.message) : nullptr;
    if (!asked || owner == nullptr)
    {
        // Dropping the slot removes the match before answer leaves scope, so OnResponse never
        // writes into a gone answer.
        sd_bus_slot_unref(slot);
        return ClsFileDialogResult::Unavailable;
    }
    answer.handlePath = handle;
    const std::string portalOwner = owner;
    bool gone = false;
    while (!answer.received && !gone)
    {
        // sd_bus_process handles one message per call and returns a positive value while more may
        // be pending, so the loop waits only after it returns 0.
        const int processed = sd_bus_process(bus.bus, nullptr);
        if (processed < 0)
            gone = true;
        else if (processed == 0 && !answer.received)
        {
            // Waits at most one second. On a timeout (0) the portal's presence is checked, so a
            // portal that exits without answering cannot hold the caller forever; EINTR simply
            // loops again.
            const int waited = sd_bus_wait(bus.bus, ownerCheckMicroseconds);
            gone = (waited < 0 && waited != -EINTR) || (waited == 0 && !OwnerPresent(bus.bus, portalOwner));
        }
    }
    sd_bus_slot_unref(slot);
    // Not received means the bus failed or the portal left; not readable means the answer could
    // not be parsed.
    if (!answer.received || !answer.readable) return ClsFileDialogResult::Unavailable;
    // A success response without a URI is also treated as a cancel.
    if (answer.response != chosenResponse || answer.uri.empty()) return ClsFileDialogResult::Cancelled;
    // A URI that is not a local file counts as unavailable, not cancelled.
    if (!LocalPathOf(answer.uri, path)) return ClsFileDialogResult::Unavailable;
    return ClsFileDialogResult::Chosen;
}
