// The data manager's synchronisation against the REST test server: a full
// synchronisation of a signed-in user's library into an empty database
// (5,000 song summaries and default arrangements, 500 full songs, 300 user
// arrangements, 40 playlists of 25 items), the whole library asked for
// again over it, then incremental ones with 20 changes each way. Wall time
// per synchronisation; counters: the body bytes the server answered, the
// longest answer handler in ms (the core thread is busy that long), the
// growth of the peak resident memory in MiB and as a ratio of the body
// bytes. Then answers near each size up to the largest
// the library's requests take, made of small values: the user's playlists
// as many tiny records, as one playlist with a member that no record reads
// holding an array of small numbers, or as an array of small numbers in
// place of records or of a playlist's items (which the answer is refused
// for), and the song summaries as songs of only an id or as one song with
// an array of small numbers for themes; each with the peak resident memory
// as a ratio of its body.
#include "LocalServer.h"
#include "SyncLibrary.h"
#include "TestCertificates.h"
#include "TestHooks.h"

#include "accounts/Client.h"
#include "accounts/Session.h"
#include "data/ChangeList.h"
#include "data/Database.h"
#include "data/Recordset.h"
#include "data/Settings.h"
#include "foundation/Json.h"
#include "foundation/Log.h"
#include "library/ChangeLogSources.h"
#include "library/DatabaseUpgrade.h"
#include "library/Playlist.h"
#include "net/DataManager.h"
#include "net/NetHooks.h"
#include "net/Socket.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <malloc.h>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>

extern char** environ;

namespace
{

constexpr int64_t userId = (int64_t{3} << 32) + 1;
constexpr int32_t changesEachWay = 20;

ClsString S(const std::string& text)
{
    return ClsString::FromText(text.c_str());
}

ClsSyncLibrary Library()
{
    ClsSyncLibrary library;
    library.songs = 5000;
    library.fullSongs = 500;
    library.userArrangements = 300;
    library.playlists = 40;
    library.itemsPerPlaylist = 25;
    library.idUser = userId;
    return library;
}

class ClsBatchEnd : public ClsDataManagerTarget
{
public:
    void OnDataChanged() override { ++changed; }
    int changed = 0;
};

// A field of /proc/self/status in KiB: VmHWM (the peak resident memory) or
// VmRSS (the resident memory now).
int64_t StatusKiB(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0) return std::atoll(line.c_str() + std::strlen(field));
    return 0;
}

// Starts the peak resident memory afresh from what is resident now, so that
// what was held before (the fixtures written for the server) does not hide
// the synchronisation's own peak; false where the system cannot.
bool ResetPeak()
{
    // Memory freed before (an earlier benchmark's) goes back to the system,
    // so that the peak counts what this one holds.
    malloc_trim(0);
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    clear.flush();
    return clear.good();
}

std::string ReadFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// The server, the fixtures and a database upgraded once, for the process.
class ClsSyncWorld
{
public:
    ClsSyncWorld()
    {
        // The program's own step deadline, not the tests' short one: the
        // server takes seconds to write the largest answers before their
        // first byte, as a real one may.
        setenv("LUMIVOX_TEST_STEP_TIMEOUT_MS", std::to_string(kNetStepTimeoutMs).c_str(), 1);
        const ClsTestCertificates& certificates = ClsTestCertificates::Get();
        if (!certificates.ok) return;
        certificates.TrustTestCa();
        char name[] = "/tmp/lumivox-sync-bench-XXXXXX";
        if (mkdtemp(name) == nullptr) return;
        folder = name;
        fixtures = Library().FixturesJson();
        if (fixtures.empty() || !SeedChangeFromElsewhere()) return;
        if (!WriteTextFile(folder + "/fixtures.json", fixtures)) return;
        if (!Serve(folder + "/fixtures.json")) return;
        ClsLog::Open((folder + "/sync.log").c_str(), false);
        ClsString error;
        ClsDatabase& database = ClsDatabase::Instance();
        ready = database.Open(S(folder + "/upgraded.db"), 5000) && UpgradeDatabase(error);
        ClsSettings::Destroy();
        ready = ready && database.Close();
        ConnectChangeLogSources();
    }
    ~ClsSyncWorld()
    {
        ClsDataManager::DestroyInstance();
        ClsSettings::Destroy();
        ClsDatabase::Destroy();
        ClsLog::Close();
        server.Stop();
        std::error_code ignored;
        if (!folder.empty()) std::filesystem::remove_all(folder, ignored);
    }

    // The REST test server, answering the fixtures of the file at path.
    [[nodiscard]] bool Serve(const std::string& path)
    {
        if (path == served) return true;
        server.Stop();
        served.clear();
        // The count starts again with the server.
        std::filesystem::remove(BytesPath());
        const ClsTestCertificates& certificates = ClsTestCertificates::Get();
        if (!server.Start("rest_server.py", {"--port", std::to_string(TestHttpsPort()), "--cert",
                                             certificates.Pem("server"), "--key", certificates.Key("server"),
                                             "--fixtures", path, "--bytes", BytesPath()}))
            return false;
        served = path;
        return true;
    }

    std::string BytesPath() const { return folder + "/bytes"; }
    int64_t BytesAnswered() const { return std::atoll(ReadFile(BytesPath()).c_str()); }
    uint64_t LogSize() const { return ReadFile(folder + "/sync.log").size(); }

    // The longest answer handler logged after offset: the frame's "\t<ms>" lines.
    int64_t LongestHandlerMs(uint64_t offset) const
    {
        std::istringstream lines(ReadFile(folder + "/sync.log").substr(offset));
        std::string line;
        int64_t longest = 0;
        while (std::getline(lines, line))
            if (!line.empty() && line[0] == '\t') longest = std::max<int64_t>(longest, std::atoll(line.c_str() + 1));
        return longest;
    }

    // A playlist as the server holds it, renamed.
    std::string RenamedPlaylist(int32_t index, const std::string& name) const
    {
        ClsJson all;
        ClsJsonReader reader;
        ClsString error;
        if (!reader.Parse(S(fixtures), all, error)) return "null";
        ClsJson playlist = all.Member(S("/playlists/")).Element(index);
        playlist.Member(S("name")) = ClsJson::FromText(name.c_str());
        return playlist.ToText(true).CStr();
    }

    // A fresh signed-in database, this installation registered.
    [[nodiscard]] bool FreshDatabase()
    {
        ClsDataManager::DestroyInstance();
        ClsSettings::Destroy();
        ClsDatabase::Destroy();
        SetCurrentSession(ClsSession());
        const std::string path = folder + "/client.db";
        std::filesystem::remove(path);
        std::filesystem::copy_file(folder + "/upgraded.db", path);
        if (!ClsDatabase::Instance().Open(S(path), 5000)) return false;
        int32_t version = 0;
        if (!ClsSettings::Instance().GetInt(S("version"), version)) return false;
        ClsClient client;
        // A client id as the server gives it: 32 bits.
        client.id = 9;
        client.name = S("Linux PC");
        client.buildVersion = ClsDataManager::buildVersion;
        client.databaseVersion = version;
        ClsSession session;
        session.id = (int64_t{5} << 32) + 7;
        session.value = S("token-1");
        session.idUser = userId;
        session.idClient = client.id;
        session.user = ClsPointer<ClsUser>::FromObject(new ClsUser);
        session.user->id = userId;
        session.user->email = S("singer@example.org");
        ClsVariant stored = ClsVariant::FromString(S(std::to_string(session.id)));
        synced = false;
        return client.Insert() && session.Insert() && ClsSettings::Instance().Set(S("session"), stored);
    }

    // Runs one batch to its end on a tight poll, as the core loop's wake-up
    // gives; false when it did not end within a minute.
    [[nodiscard]] bool RunBatch(const std::function<void()>& start)
    {
        ClsDataManagerHost host;
        host.hasInternetConnection = [] { return true; };
        host.showMessage = [this](const ClsString& title, const ClsString& text)
        { messages.push_back(std::string(title.CStr()) + ": " + text.CStr()); };
        host.coreLoop = &loop;
        ClsDataManager::SetHost(host);
        ClsBatchEnd end;
        start();
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (ClsDataManager::Instance()->Queue().count != 0 || end.changed == 0)
        {
            if (std::chrono::steady_clock::now() > giveUp || !PollSockets()) return false;
            loop.DispatchOne();
        }
        return messages.empty();
    }

    [[nodiscard]] bool FullSync()
    {
        synced = Serve(folder + "/fixtures.json") && FreshDatabase() &&
                 RunBatch([] { ClsDataManager::Instance()->StartSync(); });
        return synced;
    }

    // The process's first synchronisation also pays what only a first one
    // does (the program's code paged in, the TLS and database set-up): one
    // ahead of the measured ones leaves their peaks to what the answers hold.
    [[nodiscard]] bool WarmUp()
    {
        if (!warm) warm = FullSync();
        return warm;
    }

    // Another installation of the same user uploads renames of the first
    // playlists, as curl sends them.
    [[nodiscard]] bool ChangesFromElsewhere(int32_t round)
    {
        std::string body = "[";
        for (int32_t i = 0; i < changesEachWay; ++i)
        {
            const int64_t id = (int64_t{77} << 32) + round * 100 + i;
            body += (i == 0 ? "" : ",") + ChangeJson(id, i, "Elsewhere " + std::to_string(round));
        }
        body += "]";
        const std::string file = folder + "/elsewhere.json";
        if (!WriteTextFile(file, body)) return false;
        const std::string url = "https://localhost:" + std::to_string(TestHttpsPort()) + "/changes/?since=2999-01-01";
        const std::string data = "@" + file;
        const std::string ca = ClsTestCertificates::Get().Pem("ca");
        const char* arguments[] = {"curl", "-sf", "-o", "/dev/null", "--cacert", ca.c_str(), "-X", "PATCH",
                                   "-H", "Content-Type: application/json", "--data-binary", data.c_str(),
                                   url.c_str(), nullptr};
        pid_t child = 0;
        if (posix_spawnp(&child, "curl", nullptr, nullptr, const_cast<char* const*>(arguments), environ) != 0)
            return false;
        int status = 0;
        return waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

    // This installation renames the last playlists, as the playlist screens do.
    [[nodiscard]] bool LocalEdits(int32_t round)
    {
        ClsPlaylistSet playlists;
        if (!playlists.LoadWhere(ClsString())) return false;
        for (int32_t i = 0; i < changesEachWay; ++i)
        {
            ClsPlaylist* playlist = playlists.Record(ClsSyncLibrary::playlistBase + changesEachWay + i);
            if (playlist == nullptr) return false;
            playlist->name = S("Here " + std::to_string(round));
            ClsChange change;
            change.idTable = ClsChange::TablePlaylists;
            change.idObject = playlist->id;
            change.idUser = userId;
            change.change = ClsChange::ChangeUpdate;
            if (!playlist->Update() || !change.Record(*playlist)) return false;
        }
        return true;
    }

    ClsLocalServer server;
    std::string served;
    ClsMessageLoop loop;
    std::string folder;
    std::string fixtures;
    std::vector<std::string> messages;
    bool ready = false;
    bool synced = false;
    bool warm = false;
    // Rounds of changes made so far, over every repetition: a round's change
    // ids and names must be new, or its changes would not cross.
    int32_t rounds = 0;

private:
    std::string ChangeJson(int64_t id, int32_t index, const std::string& name) const
    {
        return R"({"id":)" + std::to_string(id) + R"(,"idTable":4,"idObject":)" +
               std::to_string(ClsSyncLibrary::playlistBase + index) + R"(,"idUser":)" + std::to_string(userId) +
               R"(,"datetime":"2024-06-01 09:00:00","change":0,"object":)" + RenamedPlaylist(index, name) + "}";
    }

    // An account in use has changes in its log: one, uploaded long ago.
    [[nodiscard]] bool SeedChangeFromElsewhere()
    {
        const std::string change = ChangeJson(int64_t{77} << 32, 0, "Service 0");
        std::string seeded = change.substr(0, change.size() - 1) + R"(,"uploaded":"2024-01-01 00:00:00"})";
        fixtures = fixtures.substr(0, fixtures.size() - 1) + R"(,"/changes/":[)" + seeded + "]}";
        return true;
    }
};

ClsSyncWorld& World()
{
    static ClsSyncWorld world;
    return world;
}

int64_t Count(const char* sql)
{
    ClsRecordset rows;
    int64_t value = -1;
    if (!rows.Prepare(S(sql)) || !rows.Next(true) || !rows.GetInt64(0, value)) return -1;
    return value;
}

// The server stamps an upload with its whole second and answers the changes
// uploaded after the mark, which is the latest stamp of the last answer: a
// change uploaded in that same second after the answer is never answered.
// Rounds come faster than a second, so each waits, outside the measured
// batch, until the clock the server and this process share is past the mark.
void WaitPastLastSynchronization()
{
    const ClsDateTime mark = ClsChange::GetLastSynchronization();
    while (!ClsDateTime::NowUtc().Greater(mark))
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

// Runs one batch and records its time, the bytes answered and its longest
// handler; false (the benchmark skipped with the reason) when it failed.
bool MeasureBatch(benchmark::State& state, ClsSyncWorld& world, const std::function<bool()>& batch, int64_t& bytes,
                  int64_t& longest)
{
    world.messages.clear();
    const int64_t bytesBefore = world.BytesAnswered();
    const uint64_t logBefore = world.LogSize();
    const auto start = std::chrono::steady_clock::now();
    const bool ok = batch();
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    if (!ok)
    {
        state.SkipWithError(world.messages.empty() ? "the batch did not end" : world.messages[0].c_str());
        return false;
    }
    bytes = world.BytesAnswered() - bytesBefore;
    longest = std::max(longest, world.LongestHandlerMs(logBefore));
    return true;
}

// Runs batch once per iteration, after prepare, from a fresh peak, and
// reports the bytes answered, the longest handler and the growth of the
// peak resident memory, in MiB and per body byte; false (the benchmark
// skipped) when one failed.
bool MeasurePeak(benchmark::State& state, ClsSyncWorld& world, const std::function<bool()>& prepare,
                 const std::function<bool()>& batch)
{
    int64_t bytes = 0;
    int64_t longest = 0;
    int64_t growth = 0;
    for (auto _ : state)
    {
        if (!prepare() || !ResetPeak())
        {
            state.SkipWithError("no database, or the peak resident memory cannot be reset");
            return false;
        }
        const int64_t residentBefore = StatusKiB("VmRSS:");
        if (!MeasureBatch(state, world, batch, bytes, longest)) return false;
        growth = std::max(growth, StatusKiB("VmHWM:") - residentBefore);
    }
    state.counters["bytes"] = static_cast<double>(bytes);
    state.counters["longest_handler_ms"] = static_cast<double>(longest);
    state.counters["peak_growth_MiB"] = static_cast<double>(growth) / 1024.0;
    // What the synchronisation holds at its peak for each byte answered.
    state.counters["peak_per_body_byte"] = static_cast<double>(growth) * 1024.0 / static_cast<double>(bytes);
    return true;
}

void BM_FullSync(benchmark::State& state)
{
    ClsSyncWorld& world = World();
    if (!world.ready)
    {
        state.SkipWithError("no server or database");
        return;
    }
    if (!MeasurePeak(state, world, [&] { return world.WarmUp(); }, [&] { return world.FullSync(); })) return;
    if (Count("SELECT COUNT(*) FROM Songs") != 5000 || Count("SELECT COUNT(*) FROM Sections") != 500 ||
        Count("SELECT COUNT(*) FROM Arrangements") != 5300 || Count("SELECT COUNT(*) FROM PlaylistItems") != 1000)
        state.SkipWithError("the library is not complete");
}
BENCHMARK(BM_FullSync)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// The whole library asked for again (Refresh All, a rescue that may have
// lost rows) over the synchronised one: every stored song and arrangement
// the answers hold is compared with the server's copy.
void BM_RefreshAll(benchmark::State& state)
{
    ClsSyncWorld& world = World();
    if (!world.ready || (!world.synced && !world.FullSync()))
    {
        state.SkipWithError("no synchronised library");
        return;
    }
    const auto clearMark = [] { return ClsChange::SetLastSynchronization(ClsDateTime()); };
    const auto batch = [&] { return world.RunBatch([] { ClsDataManager::Instance()->RequestChanges(false); }); };
    if (!MeasurePeak(state, world, clearMark, batch)) return;
    if (Count("SELECT COUNT(*) FROM Sections") != 500 || Count("SELECT COUNT(*) FROM PlaylistItems") != 1000)
        state.SkipWithError("the library is not complete");
}
BENCHMARK(BM_RefreshAll)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_IncrementalSync(benchmark::State& state)
{
    ClsSyncWorld& world = World();
    if (!world.ready || (!world.synced && !world.FullSync()))
    {
        state.SkipWithError("no synchronised library");
        return;
    }
    int64_t bytes = 0;
    int64_t longest = 0;
    for (auto _ : state)
    {
        const int32_t round = ++world.rounds;
        WaitPastLastSynchronization();
        if (!world.ChangesFromElsewhere(round) || !world.LocalEdits(round))
        {
            state.SkipWithError("the changes could not be made");
            return;
        }
        const auto batch = [&]
        { return world.RunBatch([] { ClsDataManager::Instance()->RequestChanges(false); }); };
        if (!MeasureBatch(state, world, batch, bytes, longest)) return;
        const std::string elsewhere =
            "SELECT COUNT(*) FROM Playlists WHERE name = 'Elsewhere " + std::to_string(round) + "'";
        if (Count(elsewhere.c_str()) != changesEachWay ||
            Count("SELECT COUNT(*) FROM Changes WHERE uploaded IS NULL") != 0)
        {
            state.SkipWithError("the changes did not cross");
            return;
        }
    }
    state.counters["bytes"] = static_cast<double>(bytes);
    state.counters["longest_handler_ms"] = static_cast<double>(longest);
}
BENCHMARK(BM_IncrementalSync)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// The fixtures of an answer of about bytes, as the server writes them
// (json.dumps: ", " and ": "), of small values: to "/playlists/", tiny
// playlist records, one playlist whose member "values" or "items" is an
// array of zeros, or an array of zeros; to "/songs/", song records that
// hold only their id, or one song whose themes are zeros.
enum class ClsSmallValues
{
    unreadMember = 0,
    records = 1,
    noRecords = 2,
    readMember = 3,
    songRecords = 4,
    songThemes = 5
};

std::string SmallValuesFixtures(ClsSmallValues kind, uint64_t bytes)
{
    const bool songs = kind == ClsSmallValues::songRecords || kind == ClsSmallValues::songThemes;
    const std::string owner = songs ? "" : R"(, "idUser": )" + std::to_string(userId);
    std::string rows;
    rows.reserve(bytes + 64);
    if (kind == ClsSmallValues::records || kind == ClsSmallValues::songRecords)
    {
        for (int64_t id = 1; rows.size() + 64 < bytes; ++id)
        {
            if (id != 1) rows += ", ";
            rows += R"({"id": )";
            rows += std::to_string(id);
            rows += owner;
            rows += "}";
        }
    }
    else
    {
        const bool member = kind != ClsSmallValues::noRecords;
        const char* name = kind == ClsSmallValues::readMember ? "items" : songs ? "themes" : "values";
        rows = member ? R"({"id": 1)" + owner + R"(, ")" + name + R"(": [0)" : "0";
        while (rows.size() + 8 < bytes)
            rows += ", 0";
        if (member) rows += "]}";
    }
    return std::string(songs ? R"({"/songs/": [)" : R"({"/playlists/": [)") + rows + "]}";
}

// A fresh signed-in database asks for the library (the mark is before the
// cutoff): the playlists' or the song summaries' answer is the batch's one
// large answer.
void BM_AnswerOfSmallValues(benchmark::State& state)
{
    ClsSyncWorld& world = World();
    const auto kind = static_cast<ClsSmallValues>(state.range(0));
    const uint64_t target = (static_cast<uint64_t>(state.range(1)) << 20) - 1;
    const std::string path = world.folder + "/small-values-" + std::to_string(state.range(0)) + "-" +
                             std::to_string(state.range(1)) + ".json";
    if (!world.ready || !world.WarmUp() || !WriteTextFile(path, SmallValuesFixtures(kind, target)) ||
        !world.Serve(path))
    {
        state.SkipWithError("no server or database");
        return;
    }
    // The song summaries come with the user's data. Zeros in place of
    // records or of a playlist's items refuse the answer, which says so.
    const bool songs = kind == ClsSmallValues::songRecords || kind == ClsSmallValues::songThemes;
    const auto batch = [&]
    {
        return world.RunBatch(
                   [songs]
                   {
                       if (songs)
                           ClsDataManager::Instance()->RequestUserData();
                       else
                           ClsDataManager::Instance()->RequestChanges(false);
                   }) ||
               ((kind == ClsSmallValues::noRecords || kind == ClsSmallValues::readMember) &&
                world.messages == std::vector<std::string>{"Error: Failed to save playlists"});
    };
    MeasurePeak(state, world, [&] { return world.FreshDatabase(); }, batch);
}
// Tiny records (1), an unread array of zeros (0), zeros in place of records
// (2) or of a playlist's items (3), at 1, 8, 32 and 64 MiB less a byte; songs
// of only an id (4) or one song of zeros for themes (5), at 1, 8 and 16 MiB
// less a byte, the song summaries' limit.
BENCHMARK(BM_AnswerOfSmallValues)
    ->ArgsProduct({{1, 0, 2, 3}, {1, 8, 32, 64}})
    ->ArgsProduct({{4, 5}, {1, 8, 16}})
    ->ArgNames({"kind", "MiB"})
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace
