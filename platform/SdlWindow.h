#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

struct SDL_Window;
struct SDL_Surface;
struct SDL_Cursor;
union SDL_Event;

// One monitor of the desktop, in desktop pixels.
struct ClsMonitor
{
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
    bool primary = false;
};

// Where and how a window stands: hidden, a bordered resizable window or a
// borderless one over a whole monitor.
struct ClsWindowPlacement
{
    enum class Style
    {
        Hidden,
        Windowed,
        FullScreen
    };
    Style style = Style::Hidden;
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
};

// What a window reports; called on the GUI thread from the event loop.
// Coordinates are window pixels, times the event's milliseconds.
class ClsWindowHandler
{
public:
    // The editing commands of the accelerator keys.
    enum class Command
    {
        Cut,
        Copy,
        Paste,
        Undo,
        Redo,
        SelectAll
    };

    virtual ~ClsWindowHandler() = default;
    virtual void OnWindowResized(int32_t width, int32_t height) = 0;
    virtual void OnPointerDown(int32_t x, int32_t y, uint32_t time) = 0;
    virtual void OnPointerMove(int32_t x, int32_t y, uint32_t time) = 0;
    virtual void OnPointerUp(int32_t x, int32_t y, uint32_t time) = 0;
    virtual void OnWheel(int32_t x, int32_t y, int32_t delta) = 0;
    virtual void OnKey(int32_t code, bool shift, bool ctrl) = 0;
    // One code point, UTF-8.
    virtual void OnText(const std::string& text) = 0;
    // Cut and copy answer the text for the clipboard (empty: none).
    virtual std::string OnCommand(Command command, const std::string& pasted) = 0;
    // False keeps the window.
    virtual bool OnCloseRequest() = 0;
    virtual void OnMonitorsChanged() = 0;
    virtual void OnPlacementRequested() = 0;
    // 0 arrow, 1 I-beam, 2 hand, 3 hidden.
    virtual int32_t CursorKind() = 0;
};

// The keys of the window as the keyboard targets know them.
struct ClsKeyInput
{
    enum class Kind
    {
        None,
        Key,
        Command
    };
    Kind kind = Kind::None;
    int32_t code = 0;
    ClsWindowHandler::Command command = ClsWindowHandler::Command::Cut;
};
// Translates an SDL key code with the modifier state (SDL_Keymod bits).
ClsKeyInput TranslateKey(int32_t sdlKey, uint16_t modifiers);

// Splits UTF-8 text into its code points, each as its own UTF-8 text;
// malformed bytes are dropped.
std::vector<std::string> SplitCodePoints(const std::string& text);

// The monitors in the window system's order; the first is the primary on X11.
std::vector<ClsMonitor> ListMonitors();

// GUI thread, before any window opens: the icon every window shows, size x
// size pixels, R,G,B,A each.
void SetWindowIcon(std::vector<uint8_t> rgba, int32_t size);

// A window and its presentation. The GUI thread creates, places and destroys
// it and alone touches SDL's window and its surface; a render thread
// hands frames over with Present, which copies into a staging buffer under a
// small lock and asks the GUI thread, by one coalesced event, to upload and
// show them. Neither side waits for the other beyond that copy.
class ClsSdlWindow
{
public:
    ClsSdlWindow(ClsWindowHandler& handler, bool external, std::string title);
    ~ClsSdlWindow();
    ClsSdlWindow(const ClsSdlWindow&) = delete;
    ClsSdlWindow& operator=(const ClsSdlWindow&) = delete;

    // GUI thread. Creates the window at the first placement with a style;
    // false when SDL refuses it.
    [[nodiscard]] bool Place(const ClsWindowPlacement& placement);
    // Shown after the last placement.
    bool IsShown() const { return shown; }
    // Why the last placement failed.
    const std::string& Error() const { return error; }
    // Device pixels per view unit on the window's desktop, as found at the
    // last placement; 1 before the window exists.
    int32_t PixelScale() const { return pixelScale; }
    void Destroy();
    // Copies the device rectangle (x, y, width, height) of the frame at
    // pixels into the staging buffer; any thread.
    void Present(const uint8_t* pixels, int64_t stride, int32_t frameWidth, int32_t frameHeight, int32_t x,
                 int32_t y, int32_t width, int32_t height);
    // Any thread: the handler's OnPlacementRequested follows on the GUI thread.
    void RequestPlacement();
    // GUI thread: the window's pixels as last shown, R,G,B,A per pixel.
    [[nodiscard]] bool ReadPixels(std::vector<uint8_t>& rgba, int32_t& width, int32_t& height);
    // The window system's id of the window, 0 before it exists.
    uint32_t WindowId() const;
    // Frames presented on screen so far.
    uint64_t PresentedFrames() const { return presented.load(); }

    // GUI thread: hands an event to the window it belongs to; false when it
    // belongs to none.
    static bool HandleEvent(const SDL_Event& event);
    // GUI thread: shows every frame waiting, without serving input.
    static void ShowWaitingFrames();

private:
    void ShowStagedFrame();
    void HandleWindowEvent(const SDL_Event& event);
    void HandleInput(const SDL_Event& event);
    void RunCommand(ClsWindowHandler::Command command);
    void ApplyCursor();
    void Close();

    ClsWindowHandler& handler;
    const bool external;
    const std::string title;
    uint32_t key = 0;
    SDL_Window* window = nullptr;
    // The window surface the staged frame was last shown on.
    SDL_Surface* shownSurface = nullptr;
    bool shown = false;
    int32_t pixelScale = 1;
    std::string error;
    SDL_Cursor* cursor = nullptr;
    int32_t cursorKind = -1;

    std::mutex stagingMutex;
    std::vector<uint8_t> staging;
    int32_t stagingWidth = 0;
    int32_t stagingHeight = 0;
    // The staged area not yet uploaded, in device pixels; empty when width 0.
    int32_t dirtyLeft = 0;
    int32_t dirtyTop = 0;
    int32_t dirtyRight = 0;
    int32_t dirtyBottom = 0;
    std::atomic<bool> presentPending{false};
    std::atomic<uint64_t> presented{0};
};
