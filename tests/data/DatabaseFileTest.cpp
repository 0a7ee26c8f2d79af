#include "data/DatabaseFile.h"

#include "platform/TempFolder.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace
{

const char* const asideName = "client_2024_03_05_06_07_08.db";

ClsDateTime When()
{
    return ClsDateTime::FromParts(2024, 3, 5, 6, 7, 8);
}

struct AsideCase
{
    const char* name;
    std::vector<const char*> before; // files made with their own name as content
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
    EXPECT_EQ(SetDatabaseAside(ClsString::FromText(folder.Path().c_str()), When(), aside), c.setAside);
    EXPECT_EQ(std::string(aside.CStr()), folder.Path() + asideName);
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

TEST(DatabasePathTest, IsClientDbInTheFolder)
{
    EXPECT_STREQ(DatabasePath(ClsString::FromText("/data/Lumivox/")).CStr(), "/data/Lumivox/client.db");
}

} // namespace
