#pragma once

#include "toolkit/View.h"

#include <atomic>
#include <cstdint>

class ClsDisplay;

// The root view of a display: the tree's redraw requests reach the display
// through it, and it carries the external display's settings. The core
// thread writes those settings and then tells the display; the GUI thread
// reads them when it places the window, hence atomics.
class ClsDisplayView : public ClsView
{
public:
    ClsDisplayView() = default;
    ~ClsDisplayView() override;

    // 1 without a display; the display's scale, asked once.
    int32_t GetScale() override;
    // Core thread, at a resize: asks the display again and tells the tree
    // when its scale changed.
    void RefreshScale();
    void RequestRedraw(bool redraw) override;
    bool OnShow(bool shown) override;
    // The theme's background, under whatever the screens put on it.
    bool Draw(ClsViewDraw* node) override;

    // Set and cleared by the display that opens and closes with this view.
    void SetDisplay(ClsDisplay* newDisplay) { display.store(newDisplay); }
    ClsDisplay* Display() const { return display.load(); }

    // The external display's stored settings at start: showExternalAlways,
    // monitorSelection and monitorFullScreen, each 1 when absent.
    void ReadExternalSettings();

    // The external window shows whenever a monitor is selected.
    std::atomic<bool> showExternalAlways{true};
    // 0 none, 1 the first monitor that is not the primary, n >= 2 the
    // (n - 1)-th monitor in the window system's order.
    std::atomic<int32_t> monitorSelection{1};
    std::atomic<bool> fullScreen{false};

private:
    int32_t cachedScale = 0;
    std::atomic<ClsDisplay*> display{nullptr};
};
