#pragma once

#include "foundation/MessageLoop.h"
#include "graphics/Rect.h"
#include "graphics/Surface.h"
#include "toolkit/DisplayThread.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class ClsDisplayView;
class ClsViewDraw;

// One root view in one window, independent of the window system. Three
// threads share it:
// - the GUI thread turns the window's input into display messages (posted to
//   this target on the core loop) and keyboard messages;
// - the core thread handles the display messages on the views and builds
//   display lists (Rebuild);
// - the render thread renders the newest list into the frame buffer and
//   presents it (RenderFrame).
// The display mutex guards everything from the size to the cursor kind, the
// waiting display list and its dirty rectangle; it is never held while
// posting to the core loop. A list is owned by one side at a time: built on
// the core thread, swapped in under the mutex, taken and rendered by the
// render thread, put back only when no newer list came meanwhile.
class ClsDisplay : public ClsMessageTarget
{
public:
    // Display messages.
    static constexpr int32_t shownMessage = 0;
    static constexpr int32_t resizeMessage = 1;
    static constexpr int32_t pressMessage = 2;
    static constexpr int32_t moveMessage = 3;
    static constexpr int32_t releaseMessage = 4;
    static constexpr int32_t wheelMessage = 5;
    static constexpr int32_t closeMessage = 6;
    // The text a cut or copy yields.
    static constexpr int32_t textMessage = 7;
    // How long the GUI thread waits for the core thread's answer before it
    // counts as refused or empty.
    static constexpr uint64_t coreAnswerMs = 2000;

    struct Point
    {
        int32_t x = 0;
        int32_t y = 0;
    };
    struct Release
    {
        int32_t x = 0;
        int32_t y = 0;
        float vx = 0;
        float vy = 0;
    };
    struct Wheel
    {
        int32_t x = 0;
        int32_t y = 0;
        int32_t delta = 0;
    };

    ClsDisplay();
    ~ClsDisplay() override;

    // Core thread.
    bool ShouldShow();
    bool PostShown(bool shown);
    // Builds a display list of the root view and hands it to the render
    // thread; a request made while this display's rebuild runs makes it run
    // again. False without a root, a size or while the file dialog is open.
    bool Rebuild();
    int32_t GetPixelScale();
    bool OnMessage(int32_t message, uint64_t param) override;
    virtual void OnShowAlwaysChanged();
    virtual void OnMonitorChanged() {}
    virtual void OnFullScreenChanged() {}
    virtual void OnRootShown(bool) {}
    virtual int32_t GetMonitorCount() { return 1; }

    // GUI thread. A burst of resizes or moves posts one message until the
    // core thread has handled it; the core thread reads the latest values.
    // A resize gives the window's size in device pixels and the desktop's
    // pixel scale; the views get the size in view units, rounded up so that
    // the frame covers the whole window.
    bool OnResize(int32_t deviceWidth, int32_t deviceHeight, int32_t scale = 1);
    bool OnMouseDown(int32_t x, int32_t y, uint32_t time);
    bool OnMouseMove(int32_t x, int32_t y, uint32_t time);
    bool OnMouseUp(int32_t x, int32_t y, uint32_t time);
    bool OnMouseWheel(int32_t x, int32_t y, int32_t delta);
    // Ask the core thread and wait at most coreAnswerMs, showing frames
    // meanwhile: whether the window may close (refused when no answer
    // comes), and the text of a cut or copy (empty when none comes).
    bool AskCanClose();
    std::string AskText(int32_t command);
    int32_t CursorKind();

    // Render thread: renders and presents one frame; returns the delay the
    // frame asks for the next (0 none, -1 at once, n ms).
    int32_t RenderFrame();
    virtual bool GetFrameBuffer(ClsSurface& surface);
    // rect is in view units.
    virtual void Present(const ClsSurface& surface, const ClsRect& rect) = 0;
    virtual void OnThreadStart() {}
    virtual void OnThreadEnd() {}

protected:
    // Binds the root view and starts the render thread; Unbind undoes both,
    // returning once the render thread has ended.
    void Bind(ClsDisplayView* view);
    void Unbind();
    // Runs on the GUI thread while it waits for the core thread.
    virtual void ServeWhileWaiting() {}
    [[nodiscard]] bool PostToCore(int32_t message, uint64_t param);

    ClsDisplayThread renderThread;
    std::mutex mutex;
    ClsDisplayView* root = nullptr;
    int32_t width = 0;
    int32_t height = 0;

private:
    struct Reply;
    // Posts the question and waits for its answer; false when none came.
    bool Ask(int32_t message, const std::shared_ptr<Reply>& reply);
    // Posts data that the handler frees; frees it here when the post fails.
    template <class Data> bool PostOwned(int32_t message, Data* data);
    void TrackVelocity(int32_t x, int32_t y, uint32_t time);
    void HandleResize();
    bool HandleMove();
    void Answer(int32_t message, uint64_t param);

    int32_t pixelScale = 1;
    bool layoutMode = false;
    bool resizePending = false;
    int32_t latestX = 0;
    int32_t latestY = 0;
    bool movePending = false;
    uint32_t lastEventTime = 0;
    int32_t lastX = 0;
    int32_t lastY = 0;
    float velocityX = 0;
    float velocityY = 0;
    int32_t cursorKind = 0;
    std::unique_ptr<ClsViewDraw> list;
    ClsRect dirty;
    // Render thread only.
    std::vector<uint8_t> frameBuffer;
    // Core thread only; each display has its own, so that a request for one
    // display during the other's rebuild is never taken for the other's.
    bool rebuildRunning = false;
    bool rebuildRequested = false;
};
