#include "data/DatabaseRepair.h"

#include "CraftedDamage.h"
#include "FaultVfs.h"
#include "data/Database.h"
#include "data/DatabaseFile.h"
#include "platform/TempFolder.h"
#include "support/Sanitizers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sys/wait.h>
#include <unistd.h>

namespace
{

ClsDateTime MendTime()
{
    return ClsDateTime::FromParts(2024, 3, 5, 6, 7, 8);
}

// A library of 2,000 plays with an index on their songs, in client.db of a
// folder of the test's own; pristine keeps its dump before any damage.
class DatabaseRepairTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ClsDatabase database;
        ASSERT_TRUE(database.Open(Text(path), 1000));
        for (const char* sql :
             {"CREATE TABLE Plays (id INTEGER PRIMARY KEY, idSong INTEGER NOT NULL, name TEXT NOT NULL)",
              "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
              "INSERT INTO Plays SELECT i, i % 37, 'play ' || i FROM n",
              "CREATE INDEX PlaysSong ON Plays (idSong)"})
            ASSERT_TRUE(database.Execute(ClsString::FromText(sql))) << sql;
        ASSERT_TRUE(database.Close());
        pristine = DumpDatabase(path);
    }
    static ClsString Text(const std::string& text) { return ClsString::FromText(text.c_str()); }

    // Opens the file, checks it and mends what the check found, as a start does.
    bool CheckAndMend(ClsDatabaseMend& mend, ClsString& aside)
    {
        ClsDatabase database;
        const bool ok = database.Open(Text(path), 1000) &&
                        (database.CheckIntegrity() ||
                         MendDatabase(database, Text(folder.Path()), MendTime(), 1000, mend, aside));
        EXPECT_TRUE(database.Close());
        return ok;
    }

    ClsTempFolder folder;
    std::string path = folder.Path() + "client.db";
    std::string asidePath = folder.Path() + "client_2024_03_05_06_07_08.db";
    std::string pristine;
};

struct DamageCase
{
    const char* name;
    // Damages the file; the check's words for it, with # for the page.
    uint32_t (*damage)(const std::string& path);
    const char* report;
    ClsDatabaseMend mend;
};

class DamageOutsideTheRowsTest : public DatabaseRepairTest, public testing::WithParamInterface<DamageCase>
{
};

TEST_P(DamageOutsideTheRowsTest, EveryRowIsKeptAndTheDamagedFileSetAsideAsItWas)
{
    const DamageCase& c = GetParam();
    const uint32_t page = c.damage(path);
    ASSERT_NE(page, 0u);
    std::string report = c.report;
    report.replace(report.find('#'), 1, std::to_string(page));
    ASSERT_NE(crafted::Query(path, "PRAGMA integrity_check").find(report), std::string::npos)
        << crafted::Query(path, "PRAGMA integrity_check");
    const std::vector<unsigned char> damaged = crafted::ReadBytes(path);

    ClsDatabaseMend mend = ClsDatabaseMend::IndexesRebuilt;
    ClsString aside;
    ASSERT_TRUE(CheckAndMend(mend, aside));
    EXPECT_EQ(mend, c.mend);
    EXPECT_EQ(FirstDifference(pristine, DumpDatabase(path)), "") << "rows and a sound check";
    if (c.mend == ClsDatabaseMend::RowsCarried)
    {
        EXPECT_EQ(std::string(aside.CStr()), asidePath);
        EXPECT_EQ(crafted::ReadBytes(asidePath), damaged);
    }
    else
        EXPECT_FALSE(std::filesystem::exists(asidePath));
    EXPECT_FALSE(std::filesystem::exists(path + ".rebuilt"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DamageOutsideTheRowsTest,
    testing::Values(
        DamageCase{"UnusedPagePastTheEnd", crafted::AppendUnusedPage, "Page # is never used",
                   ClsDatabaseMend::RowsCarried},
        DamageCase{"WrongFragmentationOnATableLeaf",
                   [](const std::string& path) { return crafted::MisreportFragmentation(path, "Plays", 5); },
                   "Fragmentation of 0 bytes reported as 5 on page #", ClsDatabaseMend::RowsCarried},
        // Index pages are built again, in place: no copy is needed.
        DamageCase{"WrongFragmentationOnAnIndexLeaf",
                   [](const std::string& path)
                   { return crafted::MisreportFragmentation(path, "PlaysSong", 5); },
                   "Fragmentation of 0 bytes reported as 5 on page #", ClsDatabaseMend::IndexesRebuilt},
        // Both at once: the rows go into a new file whose indexes are built from them.
        DamageCase{"AnIndexLeafAndAnUnusedPage",
                   [](const std::string& path) {
                       return crafted::MisreportFragmentation(path, "PlaysSong", 5) != 0
                                  ? crafted::AppendUnusedPage(path)
                                  : 0u;
                   },
                   "Page # is never used", ClsDatabaseMend::RowsCarried}),
    [](const testing::TestParamInfo<DamageCase>& info) { return std::string(info.param.name); });

// A file cut inside its last page, which belongs to the index made after
// the rows: by 1 to 7 bytes an index entry goes missing, by more the page
// loses entries or reads as damaged. The check finds each, and the index is
// built again from the rows, all of which read.
class CutIndexPageTest : public DatabaseRepairTest, public testing::WithParamInterface<uintmax_t>
{
};

TEST_P(CutIndexPageTest, IsFoundAndMendedWithEveryRow)
{
    ASSERT_EQ(crafted::Query(path, "SELECT name FROM dbstat WHERE pageno = (SELECT MAX(pageno) FROM dbstat)"),
              "PlaysSong\n");
    std::filesystem::resize_file(path, std::filesystem::file_size(path) - GetParam());
    // A byte cut off that was zero already changes nothing.
    const bool damaged = crafted::Query(path, "PRAGMA integrity_check") != "ok\n";
    ClsDatabaseMend mend = ClsDatabaseMend::RowsCarried;
    ClsString aside;
    ASSERT_TRUE(CheckAndMend(mend, aside));
    if (damaged) EXPECT_EQ(mend, ClsDatabaseMend::IndexesRebuilt);
    EXPECT_EQ(FirstDifference(pristine, DumpDatabase(path)), "");
}

INSTANTIATE_TEST_SUITE_P(Cuts, CutIndexPageTest, testing::Values(1, 7, 8, 100, 2048, 4095),
                         [](const testing::TestParamInfo<uintmax_t>& info)
                         { return "By" + std::to_string(info.param); });

// A page of the table whose rows lost their ends, as a write cut short
// leaves it: nothing is mended, the file stays as it was for the caller to
// set aside, and no copy is left behind.
TEST_F(DatabaseRepairTest, RowsThatCannotBeReadAreNotCarried)
{
    ASSERT_NE(crafted::ZeroLeafEnd(path, "Plays", 100), 0u);
    const std::vector<unsigned char> damaged = crafted::ReadBytes(path);
    ClsDatabase database;
    ASSERT_TRUE(database.Open(Text(path), 1000));
    ASSERT_FALSE(database.CheckIntegrity());
    ClsDatabaseMend mend = ClsDatabaseMend::IndexesRebuilt;
    ClsString aside;
    EXPECT_FALSE(MendDatabase(database, Text(folder.Path()), MendTime(), 1000, mend, aside));
    EXPECT_TRUE(database.LastFailureSaysNotADatabase()) << database.Error().CStr();
    ASSERT_TRUE(database.Close());
    EXPECT_EQ(crafted::ReadBytes(path), damaged);
    EXPECT_FALSE(std::filesystem::exists(asidePath));
    EXPECT_FALSE(std::filesystem::exists(path + ".rebuilt"));
}

// A file found damaged is not vouched for at the end of the run, mended or
// not; the next file opened starts afresh.
TEST_F(DatabaseRepairTest, DamageFoundIsRememberedUntilTheNextOpen)
{
    ClsDatabase database;
    ASSERT_TRUE(database.Open(Text(path), 1000));
    EXPECT_TRUE(database.CheckIntegrity());
    EXPECT_FALSE(database.MetDamage());
    ASSERT_TRUE(database.Close());
    ASSERT_NE(crafted::MisreportFragmentation(path, "PlaysSong", 5), 0u);
    ASSERT_TRUE(database.Open(Text(path), 1000));
    EXPECT_FALSE(database.CheckIntegrity());
    EXPECT_TRUE(database.RepairIndexes());
    EXPECT_TRUE(database.MetDamage());
    ASSERT_TRUE(database.Open(Text(path), 1000));
    EXPECT_FALSE(database.MetDamage());
}

// The mend killed at any of its reads, writes and syncs (the new file's and
// the old one's): the next start finds client.db, mends it if it still needs
// it, and every row is there.
TEST_F(DatabaseRepairTest, AMendKilledAnywhereLeavesEveryRowForTheNextStart)
{
    ASSERT_NE(crafted::MisreportFragmentation(path, "Plays", 5), 0u);
    const std::string damaged = folder.Path() + "damaged.db";
    std::filesystem::copy_file(path, damaged);
    ClsFaultVfs::ClsScope scope;
    ClsFaultVfs::Arm(ClsFaultVfs::Fault::IoError, INT64_MAX);
    ClsDatabaseMend mend = ClsDatabaseMend::IndexesRebuilt;
    ClsString aside;
    ASSERT_TRUE(CheckAndMend(mend, aside));
    const int64_t operations = ClsFaultVfs::Count();
    ClsFaultVfs::Disarm();
    ASSERT_GT(operations, 0);
    // Every operation in the release build's kill run. Under the sanitizers,
    // where a kill costs a tenth of a second: every operation near the end,
    // where the new file is put on disk and opened, and a sample before.
    constexpr int64_t dense = 8;
    constexpr int64_t sampled = 8;
    const int64_t stride = testSanitized ? std::max<int64_t>(1, operations / sampled) : 1;
    for (int64_t n = 1; n <= operations; n += n > operations - dense ? 1 : stride)
    {
        for (const auto& entry : std::filesystem::directory_iterator(folder.Path()))
            if (entry.path() != damaged) std::filesystem::remove(entry.path());
        std::filesystem::copy_file(damaged, path);
        const pid_t child = fork();
        if (child == 0)
        {
            ClsFaultVfs::Arm(ClsFaultVfs::Fault::Kill, n);
            ClsDatabaseMend childMend = ClsDatabaseMend::IndexesRebuilt;
            ClsString childAside;
            CheckAndMend(childMend, childAside); // the kill comes before its end
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
            << "operation " << n << " of " << operations;
        ASSERT_TRUE(CheckAndMend(mend, aside)) << "after a kill at operation " << n;
        ASSERT_EQ(FirstDifference(pristine, DumpDatabase(path)), "") << "after a kill at operation " << n;
    }
}

} // namespace
