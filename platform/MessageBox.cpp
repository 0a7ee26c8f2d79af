#include "platform/MessageBox.h"

#include "platform/SpawnAttributes.h"

#include <SDL.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace
{
// Whether a box could appear at all: SDL and every box program need a display.
bool DisplayNamed()
{
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"})
        if (const char* value = std::getenv(name); value != nullptr && value[0] != '\0') return true;
    return false;
}

// Shows the box through a box program found on PATH and waits until it is
// dismissed; false when it is not there or could not show it (no display, no
// font it can use). What it prints goes nowhere: standard error has the
// text already, and its warnings would only bury it.
bool ShowThroughProgram(std::vector<std::string> arguments)
{
    std::vector<char*> pointers;
    for (std::string& argument : arguments)
        pointers.push_back(argument.data());
    pointers.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    posix_spawnattr_t attributes;
    InitSpawnAttributes(attributes);
    pid_t child = 0;
    const int failure = posix_spawnp(&child, pointers[0], &actions, &attributes, pointers.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (failure != 0) return false;
    int status = 0;
    while (waitpid(child, &status, 0) < 0)
        if (errno != EINTR) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
} // namespace

void ShowErrorBox(const char* title, const char* text)
{
    // Standard error as well, so that a script or a terminal learns it too.
    std::fprintf(stderr, "%s: %s\n", title, text);
    if (!DisplayNamed()) return;
    // SDL asks zenity, then draws a box of its own, which needs an X core
    // font that not every system has.
    if (SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title, text, nullptr) == 0) return;
    const std::string reason = SDL_GetError();
    if (ShowThroughProgram({"kdialog", "--title", title, "--error", text}) ||
        ShowThroughProgram({"xmessage", "-title", title, "-center", "-buttons", "OK:0", "-default", "OK", text}))
        return;
    std::fprintf(stderr, "(No box could show this message: %s)\n", reason.c_str());
}
