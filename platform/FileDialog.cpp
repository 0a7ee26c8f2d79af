/*
 * Shows a file-open dialog: the portal's first, and zenity's only when the portal reports
 * Unavailable. For zenity the program is spawned with its standard output sent into a pipe.
 * Everything it prints is read until the pipe closes, and then the child is reaped. Its exit
 * status and output then become Chosen, Cancelled or Unavailable, and path is filled only on
 * Chosen.
 */
#include "platform/FileDialog.h"

#include "platform/PortalFileDialog.h"
#include "platform/SpawnAttributes.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace
{
// zenity answers 0 with the path, 1 when the operator cancelled.
constexpr int cancelledStatus = 1;

// For {"png","mp4"} this gives "--file-filter=Pictures and videos | *.png *.mp4"; an empty list
// leaves the filter with no pattern.
std::string FilterArgument(const std::vector<std::string>& extensions)
{
    std::string filter = "--file-filter=Pictures and videos |";
    for (const std::string& extension : extensions)
        filter += " *." + extension;
    return filter;
}

// Reads until end of file and retries interruptions; any other read error ends the reading with
// what arrived so far.
std::string ReadAll(int descriptor)
{
    std::string text;
    char block[4096];
    for (;;)
    {
        const ssize_t got = read(descriptor, block, sizeof block);
        if (got > 0)
            text.append(block, static_cast<size_t>(got));
        else if (got == 0 || errno != EINTR)
            return text;
    }
}

ClsFileDialogResult ShowZenityOpenFileDialog(const std::vector<std::string>& extensions, std::string& path)
{
    int pipeEnds[2];
    // O_CLOEXEC keeps both ends out of the child; the dup2 action puts a copy of the write end on
    // the child's stdout without that flag.
    if (pipe2(pipeEnds, O_CLOEXEC) != 0) return ClsFileDialogResult::Unavailable;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawnattr_t attributes;
    InitSpawnAttributes(attributes);
    std::string program = "zenity";
    std::string selection = "--file-selection";
    std::string title = "--title=Choose a picture or video";
    std::string filter = FilterArgument(extensions);
    std::string everything = "--file-filter=All files | *";
    char* arguments[] = {program.data(), selection.data(), title.data(), filter.data(), everything.data(), nullptr};
    pid_t child = 0;
    const int failure = posix_spawnp(&child, program.c_str(), &actions, &attributes, arguments, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // The parent's write end is closed whether or not the spawn worked, else ReadAll would never
    // see end of file while this process still holds it.
    close(pipeEnds[1]);
    if (failure != 0)
    {
        close(pipeEnds[0]);
        return ClsFileDialogResult::Unavailable;
    }
    std::string answer = ReadAll(pipeEnds[0]);
    close(pipeEnds[0]);
    int status = 0;
    // Reaped only after reading: waiting first could block for good on a child stuck writing to a
    // full pipe.
    while (waitpid(child, &status, 0) < 0 && errno == EINTR)
    {
    }
    if (!WIFEXITED(status)) return ClsFileDialogResult::Unavailable;
    if (WEXITSTATUS(status) == cancelledStatus) return ClsFileDialogResult::Cancelled;
    // Anything else: the program is there but is no dialog (no display, a
    // stand-in that failed).
    if (WEXITSTATUS(status) != 0) return ClsFileDialogResult::Unavailable;
    // Strips trailing line ends, so "/a/b.png\n" becomes "/a/b.png"; a status of 0 with nothing
    // printed counts as Cancelled.
    while (!answer.empty() && (answer.back() == '\n' || answer.back() == '\r'))
        answer.pop_back();
    if (answer.empty()) return ClsFileDialogResult::Cancelled;
    path = answer;
    return ClsFileDialogResult::Chosen;
}
} // namespace

ClsFileDialogResult ShowOpenFileDialog(const std::vector<std::string>& extensions, std::string& path)
{
    const ClsFileDialogResult asked = ShowPortalOpenFileDialog(extensions, path);
    if (asked != ClsFileDialogResult::Unavailable) return asked;
    return ShowZenityOpenFileDialog(extensions, path);
}
