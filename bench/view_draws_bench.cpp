// Building the display list of a 1,000-row table in a 1920x1080 window beside
// a bare walk of the same tree that applies the same drawing test and makes
// nothing: the difference is the cost of the display list itself. Rows are 44
// pixels high, each with a label and an accessory view, scrolled to the
// middle of the table; about 25 rows are on screen and the rest are culled.
#include "graphics/Draw.h"
#include "graphics/ShapeDraw.h"
#include "support/AllocationCounter.h"
#include "toolkit/Theme.h"
#include "toolkit/View.h"

#include <benchmark/benchmark.h>

namespace
{
constexpr int32_t windowWidth = 1920;
constexpr int32_t windowHeight = 1080;
constexpr int32_t rowCount = 1000;
constexpr int32_t rowHeight = 44;
constexpr int32_t scrollOffset = 500 * rowHeight;

// A view that fills itself, as rows, labels and icons do.
class FilledView : public ClsView
{
public:
    bool Draw(ClsViewDraw* node) override
    {
        node->AddDraw(new ClsRectDraw(ClsAnimatedValue(0), 0, ClsAnimatedValue(FinalWidth()), FinalHeight(),
                                      colour, ClsAnimatedValue(255)));
        return true;
    }
    ClsColour colour;
};

ClsPointer<ClsView> Filled(int32_t x, int32_t y, int32_t width, int32_t height)
{
    auto* view = new FilledView();
    view->colour.FromRgb(60, 80, 120);
    view->SetPosition(x, y, 0, 0, 0);
    view->SetSize(width, height, 0, 0, 0);
    return ClsPointer<ClsView>::FromObject(view);
}

struct Table
{
    Table()
    {
        SetUpTheme();
        root = Filled(0, 0, windowWidth, windowHeight);
        ClsPointer<ClsView> table = Filled(0, 0, windowWidth, windowHeight);
        for (int32_t row = 0; row < rowCount; ++row)
        {
            ClsPointer<ClsView> rowView = Filled(0, row * rowHeight - scrollOffset, windowWidth, rowHeight);
            if (!rowView->AddChild(Filled(16, 8, 600, 28)) ||
                !rowView->AddChild(Filled(windowWidth - 60, 8, 28, 28)) || !table->AddChild(rowView))
                std::abort();
        }
        if (!root->AddChild(table)) std::abort();
    }
    ClsPointer<ClsView> root;
};

Table& SharedTable()
{
    static Table table;
    return table;
}

int64_t BareWalk(ClsView& view)
{
    int64_t drawn = 1;
    for (auto* entry = view.children.head; entry; entry = entry->next)
    {
        ClsView& child = *entry->value;
        child.UpdateAnimations();
        if (child.IsDrawnIn(view)) drawn += BareWalk(child);
    }
    return drawn;
}

int64_t CountContainers(const ClsViewDraw& node)
{
    int64_t count = 1;
    for (auto* entry = node.draws.head; entry; entry = entry->next)
        if (const auto* child = dynamic_cast<const ClsViewDraw*>(entry->value.get()))
            count += CountContainers(*child);
    return count;
}

void ReportShares(benchmark::State& state, int64_t viewsDrawn, uint64_t allocations)
{
    const int64_t viewsInTree = 2 + int64_t(rowCount) * 3;
    state.counters["views drawn"] = double(viewsDrawn);
    state.counters["share culled"] = 1.0 - double(viewsDrawn) / double(viewsInTree);
    state.counters["allocations"] =
        benchmark::Counter(double(allocations), benchmark::Counter::kAvgIterations);
}

void BuildDrawsOfTable(benchmark::State& state)
{
    ClsView& root = *SharedTable().root;
    int64_t drawn = 0;
    const uint64_t before = AllocationsOnThisThread();
    for (auto _ : state)
    {
        ClsViewDraw node(root.alpha, root.x, root.y, root.width, root.height);
        ClsView::BuildDraws(root, &node);
        drawn = CountContainers(node);
        benchmark::DoNotOptimize(node.draws.count);
    }
    ReportShares(state, drawn, AllocationsOnThisThread() - before);
}
BENCHMARK(BuildDrawsOfTable)->Unit(benchmark::kMicrosecond);

void BareWalkOfTable(benchmark::State& state)
{
    ClsView& root = *SharedTable().root;
    int64_t drawn = 0;
    const uint64_t before = AllocationsOnThisThread();
    for (auto _ : state)
    {
        drawn = BareWalk(root);
        benchmark::DoNotOptimize(drawn);
    }
    ReportShares(state, drawn, AllocationsOnThisThread() - before);
}
BENCHMARK(BareWalkOfTable)->Unit(benchmark::kMicrosecond);
} // namespace
