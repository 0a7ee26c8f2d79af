#include "platform/MessageBox.h"

#include <SDL.h>
#include <cstdio>

void ShowErrorBox(const char* title, const char* text)
{
    // Standard error as well, so that a script or a terminal learns it too.
    std::fprintf(stderr, "%s: %s\n", title, text);
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title, text, nullptr);
}
