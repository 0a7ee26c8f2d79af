// One 1920x1080 frame (display list built from the tree, then painted over
// black) while a stack view slides a page in and while a scroll view of 500
// rows eases to a new offset, each beside the same tree at rest: the
// difference is what the motion costs. The frames step through the 400 ms of
// the move on the hand clock.
#include "PaintViewTree.h"
#include "platform/TickClock.h"
#include "graphics/Draw.h"
#include "graphics/ShapeDraw.h"
#include "graphics/Surface.h"
#include "toolkit/ScrollView.h"
#include "toolkit/StackView.h"
#include "toolkit/Theme.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

namespace
{
constexpr int32_t windowWidth = 1920;
constexpr int32_t windowHeight = 1080;
constexpr int32_t rowHeight = 44;
constexpr int32_t listRows = 500;
constexpr uint64_t startMs = 1000000;
constexpr uint64_t moveMs = 400;

template <class Base> class Filled : public Base
{
public:
    bool Draw(ClsViewDraw* node) override
    {
        node->AddDraw(new ClsRectDraw(ClsAnimatedValue(0), 0, ClsAnimatedValue(this->FinalWidth()),
                                      this->FinalHeight(), colour, ClsAnimatedValue(255)));
        return true;
    }
    ClsColour colour;
};

template <class View>
ClsPointer<View> Make(int32_t x, int32_t y, int32_t width, int32_t height, int32_t shade)
{
    auto* view = new View();
    view->colour.FromRgb(shade, 80, 120);
    view->SetPosition(x, y, 0, 0, 0);
    view->SetSize(width, height, 0, 0, 0);
    return ClsPointer<View>::FromObject(view);
}

// A row as the tables make them: a filled strip with a label and an icon.
ClsPointer<ClsView> Row(int32_t index)
{
    ClsPointer<ClsView> row =
        Make<Filled<ClsView>>(0, index * rowHeight, windowWidth, rowHeight, index % 2 * 40);
    if (!row->AddChild(Make<Filled<ClsView>>(16, 8, 600, 28, 200)) ||
        !row->AddChild(Make<Filled<ClsView>>(windowWidth - 60, 8, 28, 28, 220)))
        std::abort();
    return row;
}

ClsPointer<ClsStackableView> Page()
{
    auto page = Make<Filled<ClsStackableView>>(0, 0, windowWidth, windowHeight, 30);
    for (int32_t index = 0; index < windowHeight / rowHeight + 1; ++index)
        if (!page->AddChild(Row(index))) std::abort();
    return page;
}

class Frame
{
public:
    Frame()
    {
        UseManualTickClock(startMs);
        SetUpTheme();
        root->SetSize(windowWidth, windowHeight, 0, 0, 0);
        root->SetShown(true);
        if (!surface.Create(windowWidth, windowHeight)) std::abort();
    }
    ~Frame() { UseSystemTickClock(); }

    void Paint(uint64_t atMs)
    {
        UseManualTickClock(atMs);
        PaintViewTree(*root, surface);
    }

    ClsPointer<ClsView> root = ClsPointer<ClsView>::FromObject(new ClsView());
    ClsSurface surface;
};

// Moving: every frame at another point of the move; at rest: after it.
uint64_t FrameTime(int64_t frame, bool moving)
{
    return moving ? startMs + uint64_t(frame) % moveMs : startMs + 10 * moveMs;
}

void StackSlideFrame(benchmark::State& state)
{
    const bool moving = state.range(0) != 0;
    Frame frame;
    auto stack = ClsPointer<ClsStackView>::FromObject(new ClsStackView());
    if (!frame.root->AddChild(stack)) std::abort();
    stack->SetSize(windowWidth, windowHeight, 0, 0, 0);
    if (!stack->PushImmediate(Page()) || !stack->Push(Page(), {})) std::abort();
    if (!moving)
    {
        UseManualTickClock(FrameTime(0, false));
        stack->OnMessage(0, 0);
    }
    int64_t count = 0;
    for (auto _ : state)
        frame.Paint(FrameTime(count++, moving));
}
BENCHMARK(StackSlideFrame)->ArgName("moving")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void ListScrollFrame(benchmark::State& state)
{
    const bool moving = state.range(0) != 0;
    Frame frame;
    auto scroll = ClsPointer<ClsScrollView>::FromObject(new ClsScrollView());
    if (!frame.root->AddChild(scroll)) std::abort();
    scroll->SetSize(windowWidth, windowHeight, 0, 0, 0);
    for (int32_t index = 0; index < listRows; ++index)
        scroll->AddContentView(Row(index));
    scroll->contentWidth = windowWidth;
    scroll->contentHeight = listRows * rowHeight;
    scroll->UpdateContentLayout();
    scroll->SetScrollOffset(200 * rowHeight);
    int64_t count = 0;
    for (auto _ : state)
        frame.Paint(FrameTime(count++, moving));
}
BENCHMARK(ListScrollFrame)->ArgName("moving")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
} // namespace
