// The arrangement player's 100 ms tick on a song of 200 states walked in one
// path (every tick scans what is still to be handed over), and the play
// record that Stop writes (an insert, its purchase check and its change).
#include "accounts/Session.h"
#include "data/Database.h"
#include "data/Settings.h"
#include "library/DatabaseUpgrade.h"
#include "library/Song.h"
#include "playback/ArrangementPlayer.h"
#include "playback/MultiPlayer.h"
#include "tests/support/OfflineRender.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

#include <filesystem>
#include <memory>
#include <string>

#include <unistd.h>

namespace
{
// One path of 200 states of two seconds each, a 400-second song, so a tick has a long list to
// scan.
constexpr int64_t stateCount = 200;

// The graph without files: queued tracks are taken as played, and the clock
// is the bench's.
class ClsSilentMultiPlayer : public ClsMultiPlayer
{
public:
    // Position is in frames at 44.1 kHz: positionMs * 441 / 10, so 1000 ms gives 44100. PlayedOut
    // stays false, so the player never sees the audio end on its own.
    ClsSilentMultiPlayer() : ClsMultiPlayer(CreateMemoryOutput().output) {}
    bool Queue(const ClsString&, uint64_t, int32_t, float, float) override { return true; }
    uint64_t Position() override { return positionMs * 441 / 10; }
    uint64_t DeliveredPosition() override { return Position(); }
    bool PlayedOut() override { return false; }
    uint64_t positionMs = 0;
};

class ClsNoPowerRequest : public ClsPowerRequest
{
public:
    bool Set(std::string&) override { return true; }
    void Clear() override {}
};

// One section, "Verse", and 200 states. Each state has three regions of types 1 to 3, the third
// starting a quarter second early, and four pages at half-second steps. State 1 heads the path,
// and every later state is appended to it under the one section's id.
ClsPointer<ClsSong> LongSong()
{
    auto song = ClsPointer<ClsSong>::FromObject(new ClsSong);
    song->id = 1;
    song->directory = ClsString::FromText("Song");
    auto section = ClsPointer<ClsSection>::FromObject(new ClsSection);
    section->id = 100;
    section->name = ClsString::FromText("Verse");
    section->song = song.Get();
    song->sections.Add(section);
    ClsPointer<ClsState> first;
    for (int64_t id = 1; id <= stateCount; ++id)
    {
        auto state = ClsPointer<ClsState>::FromObject(new ClsState);
        state->id = id;
        state->duration = 2.0;
        state->song = song.Get();
        for (int32_t type = 1; type <= 3; ++type)
        {
            auto region = ClsPointer<ClsRegion>::FromObject(new ClsRegion);
            region->id = id * 10 + type;
            region->type = type;
            region->filename = ClsString::FromText("track.ogg");
            region->offset = type == 3 ? -0.25 : 0.0;
            state->regions.Add(region);
        }
        for (int32_t page = 0; page < 4; ++page)
        {
            auto text = ClsPointer<ClsPage>::FromObject(new ClsPage);
            text->lyrics = ClsString::FromText("Words of the line");
            text->offset = page * 0.5;
            state->pages.Add(text);
        }
        song->states.Add(state);
        if (id == 1)
            first = state;
        else
            first->AppendToPath(section->id, state);
    }
    return song;
}

// Each bench gets its own database in a folder named with the process id, opened and brought up to
// date before the player is made. Any failure aborts the run.
struct Fixture
{
    Fixture()
    {
        folder = std::filesystem::temp_directory_path() / ("arrangement_bench_" + std::to_string(getpid()));
        std::filesystem::create_directories(folder);
        if (!ClsDatabase::Instance().Open(ClsString::FromText((folder / "client.db").c_str()), 1000)) std::abort();
        ClsString error;
        if (!UpgradeDatabase(error)) std::abort();
        song = LongSong();
        arrangement = ClsPointer<ClsArrangement>::FromObject(new ClsArrangement);
        arrangement->idSong = 1;
        arrangement->song = song;
        player = std::make_unique<ClsArrangementPlayer>(audio, std::make_unique<ClsNoPowerRequest>(), &loop);
    }
    ~Fixture()
    {
        // The player goes first, before the settings and the database that its Stop records into
        // are destroyed; the folder is removed last.
        player.reset();
        ClsSettings::Destroy();
        ClsDatabase::Destroy();
        std::filesystem::remove_all(folder);
    }
    void Start()
    {
        audio.positionMs = 0;
        // Rewinds the bench clock, then queues the arrangement from the song's only section and
        // plays it. This is needed before every tick or Stop.
        if (!player->SetNext(arrangement, ClsPointer<ClsArrangementSection>(), song->sections.head->value,
                             ClsString(), {}, {}) ||
            !player->Play())
            std::abort();
    }

    std::filesystem::path folder;
    ClsMessageLoop loop;
    ClsSilentMultiPlayer audio;
    ClsPointer<ClsSong> song;
    ClsPointer<ClsArrangement> arrangement;
    std::unique_ptr<ClsArrangementPlayer> player;
};

void BM_TickOnALongSong(benchmark::State& state)
{
    Fixture fixture;
    fixture.Start();
    // Early in the song: nearly all 199 states still to come.
    fixture.audio.positionMs = 1000;
    // The clock is held at one second, so every tick sees the same work.
    for (auto _ : state)
        fixture.player->OnMessage(0, 0);
    fixture.player->Stop(true);
}
BENCHMARK(BM_TickOnALongSong)->Unit(benchmark::kMicrosecond);

void BM_RecordPlay(benchmark::State& state)
{
    Fixture fixture;
    // User 7 and song 1 exist, so that Stop's play record finds both for its insert and its
    // purchase check.
    if (!ClsDatabase::Instance().Execute(ClsString::FromText(
            "INSERT INTO Users(id, email, password, salt, name, stripeID, maxClients) VALUES(7, '', '', '', '', '', 3)")) ||
        !ClsDatabase::Instance().Execute(ClsString::FromText(
            "INSERT INTO Songs(id, lvxID, productID, directory, title, subtitle, version) VALUES(1, 1, '', 'Song', "
            "'Song', '', 1)")))
        std::abort();
    ClsSession session;
    session.idUser = 7;
    SetCurrentSession(session);
    for (auto _ : state)
    {
        // Starting is not timed, so each timed step is one Stop.
        state.PauseTiming();
        fixture.Start();
        state.ResumeTiming();
        // Stop without audio: the play record is its work.
        fixture.player->Stop(false);
    }
    // The empty session is restored, so later benches do not run as user 7.
    SetCurrentSession(ClsSession());
}
BENCHMARK(BM_RecordPlay)->Unit(benchmark::kMicrosecond);
} // namespace
