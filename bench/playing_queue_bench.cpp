// The playing queue rebuilding its rows for a service of 40 songs of 15
// sections (600 rows under 40 headers, each row asking the player whether it
// can be reached), beside a plain table rebuilt with as many text rows and
// headers: what the queue adds to the table's own work.
#include "BenchDatabasePath.h"
#include "data/Database.h"
#include "data/Settings.h"
#include "library/Song.h"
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
constexpr int32_t sectionsPerSong = 15;
constexpr int32_t width = 600;
constexpr int32_t height = 1000;

class ClsNoPowerRequest : public ClsPowerRequest
{
public:
    bool Set(std::string&) override { return true; }
    void Clear() override {}
};

ClsString Text(const std::string& text)
{
    return ClsString::FromText(text.c_str());
}

// A song whose first state leads straight into each of its sections.
ClsPointer<ClsArrangement> SongArrangement(int64_t songId)
{
    auto song = ClsPointer<ClsSong>::FromObject(new ClsSong);
    song->id = songId;
    song->title = Text("Song " + std::to_string(songId));
    auto first = ClsPointer<ClsState>::FromObject(new ClsState);
    first->id = songId * 100;
    first->song = song.Get();
    song->states.Add(first);
    auto arrangement = ClsPointer<ClsArrangement>::FromObject(new ClsArrangement);
    arrangement->idSong = songId;
    arrangement->song = song;
    arrangement->name = Text("Sunday");
    for (int32_t index = 0; index < sectionsPerSong; ++index)
    {
        auto section = ClsPointer<ClsSection>::FromObject(new ClsSection);
        section->id = songId * 100 + index + 1;
        section->name = Text("Section " + std::to_string(index));
        section->song = song.Get();
        song->sections.Add(section);
        auto state = ClsPointer<ClsState>::FromObject(new ClsState);
        state->id = section->id;
        state->duration = 2.0;
        state->song = song.Get();
        song->states.Add(state);
        first->AppendToPath(section->id, state);
        auto entry = ClsPointer<ClsArrangementSection>::FromObject(new ClsArrangementSection);
        entry->idSection = section->id;
        entry->sequence = index + 1;
        entry->section = section;
        entry->arrangement = arrangement.Get();
        arrangement->sections.Add(entry);
    }
    return arrangement;
}

struct Fixture
{
    Fixture()
    {
        UseManualTickClock(1000000);
        SetUiFontFolder(FindUiFolder(ExecutablePath()));
        SetUpTheme();
        if (!ClsDatabase::Instance().Open(Text(path), 1000)) std::abort();
        player = std::make_unique<ClsArrangementPlayer>(audio, std::make_unique<ClsNoPowerRequest>(), &loop);
        for (auto* table : {static_cast<ClsView*>(queue.Get()), static_cast<ClsView*>(plain.Get())})
        {
            if (!root->AddChild(ClsPointer<ClsView>::FromUnowned(table))) std::abort();
            table->SetSize(width, height, 0, 0, 0);
        }
        queue->player = player.get();
        queue->SetUpTable();
        if (!plain->Init()) std::abort();
        for (int32_t song = 1; song <= songCount; ++song)
            queue->AppendItem({SongArrangement(song)});
        if (queue->RowAt(songCount - 1, sectionsPerSong - 1) == nullptr) std::abort();
    }
    ~Fixture()
    {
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
        plain->BeginUpdateAndClear();
        for (int32_t song = 1; song <= songCount; ++song)
        {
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
