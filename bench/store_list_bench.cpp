// The store's song list on a catalogue of 5,000 songs, each with its default
// arrangement, in a 1280x800 window: building the whole list (the database
// read, the rows made and laid out), one keystroke of search (the rows
// shown or hidden by the new text; the aim is under a 60 Hz frame, 16.7 ms,
// on one core) and the frame painted after scrolling by one screen. Beside
// them, the plain load of the same songs' arrangement summaries that every
// rebuild starts with: the floor of any rebuild.

#include "BenchDatabasePath.h"
#include "PaintViewTree.h"
#include "data/Database.h"
#include "data/Settings.h"
#include "graphics/Surface.h"
#include "library/Arrangement.h"
#include "library/ArrangementSimple.h"
#include "library/DatabaseUpgrade.h"
#include "library/Song.h"
#include "library/SongSimple.h"
#include "net/DataManager.h"
#include "net/DownloadManager.h"
#include "platform/ContentFolder.h"
#include "platform/TickClock.h"
#include "platform/UiFolder.h"
#include "screens/library/PurchaseListView.h"
#include "toolkit/Theme.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace
{
constexpr int32_t songCount = 5000;
constexpr int32_t windowWidth = 1280;
constexpr int32_t windowHeight = 800;

ClsString Text(const char* text)
{
    return ClsString::FromText(text);
}

// The catalogue stored once per run: titles "Song 00001" on, a few keys and
// composers, every tenth song downloaded.
void StoreCatalogue()
{
    static bool stored = false;
    if (stored) return;
    stored = true;
    const std::string path = BenchDatabasePath("store-list");
    std::filesystem::remove(path);
    ClsString error;
    if (!ClsDatabase::Instance().Open(Text(path.c_str()), 1000) || !UpgradeDatabase(error)) std::abort();
    std::atexit([] { std::filesystem::remove(BenchDatabasePath("store-list")); });
    static const char* const keys[] = {"G", "D", "A", "E", "C", "Bb"};
    const bool inserted = ClsDatabase::Instance().InTransaction(
        []
        {
            for (int32_t index = 1; index <= songCount; ++index)
            {
                char title[32];
                std::snprintf(title, sizeof title, "Song %05d", index);
                ClsSong song;
                song.id = index;
                song.lvxID = index;
                song.productID = Text(("p" + std::to_string(index)).c_str());
                song.directory = Text(("song" + std::to_string(index)).c_str());
                song.title = Text(title);
                song.composer = Text(("Writer " + std::to_string(index % 40)).c_str());
                song.key = Text(keys[index % 6]);
                song.version = 1;
                song.downloaded = index % 10 == 0;
                ClsArrangement arrangement;
                arrangement.id = index + 100000;
                arrangement.idSong = index;
                if (!song.Insert() || !arrangement.Insert()) return false;
            }
            return true;
        });
    if (!inserted) std::abort();
    ClsSong::Cache().Clear();
    ClsArrangement::Cache().Clear();
}

// The list as the Songs tab shows it, in a window-sized root.
class StoreList
{
public:
    StoreList()
    {
        UseManualTickClock(1000000);
        SetUiFontFolder(FindUiFolder(ExecutablePath()));
        SetUpTheme();
        SetContentFolder(std::filesystem::temp_directory_path().string() + "/");
        StoreCatalogue();
        root->SetSize(windowWidth, windowHeight, 0, 0, 0);
        root->SetShown(true);
        if (!root->AddChild(list)) std::abort();
        list->SetSize(windowWidth, windowHeight, 0, 0, 0);
        list->SetTitle(Text("Songs"));
        list->BuildRows();
        list->Init();
        list->Layout(windowWidth, windowHeight);
        if (list->GetRowCount(1) != songCount) std::abort();
        if (!surface.Create(windowWidth, windowHeight)) std::abort();
    }
    ~StoreList()
    {
        root->RemoveChild(list);
        list.Release();
        ClsDownloadManager::DestroyInstance();
        ClsDataManager::DestroyInstance();
        UseSystemTickClock();
    }

    ClsPointer<ClsView> root = ClsPointer<ClsView>::FromObject(new ClsView());
    ClsPointer<ClsPurchaseListView> list = ClsPointer<ClsPurchaseListView>::FromObject(new ClsPurchaseListView());
    ClsSurface surface;
};

// The floor: the summaries every rebuild reads.
void BM_SummariesQuery(benchmark::State& state)
{
    StoreList shown;
    for (auto _ : state)
    {
        ClsArrangementSimpleSet stored;
        stored.defaults = true;
        if (!stored.LoadWhere(ClsString()) || stored.Count() != songCount) std::abort();
        benchmark::DoNotOptimize(stored);
    }
}
BENCHMARK(BM_SummariesQuery)->Unit(benchmark::kMillisecond);

void BM_BuildStoreList(benchmark::State& state)
{
    StoreList shown;
    for (auto _ : state)
        shown.list->BuildRows();
}
BENCHMARK(BM_BuildStoreList)->Unit(benchmark::kMillisecond);

// The operator types the fifth letter of "Song 04999", then takes it back:
// each is one pass over the rows.
void BM_SearchKeystroke(benchmark::State& state)
{
    StoreList shown;
    bool longer = false;
    for (auto _ : state)
    {
        longer = !longer;
        shown.list->searchText = Text(longer ? "Song 04999" : "Song 0499");
        shown.list->ApplySearch();
    }
}
BENCHMARK(BM_SearchKeystroke)->Unit(benchmark::kMillisecond);

// One screen down (or back up), the scroll settled, then the frame.
void BM_RedrawAfterScroll(benchmark::State& state)
{
    StoreList shown;
    PaintViewTree(*shown.root, shown.surface);
    bool down = false;
    for (auto _ : state)
    {
        down = !down;
        shown.list->Scroll().RestoreScrollOffset(down ? windowHeight - 40 : 0);
        PaintViewTree(*shown.root, shown.surface);
    }
}
BENCHMARK(BM_RedrawAfterScroll)->Unit(benchmark::kMillisecond);

} // namespace
