/*
 * Presents rendered frames in SDL windows and routes SDL events to the handler of the window they
 * belong to. Each ClsSdlWindow is entered under a numeric key in a map used on the GUI thread
 * only. A render thread's Present copies into a staging buffer and pushes one custom event
 * carrying that key; HandleEvent turns the event into ShowStagedFrame, which uploads only the
 * dirty rectangle. Window and input events are matched to a window by SDL's window id, then
 * translated into handler calls (keys through TranslateKey, text through SplitCodePoints).
 * RegisterEvents runs in every constructor, so the custom event types exist before any Present.
 */
#include "platform/SdlWindow.h"

#include "platform/DesktopScale.h"
#include "platform/EventLoop.h"
#include "platform/TestMonitors.h"

#include <SDL.h>
#include <algorithm>
#include <cstring>
#include <map>

namespace
{
// Scales SDL's precise wheel steps into handler deltas: a step of 1.0 becomes 120, half a step
// becomes 60.
constexpr int32_t wheelNotch = 120;

// Registered by the first window, on the GUI thread, before any render thread
// can present; read by render threads afterwards.
std::atomic<uint32_t> presentEvent{0};
std::atomic<uint32_t> placementEvent{0};

// GUI thread only.
std::map<uint32_t, ClsSdlWindow*>& Windows()
{
    static std::map<uint32_t, ClsSdlWindow*> windows;
    return windows;
}
// Keys are never reused, so an event still queued for a destroyed window finds no map entry and is
// dropped instead of reaching a newer window.
uint32_t nextKey = 1;

// Reserves two consecutive user event types once; the second is for placement. placementEvent is
// stored before presentEvent, whose nonzero value is the mark that registration is done. On
// failure both stay 0, and PushWindowEvent then sends nothing.
void RegisterEvents()
{
    if (presentEvent.load() != 0) return;
    const Uint32 first = SDL_RegisterEvents(2);
    if (first == static_cast<Uint32>(-1)) return;
    placementEvent = first + 1;
    presentEvent = first;
}

// GUI thread only.
struct WindowIcon
{
    std::vector<uint8_t> rgba;
    int32_t size = 0;
};
WindowIcon& Icon()
{
    static WindowIcon icon;
    return icon;
}

void ApplyIcon(SDL_Window* window)
{
    const WindowIcon& icon = Icon();
    // Skips a missing icon or one whose byte count is not size*size*4: a 32-pixel icon needs
    // exactly 4096 bytes.
    if (icon.size <= 0 || icon.rgba.size() != static_cast<size_t>(icon.size) * static_cast<size_t>(icon.size) * 4)
        return;
    // SDL copies the pixels into the window system's property at once.
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint8_t*>(icon.rgba.data()), icon.size,
                                                              icon.size, 32, icon.size * 4, SDL_PIXELFORMAT_ABGR8888);
    // The surface only borrows the vector's pixels, so it is freed as soon as the icon is set.
    if (surface == nullptr) return;
    SDL_SetWindowIcon(window, surface);
    SDL_FreeSurface(surface);
}

// The window travels as its key in the event's code and is looked up again on arrival; a type of 0
// means registration failed.
void PushWindowEvent(uint32_t type, uint32_t key)
{
    if (type == 0) return;
    SDL_Event event{};
    event.type = type;
    event.user.code = static_cast<Sint32>(key);
    SDL_PushEvent(&event);
}

// Gives the length of a UTF-8 sequence from its lead byte: 0x41 gives 1, 0xC3 gives 2, 0xE2 gives
// 3, 0xF0 gives 4. A continuation byte (10xxxxxx) or 0xF8 and above gives 0.
size_t CodePointLength(unsigned char lead)
{
    if (lead < 0x80) return 1;
    if ((lead & 0xE0) == 0xC0) return 2;
    if ((lead & 0xF0) == 0xE0) return 3;
    if ((lead & 0xF8) == 0xF0) return 4;
    return 0;
}
} // namespace

ClsKeyInput TranslateKey(int32_t sdlKey, uint16_t modifiers)
{
    using Command = ClsWindowHandler::Command;
    const bool shift = (modifiers & KMOD_SHIFT) != 0;
    const bool ctrl = (modifiers & KMOD_CTRL) != 0;
    auto command = [](Command which) { return ClsKeyInput{ClsKeyInput::Kind::Command, 0, which}; };
    // Ctrl shortcuts are checked first; Ctrl+Shift+Z is a redo, like Ctrl+Y.
    if (ctrl)
    {
        switch (sdlKey)
        {
        case SDLK_x:
            return command(Command::Cut);
        case SDLK_c:
        case SDLK_INSERT:
            return command(Command::Copy);
        case SDLK_v:
            return command(Command::Paste);
        case SDLK_z:
            return command(shift ? Command::Redo : Command::Undo);
        case SDLK_y:
            return command(Command::Redo);
        case SDLK_a:
            return command(Command::SelectAll);
        default:
            break;
        }
    }
    // Also reached with Ctrl held when the key had no Ctrl command, so Ctrl+Shift+Delete also
    // cuts.
    if (shift && sdlKey == SDLK_DELETE) return command(Command::Cut);
    if (shift && sdlKey == SDLK_INSERT) return command(Command::Paste);
    // The handler's key codes: Tab 0 through F11 13, with both Enter keys giving 1. A Key result
    // carries Cut only because the field needs some value.
    static const std::pair<int32_t, int32_t> keys[] = {
        {SDLK_TAB, 0},   {SDLK_RETURN, 1},   {SDLK_KP_ENTER, 1}, {SDLK_BACKSPACE, 2}, {SDLK_DELETE, 3},
        {SDLK_LEFT, 4},  {SDLK_RIGHT, 5},    {SDLK_UP, 6},       {SDLK_DOWN, 7},      {SDLK_END, 8},
        {SDLK_HOME, 9},  {SDLK_PAGEUP, 10},  {SDLK_PAGEDOWN, 11}, {SDLK_ESCAPE, 12},  {SDLK_F11, 13}};
    for (const auto& [sdl, code] : keys)
        if (sdl == sdlKey) return {ClsKeyInput::Kind::Key, code, Command::Cut};
    // Any other key gives Kind::None, which HandleInput ignores.
    return {};
}

std::vector<std::string> SplitCodePoints(const std::string& text)
{
    std::vector<std::string> points;
    size_t at = 0;
    while (at < text.size())
    {
        const size_t length = CodePointLength(static_cast<unsigned char>(text[at]));
        // A sequence is whole only if it fits in the text and each following byte is a
        // continuation byte.
        bool whole = length != 0 && at + length <= text.size();
        for (size_t next = 1; whole && next < length; ++next)
            whole = (static_cast<unsigned char>(text[at + next]) & 0xC0) == 0x80;
        if (!whole)
        {
            // A bad byte is skipped alone, so scanning resumes at the next byte: "a\xC3" yields
            // just "a", while "\xC3\xA9" yields one two-byte point.
            ++at;
            continue;
        }
        points.push_back(text.substr(at, length));
        at += length;
    }
    return points;
}

void SetWindowIcon(std::vector<uint8_t> rgba, int32_t size)
{
    // Only windows created afterwards show it, as ApplyIcon runs only when Place creates a window.
    Icon() = {std::move(rgba), size};
}

std::vector<ClsMonitor> ListMonitors()
{
    // A nonempty test list replaces SDL's displays entirely.
    if (!TestMonitors().empty()) return TestMonitors();
    std::vector<ClsMonitor> monitors;
    const int count = SDL_GetNumVideoDisplays();
    for (int index = 0; index < count; ++index)
    {
        SDL_Rect bounds;
        // A display whose bounds cannot be read is left out; the primary flag goes only to SDL's
        // display index 0.
        if (SDL_GetDisplayBounds(index, &bounds) != 0) continue;
        monitors.push_back({bounds.x, bounds.y, bounds.w, bounds.h, index == 0});
    }
    return monitors;
}

ClsSdlWindow::ClsSdlWindow(ClsWindowHandler& newHandler, bool newExternal, std::string newTitle)
    : handler(newHandler), external(newExternal), title(std::move(newTitle))
{
    // GUI thread only: the map and nextKey are not guarded.
    RegisterEvents();
    key = nextKey++;
    Windows()[key] = this;
}

ClsSdlWindow::~ClsSdlWindow()
{
    Destroy();
    // Once the entry is gone, later present or placement events for this key fall away in
    // HandleEvent.
    Windows().erase(key);
}

bool ClsSdlWindow::Place(const ClsWindowPlacement& placement)
{
    using Style = ClsWindowPlacement::Style;
    if (placement.style == Style::Hidden)
    {
        // Hiding keeps the SDL window, so a later placement reuses it and its surface.
        if (window != nullptr) SDL_HideWindow(window);
        shown = false;
        return true;
    }
    if (window == nullptr)
    {
        // Shown only once placed; the projector window never takes the focus
        // from the operator's window nor appears on the task bar.
        Uint32 flags = SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE;
        if (external)
        {
            flags |= SDL_WINDOW_SKIP_TASKBAR;
            // The hint is SDL-wide and stays set for any window created after this one.
            SDL_SetHint(SDL_HINT_WINDOW_NO_ACTIVATION_WHEN_SHOWN, "1");
        }
        // Each side is at least 1 at creation; the requested size is applied below.
        window = SDL_CreateWindow(title.c_str(), placement.x, placement.y, std::max(placement.width, 1),
                                  std::max(placement.height, 1), flags);
        if (window == nullptr)
        {
            error = SDL_GetError();
            return false;
        }
        ApplyIcon(window);
    }
    if (placement.style == Style::FullScreen && !TestMonitors().empty())
    {
        // The hook's monitors are unknown to SDL, whose full screen covers
        // the display it knows: the whole X screen, both monitors (with a
        // window manager too). A borderless window over the one monitor is
        // what a real full-screen window on it shows.
        SDL_SetWindowFullscreen(window, 0);
        SDL_SetWindowBordered(window, SDL_FALSE);
        SDL_SetWindowPosition(window, placement.x, placement.y);
        SDL_SetWindowSize(window, placement.width, placement.height);
    }
    else if (placement.style == Style::FullScreen)
    {
        // The window is moved onto the target monitor before desktop full screen, so that
        // monitor's display is the one it fills.
        SDL_SetWindowBordered(window, SDL_FALSE);
        SDL_SetWindowPosition(window, placement.x, placement.y);
        SDL_SetWindowSize(window, placement.width, placement.height);
        SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN_DESKTOP);
    }
    else
    {
        // Full screen is left first, so the border, position and size set afterwards are the
        // windowed ones.
        SDL_SetWindowFullscreen(window, 0);
        SDL_SetWindowBordered(window, SDL_TRUE);
        SDL_SetWindowPosition(window, placement.x, placement.y);
        SDL_SetWindowSize(window, placement.width, placement.height);
    }
    SDL_ShowWindow(window);
    shown = true;
    // Read again at each placement, as a desktop's setting may have changed.
    pixelScale = DesktopPixelScale(window);
    // The size the window system granted, which need not be the one asked.
    int width = 0;
    int height = 0;
    SDL_GetWindowSize(window, &width, &height);
    // The handler hears the granted size now, not only from a later size-change event.
    handler.OnWindowResized(width, height);
    return true;
}

void ClsSdlWindow::Destroy()
{
    // Unlike hiding, this drops the SDL window; the next Place with a style creates a new one.
    Close();
    shown = false;
}

void ClsSdlWindow::Close()
{
    // cursorKind -1 makes ApplyCursor create a cursor again on the next move.
    if (cursor != nullptr) SDL_FreeCursor(cursor);
    cursor = nullptr;
    cursorKind = -1;
    if (window != nullptr) SDL_DestroyWindow(window);
    window = nullptr;
    // Cleared so the first surface of a new window takes the whole staged frame.
    shownSurface = nullptr;
}

void ClsSdlWindow::Present(const uint8_t* pixels, int64_t stride, int32_t frameWidth, int32_t frameHeight,
                           int32_t x, int32_t y, int32_t width, int32_t height)
{
    {
        std::lock_guard lock(stagingMutex);
        // A new frame size reallocates staging, zero-filled, and forgets the dirty area, so only
        // this call's rectangle is pending.
        if (frameWidth != stagingWidth || frameHeight != stagingHeight)
        {
            staging.assign(static_cast<size_t>(frameWidth) * static_cast<size_t>(frameHeight) * 4, 0);
            stagingWidth = frameWidth;
            stagingHeight = frameHeight;
            // Nothing of the old size can be uploaded any more.
            dirtyLeft = dirtyTop = dirtyRight = dirtyBottom = 0;
        }
        // The rectangle is clipped to the frame: x -10 with width 30 on a 100-wide frame gives
        // left 0 and right 20. An empty result returns without asking for an upload.
        const int32_t left = std::clamp(x, 0, frameWidth);
        const int32_t top = std::clamp(y, 0, frameHeight);
        const int32_t right = std::clamp(x + width, left, frameWidth);
        const int32_t bottom = std::clamp(y + height, top, frameHeight);
        if (right == left || bottom == top) return;
        const size_t rowBytes = static_cast<size_t>(right - left) * 4;
        // Source rows advance by stride; staging rows are packed at frameWidth*4 bytes.
        for (int32_t row = top; row < bottom; ++row)
            std::memcpy(&staging[(static_cast<size_t>(row) * frameWidth + left) * 4], pixels + row * stride + left * 4,
                        rowBytes);
        // An empty dirty area takes this rectangle as it is; otherwise both merge into their
        // bounding box, so columns 0..10 and 50..60 become 0..60.
        if (dirtyRight == dirtyLeft)
        {
            dirtyLeft = left;
            dirtyTop = top;
            dirtyRight = right;
            dirtyBottom = bottom;
        }
        else
        {
            dirtyLeft = std::min(dirtyLeft, left);
            dirtyTop = std::min(dirtyTop, top);
            dirtyRight = std::max(dirtyRight, right);
            dirtyBottom = std::max(dirtyBottom, bottom);
        }
    }
    // Only the first Present after an upload pushes an event; later ones only widen the dirty area
    // until ShowStagedFrame clears the flag.
    if (!presentPending.exchange(true)) PushWindowEvent(presentEvent.load(), key);
}

void ClsSdlWindow::RequestPlacement()
{
    PushWindowEvent(placementEvent.load(), key);
}

void ClsSdlWindow::ShowStagedFrame()
{
    // Cleared before staging is read, so a Present during this upload pushes a fresh event instead
    // of being lost.
    presentPending = false;
    if (window == nullptr) return;
    // Frames arrive finished, one to one: they go to the window's own
    // surface, and only what changed is converted and sent to the window
    // system. A new surface (the window's first, or one after a resize)
    // holds nothing yet and takes the whole staged frame.
    SDL_Surface* target = SDL_GetWindowSurface(window);
    if (target == nullptr) return;
    SDL_Rect area{};
    {
        std::lock_guard lock(stagingMutex);
        if (target != shownSurface)
        {
            shownSurface = target;
            dirtyLeft = dirtyTop = 0;
            dirtyRight = stagingWidth;
            dirtyBottom = stagingHeight;
        }
        // Clipped to the surface, which can be smaller than the frame while a resize is pending:
        // an 800x600 frame on a 640x480 surface uploads 640x480.
        const int32_t right = std::min(dirtyRight, target->w);
        const int32_t bottom = std::min(dirtyBottom, target->h);
        // An area wholly outside the surface, or an empty one, stays as it is for a later upload.
        if (right <= dirtyLeft || bottom <= dirtyTop) return;
        area = {dirtyLeft, dirtyTop, right - dirtyLeft, bottom - dirtyTop};
        const int bytes = target->format->BytesPerPixel;
        // Converts from staging's R,G,B,A bytes into the surface's own format, at the same offset
        // in both.
        SDL_ConvertPixels(area.w, area.h, SDL_PIXELFORMAT_ABGR8888,
                          &staging[(static_cast<size_t>(area.y) * stagingWidth + area.x) * 4], stagingWidth * 4,
                          target->format->format,
                          static_cast<uint8_t*>(target->pixels) + static_cast<size_t>(area.y) * target->pitch +
                              static_cast<size_t>(area.x) * bytes,
                          target->pitch);
        dirtyLeft = dirtyTop = dirtyRight = dirtyBottom = 0;
    }
    // The window system is updated outside the lock, so a render thread's Present does not wait
    // for it.
    SDL_UpdateWindowSurfaceRects(window, &area, 1);
    ++presented;
}

bool ClsSdlWindow::ReadPixels(std::vector<uint8_t>& rgba, int32_t& width, int32_t& height)
{
    // Reads back the window surface as last uploaded; false without a window or surface, or when
    // the conversion fails.
    SDL_Surface* surface = window != nullptr ? SDL_GetWindowSurface(window) : nullptr;
    if (surface == nullptr) return false;
    width = surface->w;
    height = surface->h;
    rgba.assign(static_cast<size_t>(width) * static_cast<size_t>(height) * 4, 0);
    return SDL_ConvertPixels(width, height, surface->format->format, surface->pixels, surface->pitch,
                             SDL_PIXELFORMAT_ABGR8888, rgba.data(), width * 4) == 0;
}

uint32_t ClsSdlWindow::WindowId() const
{
    return window != nullptr ? SDL_GetWindowID(window) : 0;
}

bool ClsSdlWindow::HandleEvent(const SDL_Event& event)
{
    if (event.type == presentEvent.load() || event.type == placementEvent.load())
    {
        // A key that is no longer in the map belongs to a destroyed window; the event still counts
        // as handled.
        const auto found = Windows().find(static_cast<uint32_t>(event.user.code));
        if (found == Windows().end()) return true;
        if (event.type == presentEvent.load())
            found->second->ShowStagedFrame();
        else
            found->second->handler.OnPlacementRequested();
        return true;
    }
    if (event.type == SDL_DISPLAYEVENT)
    {
        // A display change goes to every window's handler.
        for (const auto& [key, window] : Windows())
            window->handler.OnMonitorsChanged();
        return true;
    }
    Uint32 windowId = 0;
    switch (event.type)
    {
    case SDL_WINDOWEVENT:
        windowId = event.window.windowID;
        break;
    case SDL_KEYDOWN:
        windowId = event.key.windowID;
        break;
    case SDL_TEXTINPUT:
        windowId = event.text.windowID;
        break;
    case SDL_MOUSEMOTION:
        windowId = event.motion.windowID;
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        windowId = event.button.windowID;
        break;
    case SDL_MOUSEWHEEL:
        windowId = event.wheel.windowID;
        break;
    default:
        // Other event types return false so the caller can handle them.
        return false;
    }
    SDL_Window* target = SDL_GetWindowFromID(windowId);
    for (const auto& [key, window] : Windows())
    {
        // An id with no live SDL window gives a null target; the null check keeps it from matching
        // a window that is not created yet.
        if (window->window == nullptr || window->window != target) continue;
        if (event.type == SDL_WINDOWEVENT)
            window->HandleWindowEvent(event);
        else
            window->HandleInput(event);
        return true;
    }
    return false;
}

void ClsSdlWindow::ShowWaitingFrames()
{
    // A present event still queued afterwards finds the dirty area empty and uploads nothing
    // unless a newer Present came.
    for (const auto& [key, window] : Windows())
        if (window->presentPending.load()) window->ShowStagedFrame();
}

void ClsSdlWindow::HandleWindowEvent(const SDL_Event& event)
{
    switch (event.window.event)
    {
    case SDL_WINDOWEVENT_SIZE_CHANGED:
        // SDL makes the window a new surface, perhaps at the old address.
        shownSurface = nullptr;
        handler.OnWindowResized(event.window.data1, event.window.data2);
        break;
    case SDL_WINDOWEVENT_EXPOSED:
    {
        // The window system lost what was shown: send the surface again.
        if (shownSurface != nullptr) SDL_UpdateWindowSurface(window);
        break;
    }
    case SDL_WINDOWEVENT_CLOSE:
        // Only a close that the handler accepts posts the quit; otherwise the window stays.
        if (handler.OnCloseRequest()) PostQuit(0);
        break;
    case SDL_WINDOWEVENT_HIDDEN:
        // Shows the cursor again in case ApplyCursor had hidden it for kind 3.
        SDL_ShowCursor(SDL_ENABLE);
        break;
    default:
        break;
    }
}

void ClsSdlWindow::HandleInput(const SDL_Event& event)
{
    switch (event.type)
    {
    case SDL_KEYDOWN:
    {
        // Keys with no translation are ignored here; printable characters arrive separately as
        // text input events.
        const ClsKeyInput input = TranslateKey(event.key.keysym.sym, event.key.keysym.mod);
        if (input.kind == ClsKeyInput::Kind::Command)
            RunCommand(input.command);
        else if (input.kind == ClsKeyInput::Kind::Key)
            handler.OnKey(input.code, (event.key.keysym.mod & KMOD_SHIFT) != 0, (event.key.keysym.mod & KMOD_CTRL) != 0);
        break;
    }
    case SDL_TEXTINPUT:
        // One text event may carry several code points; the handler gets each one alone.
        for (const std::string& point : SplitCodePoints(event.text.text))
            handler.OnText(point);
        break;
    case SDL_MOUSEMOTION:
        handler.OnPointerMove(event.motion.x, event.motion.y, event.motion.timestamp);
        // The cursor is chosen again after each move, because the handler's kind can change under
        // the pointer.
        ApplyCursor();
        break;
    case SDL_MOUSEBUTTONDOWN:
        if (event.button.button != SDL_BUTTON_LEFT) break;
        // SDL captures for the window with the keyboard focus, which may be
        // the other window (the external one takes it when it opens): its
        // capture would send this drag's motion there. The window system's
        // own grab of a pressed button keeps it here in that case.
        if (SDL_GetKeyboardFocus() == window) SDL_CaptureMouse(SDL_TRUE);
        handler.OnPointerDown(event.button.x, event.button.y, event.button.timestamp);
        break;
    case SDL_MOUSEBUTTONUP:
        if (event.button.button != SDL_BUTTON_LEFT) break;
        // Release always ends the capture, including when the press took none because the other
        // window had the focus.
        SDL_CaptureMouse(SDL_FALSE);
        handler.OnPointerUp(event.button.x, event.button.y, event.button.timestamp);
        break;
    case SDL_MOUSEWHEEL:
    {
        int x = 0;
        int y = 0;
        // The position comes from the current mouse state, not from the wheel event; a step of 1.0
        // gives a delta of 120.
        SDL_GetMouseState(&x, &y);
        handler.OnWheel(x, y, static_cast<int32_t>(event.wheel.preciseY * wheelNotch));
        break;
    }
    default:
        break;
    }
}

void ClsSdlWindow::RunCommand(ClsWindowHandler::Command command)
{
    using Command = ClsWindowHandler::Command;
    std::string pasted;
    if (command == Command::Paste)
    {
        // A paste with no clipboard text returns without calling the handler; other commands pass
        // an empty pasted text.
        if (!SDL_HasClipboardText()) return;
        char* text = SDL_GetClipboardText();
        if (text == nullptr) return;
        pasted = text;
        // SDL allocates the clipboard text, so it is copied and then released with SDL_free.
        SDL_free(text);
    }
    const std::string answer = handler.OnCommand(command, pasted);
    // A cut or copy that yields nothing keeps what the user had on the clipboard.
    if ((command == Command::Cut || command == Command::Copy) && !answer.empty())
        SDL_SetClipboardText(answer.c_str());
}

void ClsSdlWindow::ApplyCursor()
{
    const int32_t kind = handler.CursorKind();
    // Kind 3 only hides the system cursor and keeps the current one, so going back to the earlier
    // kind just shows it again.
    SDL_ShowCursor(kind == 3 ? SDL_DISABLE : SDL_ENABLE);
    if (kind == cursorKind || kind == 3) return;
    // Any kind other than 1 or 2 gets the arrow.
    SDL_Cursor* next = SDL_CreateSystemCursor(kind == 1   ? SDL_SYSTEM_CURSOR_IBEAM
                                              : kind == 2 ? SDL_SYSTEM_CURSOR_HAND
                                                          : SDL_SYSTEM_CURSOR_ARROW);
    // On failure the old cursor stays and cursorKind is unchanged, so the next move tries again.
    if (next == nullptr) return;
    SDL_SetCursor(next);
    // The old cursor is freed only after the new one is set, so SDL is never left holding a freed
    // cursor.
    if (cursor != nullptr) SDL_FreeCursor(cursor);
    cursor = next;
    cursorKind = kind;
}
