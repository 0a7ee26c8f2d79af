/*
 * Puts a display into an SDL window. Open creates the window, binds the root view and places the
 * window, and Close unbinds before destroying the window. Window callbacks on the GUI thread
 * convert device-pixel pointer positions to view units, forward keys, text and edit commands to
 * the keyboard manager, and answer close requests by asking the core thread. Placement reads the
 * root's external settings under the display mutex, chooses monitors through PlaceDisplayWindow,
 * and reports shown changes to the core thread.
 */
#include "toolkit/DisplayWindows.h"

#include "foundation/Log.h"
#include "toolkit/Application.h"
#include "toolkit/FileDialogFlag.h"
#include "toolkit/KeyboardManager.h"
#include "toolkit/DisplayPlacement.h"
#include "toolkit/DisplayView.h"

ClsDisplayWindows::~ClsDisplayWindows()
{
    Close();
}

void ClsDisplayWindows::Open(ClsDisplayView* view, bool newExternal, const std::string& title)
{
    external = newExternal;
    // The window exists before Bind starts the render thread, whose Present draws into it;
    // placement comes after Bind so ShouldShow sees the root.
    window = std::make_unique<ClsSdlWindow>(*this, external, title);
    Bind(view);
    PlaceWindow();
}

void ClsDisplayWindows::Close()
{
    // The render thread presents through the window: it ends first.
    Unbind();
    window.reset();
}

void ClsDisplayWindows::PlaceWindow()
{
    if (!window) return;
    const std::vector<ClsMonitor> monitors = ListMonitors();
    monitorCount = static_cast<int32_t>(monitors.size());
    bool fullScreen = false;
    int32_t selection = 0;
    {
        std::lock_guard lock(mutex);
        // While the file dialog is open the settings are not read, so the window is placed
        // windowed with no selection.
        if (root != nullptr && !FileDialogOpen())
        {
            fullScreen = root->fullScreen.load();
            selection = root->monitorSelection.load();
        }
    }
    const ClsWindowPlacement placement =
        PlaceDisplayWindow(monitors, external, external && ShouldShow(), selection, fullScreen);
    const bool wasShown = window->IsShown();
    // On failure the error is logged and the shown state is not reported.
    if (!window->Place(placement))
    {
        ClsLog::Printf("Error: cannot open a window: %s\n", window->Error().c_str());
        return;
    }
    // A window that stays hidden posts nothing; a change in either direction, or staying shown,
    // posts the current state.
    if (window->IsShown() || wasShown) PostShown(window->IsShown());
    // The scale is logged only when it differs from the last one logged.
    if (window->IsShown() && window->PixelScale() != loggedScale)
    {
        loggedScale = window->PixelScale();
        ClsLog::Printf("%s window: pixel scale %d\n", external ? "External" : "Operator", loggedScale);
    }
}

void ClsDisplayWindows::OnShowAlwaysChanged()
{
    if (window) window->RequestPlacement();
}

void ClsDisplayWindows::OnMonitorChanged()
{
    if (window) window->RequestPlacement();
}

void ClsDisplayWindows::OnFullScreenChanged()
{
    if (window) window->RequestPlacement();
}

void ClsDisplayWindows::Present(const ClsSurface& surface, const ClsRect& rect)
{
    if (!window || !surface.HasPixels()) return;
    const int32_t scale = surface.scale;
    // The dirty rectangle is converted from view units to device pixels: left 10 and right 110 at
    // scale 2 present from x 20 with width 200.
    window->Present(surface.pixels, surface.stride, surface.right * scale, surface.bottom * scale, rect.left * scale,
                    rect.top * scale, (rect.right - rect.left) * scale, (rect.bottom - rect.top) * scale);
}

void ClsDisplayWindows::ServeWhileWaiting()
{
    ClsSdlWindow::ShowWaitingFrames();
}

void ClsDisplayWindows::OnWindowResized(int32_t newWidth, int32_t newHeight)
{
    OnResize(newWidth, newHeight, window ? window->PixelScale() : 1);
}

void ClsDisplayWindows::OnPointerDown(int32_t x, int32_t y, uint32_t time)
{
    const int32_t scale = GetPixelScale();
    // Integer division truncates: device x 301 at scale 2 gives view x 150.
    OnMouseDown(x / scale, y / scale, time);
}

void ClsDisplayWindows::OnPointerMove(int32_t x, int32_t y, uint32_t time)
{
    const int32_t scale = GetPixelScale();
    OnMouseMove(x / scale, y / scale, time);
}

void ClsDisplayWindows::OnPointerUp(int32_t x, int32_t y, uint32_t time)
{
    const int32_t scale = GetPixelScale();
    OnMouseUp(x / scale, y / scale, time);
}

void ClsDisplayWindows::OnWheel(int32_t x, int32_t y, int32_t delta)
{
    const int32_t scale = GetPixelScale();
    OnMouseWheel(x / scale, y / scale, delta);
}

void ClsDisplayWindows::OnKey(int32_t code, bool shift, bool ctrl)
{
    if (!ClsKeyboardManager::Get()->PostKey(code, shift, ctrl)) ClsLog::Printf("Warning: a key was dropped\n");
}

void ClsDisplayWindows::PostToKeyboard(int32_t message, ClsString* data)
{
    ClsApplication* application = ClsApplication::Current();
    if (application != nullptr &&
        application->CoreLoop().Post(ClsKeyboardManager::Get(), message, reinterpret_cast<uint64_t>(data)))
        return;
    // Data the core loop did not take is freed here; for a null payload the delete does nothing.
    delete data;
}

void ClsDisplayWindows::OnText(const std::string& text)
{
    PostToKeyboard(ClsKeyboardManager::textMessage, new ClsString(ClsString::FromText(text.c_str())));
}

std::string ClsDisplayWindows::OnCommand(Command command, const std::string& pasted)
{
    switch (command)
    {
    case Command::Cut:
        // Cut and copy wait for the core thread's text; the other commands only post and return an
        // empty string.
        return AskText(ClsKeyboardManager::commandCut);
    case Command::Copy:
        return AskText(ClsKeyboardManager::commandCopy);
    case Command::Paste:
        PostToKeyboard(ClsKeyboardManager::commandPaste, new ClsString(ClsString::FromBytes(pasted.data(), pasted.size())));
        break;
    case Command::Undo:
        PostToKeyboard(ClsKeyboardManager::commandUndo, nullptr);
        break;
    case Command::Redo:
        PostToKeyboard(ClsKeyboardManager::commandRedo, nullptr);
        break;
    case Command::SelectAll:
        PostToKeyboard(ClsKeyboardManager::commandSelectAll, nullptr);
        break;
    }
    return {};
}

bool ClsDisplayWindows::OnCloseRequest()
{
    // The core thread is blocked in the dialog and cannot be asked.
    return FileDialogOpen() || AskCanClose();
}

void ClsDisplayWindows::OnMonitorsChanged()
{
    // Placing posts the window's size again, so the core thread rebuilds
    // for the new monitors; this thread never touches the views.
    PlaceWindow();
}

void ClsDisplayWindows::OnPlacementRequested()
{
    PlaceWindow();
}
