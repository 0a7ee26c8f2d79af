// A screen's 500-row song list rebuilt from scratch, as a screen does after
// its data changed: the rows made and measured, the sections laid out until
// the row width settles; then, in the second case, the display list built
// from the tree and the first 1920x1080 frame painted from it. A frame at 60
// Hz leaves 16 ms for the whole of it.
#include "PaintViewTree.h"
#include "platform/TickClock.h"
#include "platform/UiFolder.h"
#include "graphics/Draw.h"
#include "graphics/Surface.h"
#include "toolkit/TableTextRowView.h"
#include "toolkit/TableView.h"
#include "toolkit/Theme.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

namespace
{
constexpr int32_t windowWidth = 1920;
constexpr int32_t windowHeight = 1080;
constexpr int32_t listRows = 500;

class SongList
{
public:
    SongList()
    {
        UseManualTickClock(1000000);
        SetUiFontFolder(FindUiFolder(ExecutablePath()));
        SetUpTheme();
        root->SetSize(windowWidth, windowHeight, 0, 0, 0);
        root->SetShown(true);
        if (!root->AddChild(table)) std::abort();
        table->SetSize(windowWidth, windowHeight, 0, 0, 0);
        table->Init();
        if (!table->SetTitle(ClsString::FromText("Songs"))) std::abort();
        if (!surface.Create(windowWidth, windowHeight)) std::abort();
    }
    ~SongList() { UseSystemTickClock(); }

    void Rebuild()
    {
        table->BeginUpdateAndClear();
        auto header =
            ClsPointer<ClsTableHeaderFooterView>::FromObject(new ClsTableHeaderFooterView(true, false));
        header->SetText(ClsString::FromText("All songs"));
        table->SetSectionHeader(header);
        for (int32_t index = 0; index < listRows; ++index)
        {
            auto row = ClsPointer<ClsTableTextRowView>::FromObject(new ClsTableTextRowView());
            row->SetText(ClsString::FromText(("Song number " + std::to_string(index)).c_str()));
            if (index % 2 == 0) row->SetDetailText(ClsString::FromText("Words and music: traditional"));
            row->SetAccessory(ClsTableTextRowView::accessoryForward);
            row->selectable = true;
            row->tag = index;
            // Without its fonts every text would measure 0 and the list be cheaper.
            if (row->MainText().Width() == 0 || !table->AddRow(row)) std::abort();
        }
        table->Relayout();
        table->EndUpdate();
    }

    void Paint()
    {
        PaintViewTree(*root, surface);
    }

    ClsPointer<ClsView> root = ClsPointer<ClsView>::FromObject(new ClsView());
    ClsPointer<ClsTableView> table = ClsPointer<ClsTableView>::FromObject(new ClsTableView());
    ClsSurface surface;
};

void TableRebuild(benchmark::State& state)
{
    SongList list;
    for (auto _ : state)
        list.Rebuild();
}
BENCHMARK(TableRebuild)->Unit(benchmark::kMillisecond);

void TableRebuildAndFirstFrame(benchmark::State& state)
{
    SongList list;
    for (auto _ : state)
    {
        list.Rebuild();
        list.Paint();
    }
}
BENCHMARK(TableRebuildAndFirstFrame)->Unit(benchmark::kMillisecond);
} // namespace
