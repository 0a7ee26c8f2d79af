/*
 * Tests ClsLog, a single process-wide log file. The tests cover the opening and closing lines it
 * writes, cutting long lines, ignoring Open while a file is open, appending on reopen, emptying
 * the file past restartLimit, staying closed on a bad path, keeping lines whole across threads,
 * and escaping control characters. The LogTest fixture opens a fresh log in a temporary folder
 * before each test and closes it afterwards. The checks read the raw file with ReadWholeFile, so
 * they see exactly the bytes ClsLog wrote.
 */
#include "foundation/Log.h"

#include "platform/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace
{
// Opens a fresh log for one test and closes it afterwards.
class LogTest : public ::testing::Test
{
protected:
    // The reopen test passes true instead to keep the earlier content; every fixture test starts
    // from this call.
    void SetUp() override { ClsLog::Open(logPath.c_str(), false); }
    void TearDown() override { ClsLog::Close(); }

    // The log's content after its opening line.
    std::string Body() const
    {
        const std::string all = ReadWholeFile(logPath);
        // Skips the opening line; if there were no newline, npos + 1 wraps to 0 and the whole text
        // is returned.
        return all.substr(all.find('\n') + 1);
    }

    ClsTempFolder folder;
    // The file name is appended directly, so this relies on folder.Path() ending in a separator.
    std::string logPath = folder.Path() + "Lumivox.log";
};
} // namespace

TEST_F(LogTest, OpeningAndClosingLines)
{
    ClsLog::Printf("Error: %s %d\n", "disk", 7);
    ClsLog::Close();
    const std::string all = ReadWholeFile(logPath);
    EXPECT_EQ(all.rfind("Opening LogFile : ", 0), 0u) << all;
    // The closing line must follow the last logged line directly, with nothing in between.
    EXPECT_NE(all.find("\nError: disk 7\nClosing LogFile : "), std::string::npos) << all;
    EXPECT_EQ(all.back(), '\n');
    // Once closed, Printf writes nothing, so the file stays byte for byte the same.
    ClsLog::Printf("dropped\n");
    EXPECT_EQ(ReadWholeFile(logPath), all);
}

TEST_F(LogTest, LongLineIsCutAt1023Bytes)
{
    const std::string longText(2000, 'x');
    ClsLog::Printf("%s\n", longText.c_str());
    // 2000 x's plus a newline go in; exactly 1023 x's come out, and the newline is cut along with
    // the rest.
    EXPECT_EQ(Body(), std::string(1023, 'x'));
}

TEST_F(LogTest, OpenWhileOpenKeepsTheFile)
{
    ClsLog::Printf("first\n");
    const std::string otherPath = folder.Path() + "Other.log";
    // The second Open is ignored as far as the path goes: Other.log is never created. It still
    // writes an opening line into the current file, after "first".
    ClsLog::Open(otherPath.c_str(), false);
    ClsLog::Printf("second\n");
    EXPECT_FALSE(std::filesystem::exists(otherPath));
    const std::string body = Body();
    EXPECT_EQ(body.rfind("first\nOpening LogFile : ", 0), 0u) << body;
    EXPECT_EQ(body.substr(body.size() - 7), "second\n");
}

TEST_F(LogTest, ReopenAppendsToTheOldFile)
{
    ClsLog::Printf("kept\n");
    ClsLog::Close();
    ClsLog::Open(logPath.c_str(), true);
    // Reopening with true keeps both the earlier line and the closing line written after it.
    EXPECT_NE(ReadWholeFile(logPath).find("kept\nClosing LogFile"), std::string::npos);
}

TEST_F(LogTest, RestartsEmptyOncePastTheLimit)
{
    // Fill up to exactly the limit: that size is kept.
    const int64_t opening = static_cast<int64_t>(ReadWholeFile(logPath).size());
    const std::string block(1000, 'a');
    int64_t size = opening;
    // The opening line already counts toward the limit, so size starts from its length. Whole
    // 1000-byte blocks are added while they still fit.
    while (size + 1000 <= ClsLog::restartLimit)
    {
        ClsLog::Write(block.c_str());
        size += 1000;
    }
    // The remainder, between 0 and 999 bytes, brings the file to exactly restartLimit.
    ClsLog::Write(std::string(static_cast<size_t>(ClsLog::restartLimit - size), 'b').c_str());
    EXPECT_EQ(static_cast<int64_t>(std::filesystem::file_size(logPath)), ClsLog::restartLimit);
    // One byte past the limit empties the file, and that byte is dropped rather than written.
    ClsLog::Write("c");
    EXPECT_EQ(std::filesystem::file_size(logPath), 0u);
    ClsLog::Write("next line\n");
    EXPECT_EQ(ReadWholeFile(logPath), "next line\n");
}

TEST_F(LogTest, RestartEmptiesThePathItWasOpenedWith)
{
    const std::string otherPath = folder.Path() + "Other.log";
    ClsLog::Open(otherPath.c_str(), false);
    // The second Open was ignored, so these bytes go to logPath. Together with the opening line
    // they pass the limit, and it is logPath that gets emptied.
    ClsLog::Write(std::string(static_cast<size_t>(ClsLog::restartLimit), 'z').c_str());
    ClsLog::Write("after\n");
    EXPECT_EQ(ReadWholeFile(logPath), "after\n");
    EXPECT_FALSE(std::filesystem::exists(otherPath));
}

TEST_F(LogTest, UnopenablePathLeavesTheLogClosed)
{
    ClsLog::Close();
    // The missing parent folders make the open fail.
    ClsLog::Open((folder.Path() + "missing/folder/Lumivox.log").c_str(), false);
    EXPECT_FALSE(ClsLog::IsOpen());
    // Logging while closed must neither write anywhere nor fail.
    ClsLog::Printf("nowhere\n");
}

TEST(ThreadLogTest, LinesFromManyThreadsStayWhole)
{
    ClsTempFolder folder;
    const std::string path = folder.Path() + "Lumivox.log";
    // This test opens its own log rather than using the fixture.
    ClsLog::Open(path.c_str(), false);
    constexpr int threadCount = 4;
    constexpr int lineCount = 500;
    std::vector<std::thread> writers;
    for (int t = 0; t < threadCount; ++t)
        writers.emplace_back(
            [t]
            {
                for (int n = 0; n < lineCount; ++n)
                    ClsLog::Printf("writer %d line %d %s\n", t, n, "................................");
            });
    for (std::thread& writer : writers)
        writer.join();
    ClsLog::Close();

    std::istringstream lines(ReadWholeFile(path));
    std::string line;
    // Discards the opening line.
    std::getline(lines, line);
    // Holds the line number each writer should log next. The check requires one thread's lines to
    // keep their order, while lines from different threads may interleave.
    std::vector<int> next(threadCount, 0);
    while (std::getline(lines, line) && line.rfind("Closing", 0) != 0)
    {
        int t = -1, n = -1;
        char dots[64] = {};
        // %63s leaves room for the terminator in the 64-byte buffer.
        ASSERT_EQ(std::sscanf(line.c_str(), "writer %d line %d %63s", &t, &n, dots), 3) << line;
        ASSERT_TRUE(t >= 0 && t < threadCount) << line;
        EXPECT_EQ(n, next[t]++) << line;
        // All 32 dots must survive; a line broken up by another thread's write would fail this
        // check or the scan.
        EXPECT_EQ(std::string(dots), std::string(32, '.')) << line;
    }
    for (int t = 0; t < threadCount; ++t)
        EXPECT_EQ(next[t], lineCount);
}

// A server's text logged inside a line (a setting's key) cannot start a line
// of its own.
TEST_F(LogTest, ControlCharactersInsideALineAreEscaped)
{
    ClsLog::Printf("the setting %s is not taken\n", "key\nOpening LogFile : forged\r\x1b[2J");
    ClsLog::Printf("tab\tstays\n");
    ClsLog::Close();
    const std::string body = Body();
    // Newline, carriage return and escape become \x followed by two uppercase hex digits, while
    // tab passes through unchanged.
    EXPECT_EQ(body.substr(0, body.find("Closing")),
              "the setting key\\x0AOpening LogFile : forged\\x0D\\x1B[2J is not taken\ntab\tstays\n");
}
