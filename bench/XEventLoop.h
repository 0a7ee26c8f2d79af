#pragma once

#include "platform/EventLoop.h"

#include <SDL.h>
#include <cstring>
#include <string>

// SDL's video on an X server (a benchmark run under Xvfb), started once for
// the whole program and left running: started again after SDL_Quit, its X11
// driver sometimes failed to connect and SDL fell back to another driver.
inline bool StartXEventLoop()
{
    static const bool started = []
    {
        std::string warning;
        std::string error;
        if (!StartEventLoop(warning, error) || !warning.empty()) return false;
        const char* driver = SDL_GetCurrentVideoDriver();
        return driver != nullptr && std::strcmp(driver, "x11") == 0;
    }();
    return started;
}
