/*
 * Tests ClsArray: growth through At, Insert, Append and Resize, the allocation block sizes, and
 * deep copies. Other tests cover indexes too large to allocate, and moving elements on
 * reallocation, which goes byte-wise only for types marked relocatable. ClsSelfLinked catches any
 * byte-wise move, because its destructor checks that self still points at the object. HugeCopyTest
 * lowers the global copy-warning threshold, so that a copy reaches it and can be checked for a
 * single log line.
 */
#include "foundation/Array.h"
#include "foundation/Log.h"
#include "foundation/Pointer.h"
#include "foundation/String.h"

#include "platform/TempFolder.h"
#include "support/Sanitizers.h"

#include <gtest/gtest.h>

#include <malloc.h>
#include <string>

namespace
{

// Holds a pointer to itself: moving its bytes would leave that pointer stale.
struct ClsSelfLinked
{
    ClsSelfLinked() : self(this) {}
    // A copy points at itself, not at the source, so only a byte-wise move can leave self stale.
    ClsSelfLinked(const ClsSelfLinked& other) : self(this), value(other.value) {}
    ClsSelfLinked& operator=(const ClsSelfLinked& other)
    {
        value = other.value;
        return *this;
    }
    ~ClsSelfLinked() { EXPECT_EQ(self, this); }
    ClsSelfLinked* self;
    int value = 0;
};

static_assert(ClsRelocatable<ClsString>::value);
static_assert(ClsRelocatable<ClsPointer<ClsString>>::value);
// The trait marks self-linked elements as not relocatable, so the array must move them with their
// copy operations.
static_assert(!ClsRelocatable<ClsSelfLinked>::value);

std::string Join(ClsArray<ClsString>& array)
{
    std::string joined;
    for (uint64_t i = 0; i < array.count; ++i)
        joined += std::string("[") + array.items[i].CStr() + "]";
    return joined;
}

TEST(ArrayTest, AtGrowsWithEmptyElements)
{
    ClsArray<ClsPointer<ClsString>> array;
    // At grows the array to index plus one with empty elements, and returns the element inside the
    // array.
    ClsPointer<ClsString>& last = array.At(4);
    EXPECT_EQ(array.count, 5u);
    EXPECT_EQ(&last, &array.items[4]);
    for (uint64_t i = 0; i < array.count; ++i)
        EXPECT_TRUE(array.items[i].IsEmpty());
    array.At(1) = ClsPointer<ClsString>::FromObject(new ClsString(ClsString::FromText("x")));
    EXPECT_EQ(array.count, 5u);
    EXPECT_STREQ(array.At(1)->CStr(), "x");
}

TEST(ArrayTest, InsertAtCountAppendsAndPastCountFails)
{
    ClsArray<ClsString> array;
    EXPECT_TRUE(array.Insert(0, ClsString::FromText("b")));
    EXPECT_TRUE(array.Insert(1, ClsString::FromText("c")));
    EXPECT_TRUE(array.Insert(0, ClsString::FromText("a")));
    // Index 4 is past the count of 3, so the insert fails. Index 3 would have appended.
    EXPECT_FALSE(array.Insert(4, ClsString::FromText("z")));
    EXPECT_TRUE(array.Append(ClsString::FromText("d")));
    EXPECT_EQ(Join(array), "[a][b][c][d]");
    // The argument refers into the array that is about to grow. The expected [a][b][a][c][d] shows
    // the value survives the reallocation.
    EXPECT_TRUE(array.Insert(2, array.items[0])) << "inserting one of its own elements";
    EXPECT_EQ(Join(array), "[a][b][a][c][d]");
}

TEST(ArrayTest, BlockFollowsThePowerOfTwoClass)
{
#if defined(LUMIVOX_TEST_ASAN)
    ClsArray<int32_t> array;
    // The block size after each append is the count rounded up to a power of two. For example, the
    // fifth append gives count 5 and a block of 8.
    const uint64_t blocks[] = {1, 2, 4, 4, 8, 8, 8, 8, 16};
    for (uint64_t i = 0; i < std::size(blocks); ++i)
    {
        ASSERT_TRUE(array.Append(static_cast<int32_t>(i)));
        EXPECT_EQ(malloc_usable_size(array.items), blocks[i] * sizeof(int32_t)) << i;
    }
    ASSERT_TRUE(array.Resize(3));
    // Shrinking to 3 elements also shrinks the block, to 4.
    EXPECT_EQ(malloc_usable_size(array.items), 4 * sizeof(int32_t));
#else
    GTEST_SKIP() << "block sizes are exact only under ASan";
#endif
}

TEST(ArrayTest, ResizeToZeroDestroysEveryElementAndFreesTheBlock)
{
    ClsString::FromText("");
    ClsArray<ClsString> array;
    array.At(2) = ClsString::FromText("kept?");
    ASSERT_TRUE(array.Resize(0));
    EXPECT_EQ(array.items, nullptr);
    EXPECT_EQ(array.count, 0u);
    // Regrown elements start empty, not as the "kept?" value destroyed above.
    ASSERT_TRUE(array.Resize(2));
    EXPECT_TRUE(array.items[0].IsEmpty());
    EXPECT_TRUE(array.items[1].IsEmpty());
}

TEST(ArrayTest, ElementsThatCannotMoveAsBytesAreMovedOneByOne)
{
    ClsArray<ClsSelfLinked> array;
    for (int i = 0; i < 20; ++i)
    {
        ClsSelfLinked element;
        element.value = i;
        // Each insert at 0 shifts every element and sometimes reallocates. Twenty inserts leave
        // the values reversed, 19 down to 0.
        ASSERT_TRUE(array.Insert(0, element));
    }
    for (uint64_t i = 0; i < array.count; ++i)
    {
        EXPECT_EQ(array.items[i].self, &array.items[i]);
        EXPECT_EQ(array.items[i].value, 19 - static_cast<int>(i));
    }
    ASSERT_TRUE(array.Resize(3));
    EXPECT_EQ(array.items[2].self, &array.items[2]);
}

TEST(ArrayTest, CopiesAreDeepAndCopyingOntoItselfKeepsTheArray)
{
    ClsArray<ClsString> array;
    array.At(0) = ClsString::FromText("a");
    array.At(1) = ClsString::FromText("b");
    ClsArray<ClsString> copy(array);
    copy.At(0).AppendText("!");
    EXPECT_EQ(Join(array), "[a][b]");
    EXPECT_EQ(Join(copy), "[a!][b]");
    ClsArray<ClsString>& same = array;
    // Assigning the array to itself through a reference must leave its contents intact.
    array = same;
    EXPECT_EQ(Join(array), "[a][b]");
    array = copy;
    EXPECT_EQ(Join(array), "[a!][b]");
}

TEST(ArrayTest, AtAnIndexMemoryCannotHoldLeavesTheArrayAlone)
{
    ClsArray<int32_t> array;
    array.At(0) = 5;
    // This index cannot be allocated. At returns a scratch element instead of growing, so the
    // count stays 1.
    int32_t& scratch = array.At(UINT64_MAX / 2);
    scratch = 3;
    EXPECT_EQ(array.count, 1u);
    EXPECT_EQ(array.At(0), 5);
    // The scratch element is handed out again and is 0, though 3 was written to it.
    EXPECT_EQ(array.At(UINT64_MAX), 0) << "the scratch element is reset";
}

// Lowers the copy warning's threshold for one test, so that a copy reaches it
// without a hundred million elements.
class HugeCopyTest : public ::testing::Test
{
protected:
    static constexpr uint64_t threshold = 4096;
    // exchange stores the lower threshold and keeps the old one for TearDown to restore.
    void SetUp() override { kept = copyWarningCount.exchange(threshold); }
    void TearDown() override { copyWarningCount = kept; }

private:
    uint64_t kept = 0;
};

TEST_F(HugeCopyTest, IsLoggedOnce)
{
    ClsTempFolder folder;
    const std::string logPath = folder.Path() + "copy.log";
    ClsLog::Open(logPath.c_str(), false);
    ClsArray<char> huge;
    // Exactly threshold elements, enough for the copy to reach the warning.
    ASSERT_TRUE(huge.Resize(threshold));
    huge.items[huge.count - 1] = 'z';
    ClsArray<char> copy;
    copy.CopyFrom(huge);
    ClsArray<char> small;
    small.At(2) = 'x';
    copy.CopyFrom(small); // below the limit: not logged
    ClsLog::Close();
    EXPECT_EQ(copy.count, 3u);

    const std::string log = ReadWholeFile(logPath);
    const size_t first = log.find("Warning array copy\n");
    EXPECT_NE(first, std::string::npos) << log;
    // Searching again after the first match finds no second warning.
    EXPECT_EQ(log.find("Warning array copy\n", first + 1), std::string::npos) << log;
}

TEST_F(HugeCopyTest, CopiesEveryElement)
{
    ClsArray<char> huge;
    ASSERT_TRUE(huge.Resize(threshold));
    huge.items[0] = 'a';
    huge.items[huge.count - 1] = 'z';
    // The copy constructor must also copy an array of warning size in full.
    ClsArray<char> copy(huge);
    ASSERT_EQ(copy.count, huge.count);
    EXPECT_EQ(copy.items[0], 'a');
    EXPECT_EQ(copy.items[copy.count - 1], 'z');
}

} // namespace
