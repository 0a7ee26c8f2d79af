#include "data/DatabaseRepair.h"

#include "CraftedDamage.h"
#include "FaultVfs.h"
#include "data/Database.h"
#include "data/DatabaseFile.h"
#include "data/Recordset.h"
#include "platform/TempFolder.h"
#include "support/Sanitizers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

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

    // Opens the file, checks it and mends what the check found, or what
    // the Open refused, as a start does.
    bool CheckAndMend(ClsDatabaseMend& mend, ClsString& aside, const ClsDateTime& when = MendTime())
    {
        ClsDatabaseRescue rescue;
        const bool ok = CheckAndMend(rescue, when);
        mend = rescue.mend;
        aside = rescue.asidePath;
        return ok;
    }
    bool CheckAndMend(ClsDatabaseRescue& rescue, const ClsDateTime& when = MendTime())
    {
        rescue = ClsDatabaseRescue();
        ClsDatabase database;
        const bool ok = (database.Open(Text(path), 1000) && database.CheckIntegrity()) ||
                        MendDatabase(database, Text(folder.Path()), when, 1000, rescue);
        EXPECT_TRUE(database.Close());
        return ok;
    }

    // A rescue that carried the rows that read and says that rows of the
    // plays, and of no other table, may have been lost.
    static void ExpectRowsOfPlaysMayBeLost(const ClsDatabaseRescue& rescue)
    {
        EXPECT_EQ(rescue.mend, ClsDatabaseMend::RowsCarried);
        EXPECT_TRUE(rescue.RowsMayBeLost());
        EXPECT_EQ(rescue.findings.tables, std::vector<std::string>{"Plays"});
        EXPECT_FALSE(rescue.findings.someTablesUnknown);
    }

    // The reads, writes and syncs of a check and mend of the file as it is,
    // which it mends, counted under the scope of a fault VFS.
    int64_t MendOperations()
    {
        ClsFaultVfs::Arm(ClsFaultVfs::Fault::IoError, INT64_MAX);
        ClsDatabaseRescue rescue;
        EXPECT_TRUE(CheckAndMend(rescue));
        const int64_t operations = ClsFaultVfs::Count();
        ClsFaultVfs::Disarm();
        return operations;
    }
    // Every operation in the release build's kill run. Under the sanitizers,
    // where a kill costs a tenth of a second: every operation near the end,
    // where the new file is put on disk and opened, and a sample before.
    static std::vector<int64_t> KillPoints(int64_t operations)
    {
        constexpr int64_t dense = 8;
        constexpr int64_t sampled = 8;
        const int64_t stride = testSanitized ? std::max<int64_t>(1, operations / sampled) : 1;
        std::vector<int64_t> points;
        for (int64_t n = 1; n <= operations; n += n > operations - dense ? 1 : stride)
            points.push_back(n);
        return points;
    }
    // The folder as the damage left it: client.db a copy of damaged, which stays.
    void DamagedAgain(const std::string& damaged)
    {
        for (const auto& entry : std::filesystem::directory_iterator(folder.Path()))
            if (entry.path() != damaged) std::filesystem::remove(entry.path());
        std::filesystem::copy_file(damaged, path);
    }
    // A start's check and mend at when, in a process of its own killed at
    // its nth operation: whether the kill ended it.
    bool KilledAt(int64_t n, const ClsDateTime& when)
    {
        const pid_t child = fork();
        if (child == 0)
        {
            ClsFaultVfs::Arm(ClsFaultVfs::Fault::Kill, n);
            ClsDatabaseRescue rescue;
            CheckAndMend(rescue, when); // the kill comes before its end
            _exit(0);
        }
        int status = 0;
        return waitpid(child, &status, 0) == child && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    }

    // The check and mend of the file as it is, killed at its operations as
    // KillPoints picks them (the damaged file, kept as damaged.db, put back
    // before each), each kill followed by a start that mends the file to
    // its end, and then by check(n) of what it left.
    template <typename Check> void KillAnywhereThenMend(Check check)
    {
        const std::string damaged = folder.Path() + "damaged.db";
        std::filesystem::copy_file(path, damaged);
        ClsFaultVfs::ClsScope scope;
        const int64_t operations = MendOperations();
        ASSERT_GT(operations, 0);
        for (const int64_t n : KillPoints(operations))
        {
            DamagedAgain(damaged);
            ASSERT_TRUE(KilledAt(n, MendTime())) << "operation " << n << " of " << operations;
            ClsDatabaseRescue rescue;
            ASSERT_TRUE(CheckAndMend(rescue)) << "after a kill at operation " << n;
            ASSERT_NO_FATAL_FAILURE(check(n));
        }
    }

    // 100 plays more, on a leaf of the table that is the file's last page.
    void AddPlaysOnTheLastPage()
    {
        {
            ClsDatabase database;
            ASSERT_TRUE(database.Open(Text(path), 1000));
            ASSERT_TRUE(
                database.Execute(ClsString::FromText("INSERT INTO Plays SELECT id + 2000, idSong, 'play "
                                                     "' || (id + 2000) FROM Plays WHERE id <= 100")));
            ASSERT_TRUE(database.Close());
        }
        ASSERT_EQ(crafted::Query(path, "SELECT name || ' ' || pagetype FROM dbstat WHERE pageno = (SELECT "
                                       "MAX(pageno) FROM dbstat)"),
                  "Plays leaf\n");
    }

    ClsTempFolder folder;
    std::string path = folder.Path() + "client.db";
    // Every row of the plays, whole.
    const std::string rows = "SELECT id || ' ' || idSong || ' ' || name FROM Plays NOT INDEXED ORDER BY id";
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

    ClsDatabaseRescue rescue;
    ASSERT_TRUE(CheckAndMend(rescue));
    const ClsDatabaseMend mend = rescue.mend;
    const ClsString aside = rescue.asidePath;
    EXPECT_EQ(mend, c.mend);
    EXPECT_FALSE(rescue.RowsMayBeLost()) << "nothing was lost";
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

// One byte of a table page's header, its count of cells, made smaller: the
// cells past the count (a leaf) or the subtree of the last cell (an interior
// page) no longer read, and once the indexes are rebuilt the check finds
// only bytes that no cell accounts for and, for a subtree, pages that
// nothing uses but that still hold the table's pages. Every row that reads
// is carried, the damaged file kept, and the rescue says that rows of the
// table may be lost.
struct LostCellsCase
{
    const char* name;
    bool interior;
    unsigned char fewer;
};

void PrintTo(const LostCellsCase& c, std::ostream* out)
{
    *out << c.name;
}

class LostCellsTest : public DatabaseRepairTest, public testing::WithParamInterface<LostCellsCase>
{
};

TEST_P(LostCellsTest, EveryRowThatReadsIsCarriedAndTheLossIsSaid)
{
    const LostCellsCase& c = GetParam();
    const std::string ids = "SELECT id FROM Plays NOT INDEXED ORDER BY id";
    ASSERT_EQ(crafted::Query(path, "SELECT COUNT(*) FROM Plays NOT INDEXED"), "2000\n");
    ASSERT_NE(crafted::LowerCellCount(path, "Plays", c.interior, c.fewer), 0u);
    const std::string reachable = crafted::Query(path, ids);
    const auto rows = std::count(reachable.begin(), reachable.end(), '\n');
    if (c.interior)
        ASSERT_LT(rows, 2000 - 10) << "a subtree of rows";
    else
        ASSERT_EQ(rows, 2000 - c.fewer);
    const std::vector<unsigned char> damaged = crafted::ReadBytes(path);

    ClsDatabaseRescue rescue;
    ASSERT_TRUE(CheckAndMend(rescue));
    ExpectRowsOfPlaysMayBeLost(rescue);
    EXPECT_EQ(rescue.orphans.rows, 0);
    EXPECT_EQ(crafted::Query(path, ids), reachable) << "every row that read, and none other";
    EXPECT_EQ(crafted::Query(path, "PRAGMA integrity_check"), "ok\n");
    EXPECT_EQ(std::string(rescue.asidePath.CStr()), asidePath);
    EXPECT_EQ(crafted::ReadBytes(asidePath), damaged);
    // Told, the note goes; until then the next start finds it.
    ClsDatabaseRescue told;
    ASSERT_TRUE(ReadFinishedRescue(Text(folder.Path()), told));
    EXPECT_EQ(told.findings.tables, rescue.findings.tables);
    EXPECT_EQ(std::string(told.asidePath.CStr()), asidePath);
    ASSERT_TRUE(ForgetRescue(Text(folder.Path())));
    EXPECT_FALSE(ReadFinishedRescue(Text(folder.Path()), told));
}

INSTANTIATE_TEST_SUITE_P(Cases, LostCellsTest,
                         testing::Values(LostCellsCase{"LeafLosesItsLastCell", false, 1},
                                         LostCellsCase{"LeafLosesFiveCells", false, 5},
                                         LostCellsCase{"InteriorLosesASubtree", true, 1}),
                         [](const testing::TestParamInfo<LostCellsCase>& info)
                         { return std::string(info.param.name); });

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

// A file cut inside its last page, which belongs to the table: the cells
// whose bytes were cut read as rows of rowid 0 and empty values, or their
// rows' values change. None of them is ever carried as a row: the file is
// either mended with the rows as they were or left as it was, with no copy.
class CutTablePageTest : public DatabaseRepairTest, public testing::WithParamInterface<uintmax_t>
{
};

TEST_P(CutTablePageTest, NoRowIsMadeOfTheCutBytes)
{
    ASSERT_NO_FATAL_FAILURE(AddPlaysOnTheLastPage());
    const std::string whole = crafted::Query(path, rows);
    std::filesystem::resize_file(path, std::filesystem::file_size(path) - GetParam());
    const std::vector<unsigned char> cut = crafted::ReadBytes(path);
    ClsDatabaseRescue rescue;
    if (CheckAndMend(rescue))
    {
        std::istringstream kept(crafted::Query(path, rows));
        for (std::string row; std::getline(kept, row);)
            EXPECT_NE(whole.find(row + "\n"), std::string::npos) << "a row made of cut bytes: " << row;
    }
    else
    {
        EXPECT_EQ(crafted::ReadBytes(path), cut);
        EXPECT_FALSE(std::filesystem::exists(asidePath));
    }
    EXPECT_FALSE(std::filesystem::exists(path + ".rebuilt"));
}

INSTANTIATE_TEST_SUITE_P(Cuts, CutTablePageTest, testing::Values(12, 16, 20, 40, 100, 1000, 3000, 4000),
                         [](const testing::TestParamInfo<uintmax_t>& info)
                         { return "By" + std::to_string(info.param); });

// A file cut inside its last page, a leaf of the table that holds the 100
// plays added last, the first of them at the page's end. SQLite reads the
// missing bytes as zeros: by a few bytes its own check passes while the
// play whose cell held them reads with values it never had; by more, rows
// read as rowid 0 and empty values, or no row of the file reads at all.
// Every play whose cell is whole is carried as it was stored, those whose
// cells lost bytes are left out, and the rescue says that rows of the table
// may be lost. Cut of more than its cells hold, the page leaves the tree.
// Cut of the whole page, and of some or all of the pages before it (a leaf
// of the index, a free page), SQLite opens the file no more: the leaf
// leaves the tree all the same, and the index is built again.
struct CutLeafCase
{
    uintmax_t bytes;
    // The plays added last whose cells lost bytes.
    int64_t lost;
};

void PrintTo(const CutLeafCase& c, std::ostream* out)
{
    *out << c.bytes << " bytes";
}

class CutTableLeafTest : public DatabaseRepairTest, public testing::WithParamInterface<CutLeafCase>
{
};

TEST_P(CutTableLeafTest, EveryWholeRowIsCarriedAsStoredAndTheLossSaid)
{
    const CutLeafCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(AddPlaysOnTheLastPage());
    ASSERT_EQ(crafted::Query(path, "SELECT COUNT(*) FROM dbstat WHERE pageno = (SELECT MAX(pageno) FROM "
                                   "dbstat) AND ncell = 100"),
              "1\n");
    // Every play as stored, but the first of those added last.
    const std::string intact = crafted::Query(
        path, "SELECT id || ' ' || idSong || ' ' || name FROM Plays NOT INDEXED WHERE id <= 2000 OR id > " +
                  std::to_string(2000 + c.lost) + " ORDER BY id");
    std::filesystem::resize_file(path, std::filesystem::file_size(path) - c.bytes);
    const std::vector<unsigned char> cut = crafted::ReadBytes(path);

    ClsDatabaseRescue rescue;
    ASSERT_TRUE(CheckAndMend(rescue));
    ExpectRowsOfPlaysMayBeLost(rescue);
    EXPECT_EQ(rescue.orphans.rows, 0);
    EXPECT_EQ(crafted::Query(path, rows), intact) << "every whole row as it was stored, and none other";
    EXPECT_EQ(crafted::Query(path, "SELECT COUNT(*) FROM Plays"), std::to_string(2100 - c.lost) + "\n");
    EXPECT_EQ(crafted::Query(path, "PRAGMA integrity_check"), "ok\n");
    EXPECT_EQ(std::filesystem::file_size(path) % 4096, 0u);
    EXPECT_EQ(crafted::ReadBytes(asidePath), cut);
    EXPECT_FALSE(std::filesystem::exists(path + ".rebuilt"));
    EXPECT_FALSE(std::filesystem::exists(path + ".uncut"));
}

INSTANTIATE_TEST_SUITE_P(Cuts, CutTableLeafTest,
                         testing::Values(CutLeafCase{1, 1}, CutLeafCase{4, 1}, CutLeafCase{8, 1},
                                         CutLeafCase{9, 1}, CutLeafCase{12, 1}, CutLeafCase{100, 6},
                                         CutLeafCase{4096 - 100, 100}, CutLeafCase{4096, 100},
                                         CutLeafCase{4096 + 100, 100}, CutLeafCase{2 * 4096 + 1, 100},
                                         CutLeafCase{3 * 4096, 100}),
                         [](const testing::TestParamInfo<CutLeafCase>& info)
                         { return "By" + std::to_string(info.param.bytes); });

// A file cut inside its last page, an interior page of the plays' tree (in
// pages of 512 bytes, so that a few hundred plays make three levels): the
// cells whose bytes were cut took the subtrees under them out of reach.
// Every play outside those subtrees is carried as stored, and the rescue
// says that rows of the plays, and of no other table, may be lost. Cut of
// all its cells, or missing whole, the page leaves the tree with every play
// under it.
struct CutInteriorCase
{
    uintmax_t bytes;
    // Whether no play under the page is left.
    bool allUnderIt;
};

void PrintTo(const CutInteriorCase& c, std::ostream* out)
{
    *out << c.bytes << " bytes";
}

class CutTableInteriorTest : public DatabaseRepairTest, public testing::WithParamInterface<CutInteriorCase>
{
protected:
    // The plays afresh, until the file's last page is an interior page of their tree.
    void MakeThreeLevels()
    {
        std::filesystem::remove(path);
        ClsDatabase database;
        ASSERT_TRUE(database.Open(Text(path), 1000));
        // One play at a time, each its own commit: none waits for the disk.
        for (const char* sql : {"PRAGMA page_size = 512", "PRAGMA synchronous = OFF",
                                "CREATE TABLE Plays (id INTEGER PRIMARY KEY, idSong INTEGER NOT NULL, name "
                                "TEXT NOT NULL)"})
            ASSERT_TRUE(database.Execute(ClsString::FromText(sql))) << sql;
        const auto lastPageIsInterior = [&]
        {
            ClsRecordset last(database);
            ClsString type;
            return last.Prepare(ClsString::FromText(
                       "SELECT pagetype FROM dbstat WHERE pageno = (SELECT MAX(pageno) FROM dbstat)")) &&
                   last.Next(true) && last.GetText(0, type) && type.EqualsText("internal");
        };
        for (int play = 1; !lastPageIsInterior(); play++)
        {
            ASSERT_LT(play, 2000);
            // Ids of nine bytes, as keys of the interior pages, fill them soon.
            ClsString insert;
            insert.Format("INSERT INTO Plays VALUES (%d + (1 << 60), %d, 'play %d')", play, play % 37, play);
            ASSERT_TRUE(database.Execute(insert));
        }
        ASSERT_TRUE(database.Close());
    }
};

TEST_P(CutTableInteriorTest, EveryPlayOutsideTheCutCellsIsCarriedAndTheLossSaid)
{
    const CutInteriorCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(MakeThreeLevels());
    // The page is the root's right child: the plays under it are those of the highest ids.
    const int64_t all = std::stoll(crafted::Query(path, "SELECT COUNT(*) FROM Plays"));
    const int64_t underIt = std::stoll(crafted::Query(
        path, "SELECT SUM(ncell) FROM dbstat WHERE pagetype = 'leaf' AND path LIKE (SELECT path FROM dbstat "
              "WHERE pageno = (SELECT MAX(pageno) FROM dbstat)) || '%'"));
    ASSERT_GT(underIt, 0);
    const std::string whole = crafted::Query(path, rows);
    const std::string outside = crafted::Query(path, rows + " LIMIT " + std::to_string(all - underIt));
    std::filesystem::resize_file(path, std::filesystem::file_size(path) - c.bytes);
    const std::vector<unsigned char> cut = crafted::ReadBytes(path);

    ClsDatabaseRescue rescue;
    ASSERT_TRUE(CheckAndMend(rescue));
    ExpectRowsOfPlaysMayBeLost(rescue);
    int64_t changed = 0;
    const std::string kept = crafted::RowsAsStored(path, rows, whole, changed);
    EXPECT_EQ(changed, 0) << "no play but as it was stored";
    EXPECT_EQ(kept.substr(0, outside.size()), outside) << "every play outside the page";
    const int64_t keptUnderIt = std::count(kept.begin(), kept.end(), '\n') - (all - underIt);
    if (c.allUnderIt)
        EXPECT_EQ(keptUnderIt, 0);
    else
    {
        EXPECT_GT(keptUnderIt, 0) << "the plays under its whole cells";
        EXPECT_LT(keptUnderIt, underIt);
    }
    EXPECT_EQ(crafted::Query(path, "PRAGMA integrity_check"), "ok\n");
    EXPECT_EQ(crafted::ReadBytes(asidePath), cut);
}

INSTANTIATE_TEST_SUITE_P(Cuts, CutTableInteriorTest,
                         testing::Values(CutInteriorCase{40, false}, CutInteriorCase{512 - 100, true},
                                         CutInteriorCase{512, true}),
                         [](const testing::TestParamInfo<CutInteriorCase>& info)
                         { return "By" + std::to_string(info.param.bytes); });

// Two plays whose names run on into overflow pages, the second's the file's
// last, which is then missing whole: the play's cell reads, but its name
// would read with zeros in place of what was stored. No play is carried
// otherwise than as it was stored: the file is left as it was, for the
// caller to set aside.
TEST_F(DatabaseRepairTest, ARowWhoseOverflowPageIsMissingIsNotCarriedWithZeros)
{
    ASSERT_NO_FATAL_FAILURE(AddPlaysOnTheLastPage());
    {
        ClsDatabase database;
        ASSERT_TRUE(database.Open(Text(path), 1000));
        ASSERT_TRUE(database.Execute(
            // The first takes the free page, the second's overflow comes last.
            ClsString::FromText("INSERT INTO Plays SELECT 2999 + i, 1, 'play ' || hex(zeroblob(2287)) FROM "
                                "(SELECT 1 AS i UNION ALL SELECT 2)")));
        ASSERT_TRUE(database.Close());
    }
    ASSERT_EQ(
        crafted::Query(path, "SELECT pagetype FROM dbstat WHERE pageno = (SELECT MAX(pageno) FROM dbstat)"),
        "overflow\n");
    std::filesystem::resize_file(path, std::filesystem::file_size(path) - 4096);
    const std::vector<unsigned char> cut = crafted::ReadBytes(path);

    ClsDatabaseRescue rescue;
    EXPECT_FALSE(CheckAndMend(rescue)) << crafted::Query(path, rows).substr(0, 200);
    EXPECT_EQ(crafted::ReadBytes(path), cut);
    EXPECT_FALSE(std::filesystem::exists(path + ".uncut"));
    EXPECT_FALSE(std::filesystem::exists(asidePath));
}

// A header whose count of pages was damaged to far more than the file
// holds: SQLite opens the file no more, and no copy of the pages it counts
// is written (they would take the disk). The file is left as it was, for
// the caller to set aside.
TEST_F(DatabaseRepairTest, AHeaderCountingFarMorePagesThanTheFileHoldsWritesNoCopy)
{
    std::vector<unsigned char> bytes = crafted::ReadBytes(path);
    const uint32_t pages = static_cast<uint32_t>(bytes.size() / 4096) * 1000;
    for (int i = 0; i < 4; i++)
        bytes[28 + i] = static_cast<unsigned char>(pages >> (24 - 8 * i));
    ASSERT_TRUE(crafted::WriteBytes(path, bytes));
    ASSERT_EQ(crafted::Query(path, "SELECT COUNT(*) FROM Plays"), "(error)");

    ClsDatabaseRescue rescue;
    EXPECT_FALSE(CheckAndMend(rescue));
    EXPECT_EQ(crafted::ReadBytes(path), bytes);
    EXPECT_FALSE(std::filesystem::exists(path + ".uncut"));
    EXPECT_FALSE(std::filesystem::exists(asidePath));
}

// A file cut inside its last page, which no table or index uses: no row
// lies there. Every row is carried, and nothing is said lost.
TEST_F(DatabaseRepairTest, AnUnusedPageCutAtTheEndLosesNoRow)
{
    const uint32_t page = crafted::AppendUnusedPage(path);
    ASSERT_NE(page, 0u);
    std::filesystem::resize_file(path, std::filesystem::file_size(path) - 4);
    ASSERT_EQ(crafted::Query(path, "PRAGMA integrity_check"),
              "*** in database main ***\nPage " + std::to_string(page) + " is never used\n");
    ClsDatabaseRescue rescue;
    ASSERT_TRUE(CheckAndMend(rescue));
    EXPECT_EQ(rescue.mend, ClsDatabaseMend::RowsCarried);
    EXPECT_FALSE(rescue.RowsMayBeLost());
    EXPECT_EQ(FirstDifference(pristine, DumpDatabase(path)), "") << "rows and a sound check";
}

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
    ClsDatabaseRescue rescue;
    EXPECT_FALSE(MendDatabase(database, Text(folder.Path()), MendTime(), 1000, rescue));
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
    KillAnywhereThenMend(
        [&](int64_t n) {
            ASSERT_EQ(FirstDifference(pristine, DumpDatabase(path)), "") << "after a kill at operation " << n;
        });
}

// A rescue that loses cells, killed at any of its reads, writes and syncs,
// twice over and at another time each start, as a user starting the
// program again would: the start after keeps one copy of the damaged file,
// under the name the first one chose, and either finishes the rescue or
// finds it finished and noted, for the operator to be told.
TEST_F(DatabaseRepairTest, ARescueKilledAnywhereKeepsOneCopyAsideAndIsToldAfter)
{
    ASSERT_NE(crafted::LowerCellCount(path, "Plays", false, 3), 0u);
    const std::string damaged = folder.Path() + "damaged.db";
    std::filesystem::copy_file(path, damaged);
    const std::vector<unsigned char> damagedBytes = crafted::ReadBytes(damaged);
    const std::string reachable = crafted::Query(path, "SELECT id FROM Plays NOT INDEXED ORDER BY id");
    const auto when = [](int64_t start)
    {
        return ClsDateTime::FromParts(2024, 3, 5, static_cast<int32_t>(start / 3600 % 24),
                                      static_cast<int32_t>(start / 60 % 60),
                                      static_cast<int32_t>(start % 60));
    };
    ClsFaultVfs::ClsScope scope;
    const int64_t operations = MendOperations();
    ASSERT_GT(operations, 0);
    int64_t start = 1;
    for (const int64_t n : KillPoints(operations))
    {
        DamagedAgain(damaged);
        ASSERT_TRUE(KilledAt(n, when(++start))) << "operation " << n << " of " << operations;
        // A start after a kill late in the rescue may end before the nth operation.
        KilledAt(n, when(++start));
        ClsDatabaseRescue rescue;
        ASSERT_TRUE(CheckAndMend(rescue, when(++start))) << "after kills at operation " << n;
        ClsDatabaseRescue told;
        if (rescue.asidePath.IsEmpty()) ASSERT_TRUE(ReadFinishedRescue(Text(folder.Path()), told)) << n;
        const std::string aside = (rescue.asidePath.IsEmpty() ? told : rescue).asidePath.CStr();
        std::vector<std::string> copies;
        for (const auto& entry : std::filesystem::directory_iterator(folder.Path()))
            if (entry.path().filename().string().rfind("client_", 0) == 0) copies.push_back(entry.path());
        ASSERT_EQ(copies, std::vector<std::string>{aside}) << "after kills at operation " << n;
        ASSERT_EQ(crafted::ReadBytes(aside), damagedBytes) << "after kills at operation " << n;
        ASSERT_EQ(crafted::Query(path, "SELECT id FROM Plays NOT INDEXED ORDER BY id"), reachable)
            << "after kills at operation " << n;
    }
}

// The rescue of a file cut inside a leaf of the table, or missing it whole
// with the page before it cut, killed at any of its reads, writes and
// syncs: the start after carries every whole row as it was stored, and
// leaves no copy of the file but the one kept aside.
class CutRescueKillTest : public DatabaseRepairTest, public testing::WithParamInterface<CutLeafCase>
{
};

TEST_P(CutRescueKillTest, LeavesEveryWholeRowAndNoOtherCopy)
{
    const CutLeafCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(AddPlaysOnTheLastPage());
    const std::string intact = crafted::Query(
        path, "SELECT id || ' ' || idSong || ' ' || name FROM Plays NOT INDEXED WHERE id <= 2000 OR id > " +
                  std::to_string(2000 + c.lost) + " ORDER BY id");
    std::filesystem::resize_file(path, std::filesystem::file_size(path) - c.bytes);
    const std::vector<std::string> kept = {"client.db", "client.db.rescue", "client_2024_03_05_06_07_08.db",
                                           "damaged.db"};
    KillAnywhereThenMend(
        [&](int64_t n)
        {
            ASSERT_EQ(crafted::Query(path, rows), intact) << "after a kill at operation " << n;
            std::vector<std::string> files;
            for (const auto& entry : std::filesystem::directory_iterator(folder.Path()))
                files.push_back(entry.path().filename());
            std::sort(files.begin(), files.end());
            ASSERT_EQ(files, kept) << "after a kill at operation " << n;
        });
}

// The first six of the plays added last lie in the last 100 bytes.
INSTANTIATE_TEST_SUITE_P(Cuts, CutRescueKillTest,
                         testing::Values(CutLeafCase{100, 6}, CutLeafCase{4096 + 100, 100}),
                         [](const testing::TestParamInfo<CutLeafCase>& info)
                         { return "By" + std::to_string(info.param.bytes); });

} // namespace
