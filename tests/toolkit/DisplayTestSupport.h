#pragma once

#include "platform/TickClock.h"
#include "toolkit/Application.h"
#include "graphics/Draw.h"
#include "graphics/ShapeDraw.h"
#include "toolkit/Display.h"
#include "toolkit/DisplayView.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

// A root view that fills itself with one colour, optionally fading for ever
// (so every frame asks for the next at once), and records what reaches it.
class PatternView : public ClsDisplayView
{
public:
    PatternView() { colour.FromRgb(200, 40, 10); }
    bool Draw(ClsViewDraw* node) override
    {
        ++draws;
        if (onDraw) onDraw();
        ClsAnimatedValue opacity(255.0);
        if (endless) opacity.AnimateTo(0.0, 1000000000, ClsAnimatedValue::easeLinear, 0);
        node->AddDraw(new ClsRectDraw(ClsAnimatedValue(0.0), 0, ClsAnimatedValue(FinalWidth()), FinalHeight(),
                                      colour, opacity));
        return true;
    }
    void OnScaleChanged() override
    {
        ++scaleChanges;
        ClsDisplayView::OnScaleChanged();
    }
    bool GetCursor(int32_t x, int32_t y, int32_t* kind) override
    {
        cursorX = x;
        cursorY = y;
        *kind = cursorHand;
        return true;
    }

    ClsColour colour;
    bool endless = false;
    int draws = 0;
    int scaleChanges = 0;
    int32_t cursorX = -1;
    int32_t cursorY = -1;
    std::function<void()> onDraw;
};

// A display without a window: it keeps what it presents, and its wait for
// the core thread may move the hand-advanced clock.
class TestDisplay : public ClsDisplay
{
public:
    ~TestDisplay() override { Unbind(); }
    using ClsDisplay::Unbind;

    // With the render thread, or without it, when the test renders frames
    // itself with RenderFrame.
    void Attach(ClsDisplayView* view, bool withThread)
    {
        if (withThread)
        {
            Bind(view);
            return;
        }
        std::lock_guard lock(mutex);
        root = view;
        view->SetDisplay(this);
    }

    void Present(const ClsSurface& surface, const ClsRect& rect) override
    {
        std::lock_guard lock(presentMutex);
        presentTicks.push_back(TickCountMs());
        lastRect = rect;
        lastScale = surface.scale;
        if (surface.HasPixels() && !rect.IsEmpty())
        {
            const uint8_t* pixel = surface.DevicePixel(rect.left, rect.top);
            firstPixel = {pixel[0], pixel[1], pixel[2], pixel[3]};
        }
        presented.notify_all();
    }

    // Called as each frame begins.
    bool GetFrameBuffer(ClsSurface& surface) override
    {
        {
            std::lock_guard lock(presentMutex);
            frameTicks.push_back(TickCountMs());
        }
        return ClsDisplay::GetFrameBuffer(surface);
    }

    bool OnMessage(int32_t message, uint64_t param) override
    {
        if (message == releaseMessage) lastRelease = *reinterpret_cast<Release*>(param);
        return ClsDisplay::OnMessage(message, param);
    }

    size_t Presents()
    {
        std::lock_guard lock(presentMutex);
        return presentTicks.size();
    }
    [[nodiscard]] bool WaitForPresents(size_t count)
    {
        std::unique_lock lock(presentMutex);
        return presented.wait_for(lock, std::chrono::seconds(10), [&] { return presentTicks.size() >= count; });
    }

    std::mutex presentMutex;
    std::condition_variable presented;
    std::vector<uint64_t> presentTicks;
    std::vector<uint64_t> frameTicks;
    ClsRect lastRect;
    int32_t lastScale = 0;
    std::vector<uint8_t> firstPixel;
    Release lastRelease;
    int served = 0;
    uint64_t advancePerServe = 0;

protected:
    void ServeWhileWaiting() override
    {
        ++served;
        if (advancePerServe != 0) AdvanceTickClock(advancePerServe);
    }
};
