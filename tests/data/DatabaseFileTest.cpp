/*
 * Tests the database file helpers against real files in a temporary folder. The aside cases create
 * files whose content is their own name, so after SetDatabaseAside a moved file shows up as a new
 * name holding an old name's content. The clean-end cases write a 100-byte header, call
 * MarkCleanEnd, alter the files in one way, and then call TakeCleanEnd twice; the second call must
 * always return false. DatabasePath is checked for a single folder.
 */
#include "data/DatabaseFile.h"

#include "platform/TempFolder.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace
{

// Built from When(): client_ plus year, month, day, hour, minute and second, each of the last five
// two digits wide, so 2024-3-5 6:07:08 gives client_2024_03_05_06_07_08.db.
const char* const asideName = "client_2024_03_05_06_07_08.db";

ClsDateTime When()
{
    return ClsDateTime::FromParts(2024, 3, 5, 6, 7, 8);
}

struct AsideCase
{
    const char* name;
    std::vector<const char*> before; // files made with their own name as content
    // Expected return value of SetDatabaseAside for this case.
    bool setAside;
    // Where each file's content is afterwards: {file, content}.
    std::vector<std::pair<const char*, const char*>> after;
};

class SetDatabaseAsideTest : public testing::TestWithParam<AsideCase>
{
};

TEST_P(SetDatabaseAsideTest, MovesTheDatabaseWithItsJournalOrNothing)
{
    const AsideCase& c = GetParam();
    ClsTempFolder folder;
    for (const char* file : c.before)
        folder.File(file, file);
    ClsString aside;
    // Passed as a folder path that ends with a separator, which the next line relies on when it
    // appends asideName.
    EXPECT_EQ(SetDatabaseAside(ClsString::FromText(folder.Path().c_str()), When(), aside), c.setAside);
    // The aside name is expected to be filled in even when the call returns false, as in the
    // NameTaken cases.
    EXPECT_EQ(std::string(aside.CStr()), folder.Path() + asideName);
    // Counting every entry catches stray files such as half-moved journals, which the content
    // checks alone would miss.
    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path()))
    {
        (void)entry;
        ++files;
    }
    EXPECT_EQ(files, c.after.size());
    for (const auto& [file, content] : c.after)
        EXPECT_EQ(ReadWholeFile(folder.Path() + file), content) << file;
}

// In every case that expects false, each file keeps its own content under its own name. Nothing
// stays moved, even when only the write-ahead log's target name clashes after the journal could
// already have been moved.
INSTANTIATE_TEST_SUITE_P(
    Cases, SetDatabaseAsideTest,
    testing::Values(
        AsideCase{"DatabaseAlone", {"client.db"}, true, {{asideName, "client.db"}}},
        AsideCase{"WithJournal",
                  {"client.db", "client.db-journal"},
                  true,
                  {{asideName, "client.db"}, {"client_2024_03_05_06_07_08.db-journal", "client.db-journal"}}},
        AsideCase{"WithWriteAheadLog",
                  {"client.db", "client.db-wal"},
                  true,
                  {{asideName, "client.db"}, {"client_2024_03_05_06_07_08.db-wal", "client.db-wal"}}},
        AsideCase{"NoDatabase", {"client.db-journal"}, false, {{"client.db-journal", "client.db-journal"}}},
        AsideCase{"NameTaken",
                  {"client.db", asideName},
                  false,
                  {{"client.db", "client.db"}, {asideName, asideName}}},
        AsideCase{"JournalNameTaken",
                  {"client.db", "client.db-journal", "client_2024_03_05_06_07_08.db-journal"},
                  false,
                  {{"client.db", "client.db"},
                   {"client.db-journal", "client.db-journal"},
                   {"client_2024_03_05_06_07_08.db-journal", "client_2024_03_05_06_07_08.db-journal"}}},
        AsideCase{"WalNameTakenPutsTheJournalBack",
                  {"client.db", "client.db-journal", "client.db-wal", "client_2024_03_05_06_07_08.db-wal"},
                  false,
                  {{"client.db", "client.db"},
                   {"client.db-journal", "client.db-journal"},
                   {"client.db-wal", "client.db-wal"},
                   {"client_2024_03_05_06_07_08.db-wal", "client_2024_03_05_06_07_08.db-wal"}}}),
    [](const auto& info) { return std::string(info.param.name); });

// What happens to client.db between the clean end that marked it and the
// next start's look at it.
struct CleanEndCase
{
    const char* name;
    // Applied to the folder path after the mark is made and before it is taken.
    void (*between)(const std::string& folder);
    // Expected result of the first TakeCleanEnd.
    bool trusted;
};

class CleanEndTest : public testing::TestWithParam<CleanEndCase>
{
};

void AppendByte(const std::string& path)
{
    // Opening in append mode grows the file by exactly one byte, changing both its size and its
    // write time.
    std::ofstream(path, std::ios::app) << 'x';
}

TEST_P(CleanEndTest, TheFileIsTrustedOnlyAsTheCleanEndLeftItAndOnce)
{
    const CleanEndCase& c = GetParam();
    ClsTempFolder folder;
    const ClsString folderText = ClsString::FromText(folder.Path().c_str());
    // A header's worth of bytes, with a change counter of 7.
    std::string header(100, '\0');
    // The change counter is the big-endian 32-bit value at offsets 24 to 27 of an SQLite header,
    // so byte 27 is its lowest byte.
    header[27] = 7;
    folder.File("client.db", header);
    ASSERT_TRUE(MarkCleanEnd(folderText));
    c.between(folder.Path());
    EXPECT_EQ(TakeCleanEnd(folderText), c.trusted);
    EXPECT_FALSE(TakeCleanEnd(folderText)) << "a mark is taken once: a run that ends uncleanly leaves none";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CleanEndTest,
    testing::Values(
        CleanEndCase{"Untouched", [](const std::string&) {}, true},
        CleanEndCase{"Grown", [](const std::string& folder) { AppendByte(folder + "client.db"); }, false},
        CleanEndCase{"CutByOneByte",
                     [](const std::string& folder)
                     {
                         const std::string path = folder + "client.db";
                         // The old write time is put back after the cut, so only the size tells
                         // the file changed.
                         const auto modified = std::filesystem::last_write_time(path);
                         std::filesystem::resize_file(path, std::filesystem::file_size(path) - 1);
                         std::filesystem::last_write_time(path, modified);
                     },
                     false},
        CleanEndCase{"ModifiedSameSize",
                     [](const std::string& folder)
                     {
                         const std::string path = folder + "client.db";
                         // Size is unchanged; only the write time moves one second later.
                         std::filesystem::last_write_time(path, std::filesystem::last_write_time(path) +
                                                                    std::chrono::seconds(1));
                     },
                     false},
        // SQLite raises it at every commit; the size and time put back as they were.
        CleanEndCase{"CounterRaised",
                     [](const std::string& folder)
                     {
                         const std::string path = folder + "client.db";
                         const auto modified = std::filesystem::last_write_time(path);
                         std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
                         // Opening with in|out does not truncate, so put overwrites the single
                         // counter byte in place.
                         file.seekp(27);
                         file.put(8);
                         file.close();
                         std::filesystem::last_write_time(path, modified);
                     },
                     false},
        CleanEndCase{"JournalBeside",
                     [](const std::string& folder) { AppendByte(folder + "client.db-journal"); }, false},
        CleanEndCase{"MarkCutShort",
                     [](const std::string& folder)
                     {
                         // Halving the mark file leaves a mark that exists but cannot be read
                         // whole.
                         const std::string mark = folder + "client.db.clean";
                         std::filesystem::resize_file(mark, std::filesystem::file_size(mark) / 2);
                     },
                     false},
        CleanEndCase{"DatabaseGone",
                     [](const std::string& folder) { std::filesystem::remove(folder + "client.db"); },
                     false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DatabasePathTest, IsClientDbInTheFolder)
{
    // The folder text already ends with a slash, and client.db is appended directly.
    EXPECT_STREQ(DatabasePath(ClsString::FromText("/data/Lumivox/")).CStr(), "/data/Lumivox/client.db");
}

} // namespace
