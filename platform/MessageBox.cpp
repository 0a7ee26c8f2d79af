#include "platform/MessageBox.h"

#include <SDL.h>
#include <cstdio>

void ShowErrorBox(const char* title, const char* text)
{
    if (SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title, text, nullptr) == 0) return;
    std::fprintf(stderr, "%s: %s\n", title, text);
}
