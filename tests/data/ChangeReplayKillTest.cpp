#include "FaultVfs.h"
#include "SyncFixture.h"
#include "support/Sanitizers.h"

#include <chrono>
#include <cstdio>
#include <random>
#include <sys/wait.h>
#include <unistd.h>

namespace
{

constexpr int64_t incomingCount = 10000;
constexpr int64_t storedPlays = 200;
// Objects the incoming changes touch: the stored plays and as many new ones.
constexpr int64_t touchedPlays = 2 * storedPlays;
constexpr int kills = 100;

// A synchronisation that brings 10,000 changes of 400 plays (updates,
// deletes and inserts of plays stored or not), killed at random points of
// its reads, writes and syncs, then run again to its end.
class ChangeReplayKillTest : public SyncTest
{
protected:
    void SetUp() override
    {
        SyncTest::SetUp();
        AddSong(3);
        for (int64_t i = 0; i < storedPlays; i++)
            (void)StorePlay(3, static_cast<double>(i));
    }

    // The server's changes, the same at every run: an update, a delete or an
    // insert of a play, one second apart.
    static ClsChangeList Incoming()
    {
        ClsChangeList incoming;
        ClsPlay state;
        state.idUser = user;
        state.idSong = 3;
        state.datetime = ClsDateTime::FromParts(2024, 3, 1, 10, 0, 0);
        for (int64_t i = 0; i < incomingCount; i++)
        {
            const int64_t idObject = 1 + i % touchedPlays;
            const int32_t kind = i % 7 == 3   ? ClsChange::ChangeDelete
                                 : i % 5 == 0 ? ClsChange::ChangeInsert
                                              : ClsChange::ChangeUpdate;
            state.id = idObject;
            state.length = static_cast<double>(i);
            ClsString time;
            time.Format("2024-03-01 %02d:%02d:%02d", static_cast<int>(11 + i / 3600),
                        static_cast<int>(i / 60 % 60), static_cast<int>(i % 60));
            (void)incoming.Append(SyncTest::Incoming(1000 + i, kind, idObject, time.CStr(),
                                                     kind == ClsChange::ChangeDelete ? nullptr : &state));
        }
        return incoming;
    }

    // What the program does with a reply: replay it, and only then move the
    // time of the last synchronisation on.
    static bool Synchronise(const std::filesystem::path& file)
    {
        if (!ClsDatabase::Instance().Open(ClsString::FromText(file.c_str()), 1000)) return false;
        ClsChangeList incoming = Incoming();
        ClsChangeList stored;
        stored.since = ClsChange::GetLastSynchronization();
        const bool ok = stored.LoadWhere(ClsString(), ClsString()) &&
                        stored.Apply(incoming, MergeInsert | MergeUpdate) &&
                        ClsChange::SetLastSynchronization(incoming.GetLatestUpload());
        ClsSettings::Destroy();
        ClsDatabase::Destroy();
        return ok;
    }

    // Runs the synchronisation in a child process that the nth counted
    // operation kills; true when it died by the kill.
    static bool KilledAt(const std::filesystem::path& file, int64_t n)
    {
        const pid_t child = fork();
        if (child == 0)
        {
            ClsFaultVfs::Arm(ClsFaultVfs::Fault::Kill, n);
            (void)Synchronise(file);
            _exit(0);
        }
        int status = 0;
        return child > 0 && waitpid(child, &status, 0) == child && WIFSIGNALED(status) &&
               WTERMSIG(status) == SIGKILL;
    }
};

TEST_F(ChangeReplayKillTest, AReplayKilledAnywhereEndsAsAnUnkilledOneWhenRunAgain)
{
    // A hundred runs of ten thousand changes take minutes under the
    // sanitizers: the test script runs this test in a release build.
    if (testSanitized) GTEST_SKIP() << "run by scripts/test.sh in the release build";
    ClsSettings::Destroy();
    ClsDatabase::Destroy();
    // Ten thousand replays would log a line each, at every run.
    ClsLog::Close();
    const std::filesystem::path pristine = path.string() + ".pristine";
    const std::filesystem::path work = ClsFaultLoop::WorkFolder() / (path.filename().string() + ".work");
    std::filesystem::copy_file(path, pristine);
    ClsFaultVfs::ClsScope scope;

    std::filesystem::copy_file(pristine, work, std::filesystem::copy_options::overwrite_existing);
    ClsFaultVfs::Arm(ClsFaultVfs::Fault::IoError, INT64_MAX);
    ASSERT_TRUE(Synchronise(work));
    const int64_t operations = ClsFaultVfs::Count();
    ClsFaultVfs::Disarm();
    const std::string expected = DumpDatabase(work);
    ASSERT_GT(operations, 0);

    std::mt19937_64 random(20240301);
    std::uniform_int_distribution<int64_t> point(1, operations);
    const auto started = std::chrono::steady_clock::now();
    for (int kill = 0; kill < kills; kill++)
    {
        std::filesystem::remove(work.string() + "-journal");
        std::filesystem::copy_file(pristine, work, std::filesystem::copy_options::overwrite_existing);
        const int64_t n = point(random);
        ASSERT_TRUE(KilledAt(work, n)) << "operation " << n << " of " << operations;
        ASSERT_TRUE(Synchronise(work)) << "after a kill at operation " << n;
        ASSERT_EQ(FirstDifference(expected, DumpDatabase(work)), "")
            << "after a kill at operation " << n << " of " << operations;
    }
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started).count();
    std::printf("[ kills    ] %d kills among %lld counted operations of %lld incoming changes, %lld s\n",
                kills, static_cast<long long>(operations), static_cast<long long>(incomingCount),
                static_cast<long long>(seconds));
    std::filesystem::remove(pristine);
    std::filesystem::remove(work);
    std::filesystem::remove(work.string() + "-journal");
}
} // namespace
