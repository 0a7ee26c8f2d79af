#include "platform/EventLoop.h"

#include "platform/SdlWindow.h"

#include <SDL.h>
#include <cstdint>

// Registered once by StartEventLoop, before any other thread runs.
static Uint32 quitEvent = SDL_USEREVENT;

namespace
{
// Up to two seconds for a named display to take the connection.
constexpr int videoAttempts = 10;
constexpr Uint32 videoRetryMs = 200;

bool DisplayNamed()
{
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"})
        if (const char* value = SDL_getenv(name); value != nullptr && *value != '\0') return true;
    return false;
}
} // namespace

bool StartEventLoop(std::string& warning, std::string& error)
{
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // Closing a window asks the operator first; the projector window never
    // minimises when the operator works in another window.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    // A window's surface goes to the window system as it is, not through a
    // texture of an OpenGL renderer: without a GPU that is Mesa's software
    // OpenGL, several times slower per frame, slower to start and a hundred
    // megabytes larger.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // SDL's own capture of a held button goes to the window with the
    // keyboard focus, which may be the projector window: a drag begun in
    // the operator's window would move there. The windows capture for
    // themselves.
    SDL_SetHint(SDL_HINT_MOUSE_AUTO_CAPTURE, "0");
    // Unless a driver is asked for by name, only a window system will do:
    // SDL would otherwise fall back to its offscreen driver, and the program
    // would run on with windows nobody can see and nothing in its log.
    const char* asked = SDL_getenv("SDL_VIDEODRIVER");
    if (asked == nullptr || *asked == '\0') SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11,wayland");
    warning.clear();
    // A display that is named may turn a connection away for a moment (a
    // server that has just started, or one busy at its start): it is asked
    // again before the program goes on without it.
    int attemptsLeft = DisplayNamed() ? videoAttempts : 1;
    while (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0)
    {
        if (--attemptsLeft > 0)
        {
            SDL_Delay(videoRetryMs);
            continue;
        }
        warning = SDL_GetError();
        if (SDL_Init(SDL_INIT_EVENTS) != 0)
        {
            error = SDL_GetError();
            return false;
        }
        break;
    }
    quitEvent = SDL_RegisterEvents(1);
    if (quitEvent != static_cast<Uint32>(-1)) return true;
    error = "SDL has no event type left";
    return false;
}

namespace
{
// True when the event ends the loop.
bool Serve(const SDL_Event& event, int& exitCode)
{
    exitCode = 0;
    if (event.type == SDL_QUIT) return true;
    if (event.type == quitEvent)
    {
        exitCode = static_cast<int>(reinterpret_cast<intptr_t>(event.user.data1));
        return true;
    }
    ClsSdlWindow::HandleEvent(event);
    return false;
}
} // namespace

int RunEventLoop()
{
    SDL_Event event;
    int exitCode = 0;
    // No timeout: an idle program sleeps until the window system, a frame
    // or a quit pushed from another thread (which wakes SDL's wait) has
    // something for it.
    for (;;)
    {
        if (SDL_WaitEvent(&event) == 1 && Serve(event, exitCode)) return exitCode;
    }
}

bool ServeEvents(int waitMs, int& exitCode)
{
    SDL_Event event;
    if (SDL_WaitEventTimeout(&event, waitMs) != 1) return false;
    do
    {
        if (Serve(event, exitCode)) return true;
    } while (SDL_PollEvent(&event) == 1);
    return false;
}

void PostQuit(int exitCode)
{
    SDL_Event event{};
    event.type = quitEvent;
    event.user.data1 = reinterpret_cast<void*>(static_cast<intptr_t>(exitCode));
    SDL_PushEvent(&event);
}

bool ShiftAndCtrlHeld()
{
    SDL_PumpEvents();
    SDL_Keymod keys = SDL_GetModState();
    return (keys & KMOD_SHIFT) != 0 && (keys & KMOD_CTRL) != 0;
}

void StopEventLoop()
{
    SDL_Quit();
}
