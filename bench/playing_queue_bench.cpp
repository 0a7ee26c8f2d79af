// The playing queue rebuilding its rows for a service of 40 songs of 15
// sections (600 rows under 40 headers, each row asking the player whether it
// can be reached), beside a plain table rebuilt with as many text rows and
// headers: what the queue adds to the table's own work.
#include "BenchDatabasePath.h"
#include "ServiceSongs.h"
#include "data/Database.h"
#include "data/Settings.h"
#include "platform/TickClock.h"
#include "platform/UiFolder.h"
#include "playback/ArrangementPlayer.h"
#include "playback/MultiPlayer.h"
#include "screens/operator/PlayingListView.h"
#include "tests/support/OfflineRender.h"
#include "toolkit/TableTextRowView.h"
#include "toolkit/TableView.h"
#include "toolkit/Theme.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace
{
constexpr int32_t songCount = 40;
constexpr int32_t width = 600;
constexpr int32_t height = 1000;

// Each benchmark builds its own fixture, so set-up is never timed. Both tables sit under one root
// in either run, and each benchmark times only one of them.
struct Fixture
{
    Fixture()
    {
        // Time comes from a manual clock for the fixture's whole life; the destructor returns to
        // the system clock last.
        UseManualTickClock(1000000);
        SetUiFontFolder(FindUiFolder(ExecutablePath()));
        SetUpTheme();
        if (!ClsDatabase::Instance().Open(Text(path), 1000)) std::abort();
        player = std::make_unique<ClsArrangementPlayer>(audio, std::make_unique<ClsNoPowerRequest>(), &loop);
        // Both tables are added as unowned children: the fixture's own pointers keep them, which
        // is why the destructor removes them from the root by hand.
        for (auto* table : {static_cast<ClsView*>(queue.Get()), static_cast<ClsView*>(plain.Get())})
        {
            if (!root->AddChild(ClsPointer<ClsView>::FromUnowned(table))) std::abort();
            table->SetSize(width, height, 0, 0, 0);
        }
        // The queue gets its player before its table is set up and before any song is appended.
        queue->player = player.get();
        queue->SetUpTable();
        plain->Init();
        for (int32_t song = 1; song <= songCount; ++song)
            queue->AppendItem({SongArrangement(song)});
        // Checks that the last section of the last song (song index 39, zero-based) has a row;
        // without it the benchmark could time an empty or partial queue.
        if (queue->RowAt(songCount - 1, sectionsPerSong - 1) == nullptr) std::abort();
    }
    ~Fixture()
    {
        // Tear-down runs in reverse. The tables leave the root, and the queue is released before
        // the player it points at is reset. Then the settings and database singletons go and the
        // database file is removed.
        root->RemoveChild(ClsPointer<ClsView>::FromUnowned(queue.Get()));
        root->RemoveChild(ClsPointer<ClsView>::FromUnowned(plain.Get()));
        queue.Release();
        player.reset();
        ClsSettings::Destroy();
        ClsDatabase::Destroy();
        std::filesystem::remove(path);
        UseSystemTickClock();
    }

    // The same rows as plain text rows: title, a detail line and a header per
    // song.
    void RebuildPlain()
    {
        // Every rebuild starts from an empty table, so each iteration builds all rows anew.
        plain->BeginUpdateAndClear();
        for (int32_t song = 1; song <= songCount; ++song)
        {
            // NewSection is called before every song but the first: 39 calls for 40 songs, each
            // song then setting its header and adding its rows.
            if (song > 1) plain->NewSection();
            auto header =
                ClsPointer<ClsTableHeaderFooterView>::FromObject(new ClsTableHeaderFooterView(true, true));
            header->SetText(Text("Song " + std::to_string(song)));
            header->SetSecondLine(Text("Sunday"));
            plain->SetSectionHeader(header);
            for (int32_t index = 0; index < sectionsPerSong; ++index)
            {
                auto row = ClsPointer<ClsTableTextRowView>::FromObject(new ClsTableTextRowView());
                row->SetText(Text("Section " + std::to_string(index)));
                row->SetDetailText(Text("Words of the first line"));
                plain->AddRow(row);
            }
        }
        plain->Relayout();
        plain->EndUpdate();
    }

    std::string path = BenchDatabasePath("playing_queue_bench");
    ClsMessageLoop loop;
    ClsMultiPlayer audio{CreateMemoryOutput().output};
    std::unique_ptr<ClsArrangementPlayer> player;
    ClsPointer<ClsView> root = ClsPointer<ClsView>::FromObject(new ClsView());
    ClsPointer<ClsPlayingListView> queue =
        ClsPointer<ClsPlayingListView>::FromObject(new ClsPlayingListView());
    ClsPointer<ClsTableView> plain = ClsPointer<ClsTableView>::FromObject(new ClsTableView());
};

void QueueRebuildRows(benchmark::State& state)
{
    Fixture fixture;
    // Only RebuildRows is timed; the songs were appended once in the fixture and stay queued
    // across iterations.
    for (auto _ : state)
        fixture.queue->RebuildRows();
}
BENCHMARK(QueueRebuildRows)->Unit(benchmark::kMillisecond);

void PlainTableRebuild(benchmark::State& state)
{
    Fixture fixture;
    for (auto _ : state)
        fixture.RebuildPlain();
}
BENCHMARK(PlainTableRebuild)->Unit(benchmark::kMillisecond);
} // namespace
