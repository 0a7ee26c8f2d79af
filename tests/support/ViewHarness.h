#pragma once

#include "foundation/MessageLoop.h"
#include "foundation/String.h"
#include "toolkit/Application.h"
#include "graphics/Draw.h"
#include "graphics/Surface.h"
#include "support/ManualClock.h"
#include "toolkit/View.h"

#include <cstdint>
#include <memory>
#include <string>

// A root view without a window: it counts the rebuilds the tree asks of its
// owner instead of asking a display, and reports the harness's pixel scale as
// a display would.
class ClsHarnessRootView : public ClsView
{
public:
    int32_t GetScale() override { return pixelScale; }
    void RequestRedraw(bool redraw) override;

    int32_t rebuildRequests = 0;
    int32_t pixelScale = 1;
};

// Runs views the way a window does, without one. Layout, pointer, key and text
// input are posted to the core loop as the window posts them and run on the
// test's thread when RunUntilIdle empties the loop; the clock moves only by
// Advance; Build turns the tree into a display list and Render paints it.
//
// Construction and destruction reset the process-wide state the views and the
// keyboard manager keep, so each test starts afresh. One harness at a time.
//   ViewHarness harness(400, 300);
//   harness.root->AddChild(button);
//   harness.Click(20, 20);
//   EXPECT_TRUE(MatchesGolden(harness.Render(), "toolkit/button-pressed"));
class ViewHarness : public ClsMessageTarget
{
public:
    ViewHarness(int32_t width, int32_t height, int32_t scale = 1);
    ~ViewHarness() override;
    ViewHarness(const ViewHarness&) = delete;
    ViewHarness& operator=(const ViewHarness&) = delete;

    // Each queues its input and runs the loop until idle; the result says
    // whether the tree (or a keyboard target) took it.
    bool Layout(int32_t width, int32_t height);
    bool PointerDown(int32_t x, int32_t y);
    bool PointerMove(int32_t x, int32_t y);
    bool PointerUp(int32_t x, int32_t y, float vx = 0, float vy = 0);
    bool Wheel(int32_t x, int32_t y, int32_t delta);
    // Down and up at the same point.
    bool Click(int32_t x, int32_t y);
    // The cursor kind over the point.
    int32_t Cursor(int32_t x, int32_t y);
    // Keyboard input goes straight to the keyboard manager, as the window
    // sends it; the targets' own records tell what was taken.
    void Key(int32_t code, bool shift = false, bool ctrl = false);
    // One message per character, as the window sends typed text.
    void Type(const char* text);
    // Paste (with the clipboard's text), undo, redo and select all.
    void Command(int32_t command, const char* clipboard = "");
    // Cut and copy: what the target put on the clipboard.
    std::string CutOrCopy(int32_t command);

    // Runs queued messages until none is left.
    void RunUntilIdle();
    void Advance(uint64_t milliseconds) { clock.Advance(milliseconds); }

    // The display list of the tree as it stands.
    std::unique_ptr<ClsViewDraw> Build();
    // Builds and renders the tree over black at the clock's current time.
    const ClsSurface& Render();
    // The display list as indented text, one container per line with its
    // rounded position, size and opacity and its other items by kind.
    static std::string Dump(const ClsViewDraw& node);
    std::string DumpTree() { return Dump(*Build()); }

    bool OnMessage(int32_t message, uint64_t param) override;

    ClsPointer<ClsHarnessRootView> root;

private:
    static constexpr int32_t pointerDownMessage = 0;
    static constexpr int32_t pointerMoveMessage = 1;
    static constexpr int32_t pointerUpMessage = 2;
    static constexpr int32_t wheelMessage = 3;
    static constexpr int32_t cursorMessage = 4;
    static constexpr int32_t layoutMessage = 5;

    struct PointerInput
    {
        int32_t x = 0;
        int32_t y = 0;
        float vx = 0;
        float vy = 0;
        int32_t value = 0;
    };

    bool Post(int32_t message, const PointerInput& input);
    void PostToKeyboard(int32_t message, uint64_t data);
    bool HandleInput(int32_t message, PointerInput& input);

    ManualClock clock;
    ClsApplication application;
    ClsSurface surface;
    bool lastResult = false;
    int32_t cursorKind = ClsView::cursorArrow;
};
