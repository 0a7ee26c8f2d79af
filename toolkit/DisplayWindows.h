#pragma once

#include "foundation/String.h"
#include "platform/SdlWindow.h"
#include "toolkit/Display.h"

#include <atomic>
#include <memory>
#include <string>

// A display in a window of its own: the operator's window or the external
// one. The GUI thread opens, places and closes it and serves its window's
// events; its render thread presents through the window's staging buffer.
class ClsDisplayWindows : public ClsDisplay, public ClsWindowHandler
{
public:
    ClsDisplayWindows() = default;
    ~ClsDisplayWindows() override;

    // GUI thread. Binds the root view (not owned), starts the render thread
    // and places the window.
    void Open(ClsDisplayView* view, bool newExternal, const std::string& title);
    // Unbinds the root view, stops and joins the render thread, then
    // destroys the window.
    void Close();
    void PlaceWindow();
    // The window, for reading back what it shows; null before Open.
    ClsSdlWindow* Window() { return window.get(); }

    // Core thread: a display setting of the root view changed.
    void OnShowAlwaysChanged() override;
    void OnMonitorChanged() override;
    void OnFullScreenChanged() override;
    int32_t GetMonitorCount() override { return monitorCount.load(); }

    void Present(const ClsSurface& surface, const ClsRect& rect) override;

protected:
    void ServeWhileWaiting() override;

private:
    void OnWindowResized(int32_t newWidth, int32_t newHeight) override;
    void OnPointerDown(int32_t x, int32_t y, uint32_t time) override;
    void OnPointerMove(int32_t x, int32_t y, uint32_t time) override;
    void OnPointerUp(int32_t x, int32_t y, uint32_t time) override;
    void OnWheel(int32_t x, int32_t y, int32_t delta) override;
    void OnKey(int32_t code, bool shift, bool ctrl) override;
    void OnText(const std::string& text) override;
    std::string OnCommand(Command command, const std::string& pasted) override;
    bool OnCloseRequest() override;
    void OnMonitorsChanged() override;
    void OnPlacementRequested() override;
    int32_t CursorKind() override { return ClsDisplay::CursorKind(); }

    void PostToKeyboard(int32_t message, ClsString* data);

    std::unique_ptr<ClsSdlWindow> window;
    bool external = false;
    std::atomic<int32_t> monitorCount{1};
    // The desktop scale last written to the log; 1, the usual one, is not.
    int32_t loggedScale = 1;
};
