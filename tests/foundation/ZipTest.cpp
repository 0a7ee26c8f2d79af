/*
 * Tests CompressFileToZip, which writes one file into a new single-entry archive, by checking the
 * result with the system unzip command and by reading raw header bytes. The fixture gives each
 * test its own temporary folder and removes it afterwards; Unzip runs a command there and returns
 * its captured output, or "failed" on a nonzero exit. Cases cover entry naming, header fields,
 * empty and large files, replacing an existing file, and leaving nothing behind on failure.
 */
#include "foundation/Zip.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace
{
class ZipTest : public ::testing::Test
{
protected:
    // The folder name joins the test's name with a random number, so tests and repeated runs each
    // get a folder of their own.
    void SetUp() override
    {
        std::random_device random;
        folder =
            fs::temp_directory_path() /
            ("lumivox-zip-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
             "-" + std::to_string(random()));
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }

    std::string Path(const std::string& name) const { return (folder / name).string(); }

    // Written in binary mode so the bytes reach the file unchanged; the temporary stream closes at
    // the end of the statement, before the file is compressed.
    void WriteFile(const std::string& path, const std::string& content) const
    {
        std::ofstream(path, std::ios::binary) << content;
    }

    static std::string ReadFile(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream all;
        all << in.rdbuf();
        return all.str();
    }

    // Runs a command of Debian's unzip and gives its output, or "failed".
    std::string Unzip(const std::string& arguments) const
    {
        std::string output = Path("unzip.out");
        // Output and errors both go to a file in the test folder; a nonzero exit gives "failed",
        // which none of the expected outputs equals.
        int status = std::system(("unzip " + arguments + " > '" + output + "' 2>&1").c_str());
        return status == 0 ? ReadFile(output) : "failed";
    }

    fs::path folder;
};

ClsString Text(const std::string& text)
{
    return ClsString::FromText(text.c_str());
}
} // namespace

TEST_F(ZipTest, ArchiveHoldsOneEntryNamedAfterTheFile)
{
    std::string content = "first line\nsecond line\n";
    WriteFile(Path("log.txt"), content);
    std::string zip = Path("log.txt.zip");
    ASSERT_TRUE(CompressFileToZip(Text(Path("log.txt")), Text(zip)));
    EXPECT_NE(Unzip("-t '" + zip + "'"), "failed");
    EXPECT_EQ(Unzip("-Z1 '" + zip + "'"), "log.txt\n");
    EXPECT_EQ(Unzip("-p '" + zip + "' log.txt"), content);
}

// The path in front of the name is cut at its last slash, and backslashes inside the name are cut
// too, so a\b\crash.dmp gives the entry crash.dmp.
TEST_F(ZipTest, EntryNameIsCutAtTheLastSlashOrBackslash)
{
    struct Case
    {
        const char* fileName;
        const char* entry;
    };
    for (Case c : {Case{"dump.bin", "dump.bin"}, Case{"a\\b\\crash.dmp", "crash.dmp"}, Case{"x\\y", "y"}})
    {
        WriteFile(Path(c.fileName), "data");
        std::string zip = Path("out.zip");
        ASSERT_TRUE(CompressFileToZip(Text(Path(c.fileName)), Text(zip))) << c.fileName;
        EXPECT_EQ(Unzip("-Z1 '" + zip + "'"), std::string(c.entry) + "\n") << c.fileName;
    }
}

// Reads the local file header directly: offset 8 holds the compression method, 8 for deflate, and
// offsets 10 to 13 the entry's DOS time and date, which must equal the fixed value here instead of
// the file's own time; 30 bytes is the fixed part of that header.
TEST_F(ZipTest, EntryCarriesTheZeroDosDate)
{
    WriteFile(Path("a.txt"), "a");
    std::string zip = Path("a.zip");
    ASSERT_TRUE(CompressFileToZip(Text(Path("a.txt")), Text(zip)));
    std::string bytes = ReadFile(zip);
    ASSERT_GT(bytes.size(), 30u);
    EXPECT_EQ(bytes.substr(0, 4), std::string("PK\x03\x04", 4));
    EXPECT_EQ(bytes.substr(10, 4), std::string("\x00\x00\x20\x00", 4));
    EXPECT_EQ(bytes[8], 8) << "deflate";
}

TEST_F(ZipTest, EmptyFileGivesAValidArchiveWithAnEmptyEntry)
{
    WriteFile(Path("empty.log"), "");
    std::string zip = Path("empty.zip");
    ASSERT_TRUE(CompressFileToZip(Text(Path("empty.log")), Text(zip)));
    EXPECT_NE(Unzip("-t '" + zip + "'"), "failed");
    EXPECT_EQ(Unzip("-Z1 '" + zip + "'"), "empty.log\n");
    EXPECT_EQ(Unzip("-p '" + zip + "' empty.log"), "");
}

// About 5 MiB and 3 bytes from a generator seeded with 7, so the content is the same each run:
// mostly three letters, with roughly one byte in seven drawn at random.
TEST_F(ZipTest, LargeFileIsArchivedWhole)
{
    std::mt19937 random(7);
    std::string content;
    content.reserve(5 * 1024 * 1024 + 3);
    while (content.size() < 5 * 1024 * 1024 + 3)
        content += static_cast<char>(random() % 7 == 0 ? random() : 'a' + random() % 3);
    WriteFile(Path("big.dmp"), content);
    std::string zip = Path("big.zip");
    ASSERT_TRUE(CompressFileToZip(Text(Path("big.dmp")), Text(zip)));
    EXPECT_NE(Unzip("-t '" + zip + "'"), "failed");
    // EXPECT_TRUE on the comparison reports only the expression on failure instead of printing
    // both large strings.
    EXPECT_TRUE(Unzip("-p '" + zip + "' big.dmp") == content);
}

// A file that is not an archive already sits at the output path; the call succeeds and the path
// then holds a valid archive of the new file.
TEST_F(ZipTest, ExistingArchiveIsReplaced)
{
    WriteFile(Path("new.txt"), "new");
    std::string zip = Path("new.zip");
    WriteFile(zip, "not an archive at all");
    ASSERT_TRUE(CompressFileToZip(Text(Path("new.txt")), Text(zip)));
    EXPECT_EQ(Unzip("-p '" + zip + "' new.txt"), "new");
}

// Each failing call must leave no archive: a missing input, a folder that opens but cannot be
// read, and an output inside a folder that does not exist.
TEST_F(ZipTest, FailedCallLeavesNoArchive)
{
    fs::create_directories(folder / "folder");
    struct Case
    {
        std::string input, zip;
    };
    for (const Case& c : {Case{Path("missing.txt"), Path("missing.zip")},
                          Case{Path("folder"), Path("folder.zip")}, // opens, but cannot be read
                          Case{Path("folder"), Path("nowhere/x.zip")}})
    {
        EXPECT_FALSE(CompressFileToZip(Text(c.input), Text(c.zip))) << c.input;
        EXPECT_FALSE(fs::exists(c.zip)) << c.input;
    }
}
