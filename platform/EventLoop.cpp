#include "platform/EventLoop.h"

#include <SDL.h>
#include <cstdint>

// Registered once by StartEventLoop, before any other thread runs.
static Uint32 quitEvent = SDL_USEREVENT;

bool StartEventLoop(std::string& warning, std::string& error)
{
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    warning.clear();
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0)
    {
        warning = SDL_GetError();
        if (SDL_Init(SDL_INIT_EVENTS) != 0)
        {
            error = SDL_GetError();
            return false;
        }
    }
    quitEvent = SDL_RegisterEvents(1);
    if (quitEvent != static_cast<Uint32>(-1)) return true;
    error = "SDL has no event type left";
    return false;
}

int RunEventLoop()
{
    SDL_Event event;
    while (SDL_WaitEvent(&event) == 1)
    {
        if (event.type == SDL_QUIT) return 0;
        if (event.type == quitEvent) return static_cast<int>(reinterpret_cast<intptr_t>(event.user.data1));
    }
    return 0;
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
