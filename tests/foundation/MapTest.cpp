/*
 * Tests ClsMap, a chained hash map. The tests cover growth by doubling the buckets, replacing the
 * value of an existing key, and walk order (bucket by bucket, newest first within a chain). They
 * also check that an open walk defers growth and Rehash, that removal mid-walk works, and that
 * copies are deep and compare by value. Further tests cover string and variant keys, Slot, node
 * reuse, Reserve, moves and keys chosen to collide. WalkKeys and InsertKeys are the shared
 * helpers. InsertKeys stores key * 10, so any found value can be checked against its key.
 */
#include "foundation/CollidingKeys.h"
#include "foundation/Map.h"
#include "foundation/String.h"
#include "foundation/Variant.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <numeric>
#include <vector>

namespace
{
using ClsIdMap = ClsMap<int64_t, int>;

// The walk runs until Next returns null, which also ends the map's iteration; several tests rely
// on a completed walk releasing deferred growth.
std::vector<int64_t> WalkKeys(ClsIdMap& map)
{
    std::vector<int64_t> keys;
    for (auto* node = map.First(); node; node = map.Next(node))
        keys.push_back(node->key);
    return keys;
}

// Both ends of the range are inclusive.
void InsertKeys(ClsIdMap& map, int64_t from, int64_t to)
{
    for (int64_t key = from; key <= to; key++)
        map.Insert(key, static_cast<int>(key * 10));
}
} // namespace

TEST(MapTest, NinthInsertDoublesTheBuckets)
{
    ClsIdMap map;
    InsertKeys(map, 1, 8);
    // Eight entries keep 8 buckets, and the ninth doubles them to 16. Every entry must still be
    // found after the move.
    EXPECT_EQ(map.BucketCount(), 8u);
    InsertKeys(map, 9, 9);
    EXPECT_EQ(map.BucketCount(), 16u);
    EXPECT_EQ(map.Count(), 9u);
    for (int64_t key = 1; key <= 9; key++)
    {
        ClsIdMap::Node* node = nullptr;
        ASSERT_TRUE(map.Find(key, node));
        EXPECT_EQ(node->value, key * 10);
    }
}

TEST(MapTest, InsertingAnExistingKeyReplacesItsValue)
{
    ClsIdMap map;
    map.Insert(7, 1);
    map.Insert(7, 2);
    ClsIdMap::Node* node = nullptr;
    ASSERT_TRUE(map.Find(7, node));
    EXPECT_EQ(node->value, 2);
    EXPECT_EQ(map.Count(), 1u);
}

TEST(MapTest, IterationGoesBucketByBucketNewestFirst)
{
    ClsIdMap map;
    for (int64_t key : {1, 9, 2})
        map.Insert(key, 0);
    // 1 and 9 share a chain under 8 buckets, and 9 is newer, so it comes first; 2 follows from the
    // next bucket.
    EXPECT_EQ(WalkKeys(map), (std::vector<int64_t>{9, 1, 2}));
}

TEST(MapTest, NegativeIdsHashByTheirBits)
{
    ClsIdMap map;
    map.Insert(-1, 5);
    // The bits of -1 place it in bucket 7 of 8. Key 7 maps to the same bucket but must not match.
    EXPECT_EQ(map.BucketOf(-1), 7u);
    EXPECT_TRUE(map.Contains(-1));
    EXPECT_FALSE(map.Contains(7));
}

TEST(MapTest, GrowthWaitsUntilTheIterationEnds)
{
    ClsIdMap map;
    InsertKeys(map, 1, 8);
    // First opens an iteration. The 12 entries that follow exceed 8 buckets, but growth waits, and
    // Rehash is refused by returning false.
    auto* node = map.First();
    InsertKeys(map, 100, 103);
    EXPECT_EQ(map.BucketCount(), 8u);
    EXPECT_FALSE(map.Rehash(64));
    while (node)
        node = map.Next(node);
    // The deferred growth is applied once Next returns null.
    EXPECT_EQ(map.BucketCount(), 16u);
    EXPECT_FALSE(map.IsIterating());
    EXPECT_TRUE(map.Contains(103));
}

TEST(MapTest, AbandonedIterationBlocksRehashUntilAWalkEnds)
{
    ClsIdMap map;
    InsertKeys(map, 1, 4);
    // Calling First without walking to the end leaves the map iterating, so Rehash keeps refusing
    // until some full walk finishes.
    ASSERT_NE(map.First(), nullptr);
    EXPECT_FALSE(map.Rehash(32));
    WalkKeys(map);
    EXPECT_TRUE(map.Rehash(32));
    EXPECT_EQ(map.BucketCount(), 32u);
}

TEST(MapTest, ClearKeepsTheBucketArray)
{
    ClsIdMap map;
    InsertKeys(map, 1, 40);
    // Forty entries take the buckets from 8 through 16 and 32 to 64.
    ASSERT_EQ(map.BucketCount(), 64u);
    map.Clear();
    EXPECT_EQ(map.Count(), 0u);
    EXPECT_EQ(map.BucketCount(), 64u);
    EXPECT_EQ(map.First(), nullptr);
    InsertKeys(map, 1, 1);
    EXPECT_EQ(map.BucketCount(), 64u);
}

TEST(MapTest, RemovingDuringAWalkKeepsTheRest)
{
    ClsIdMap map;
    InsertKeys(map, 1, 20);
    for (auto* node = map.First(); node;)
    {
        // The next node is fetched before removal, so removing the current node does not lose the
        // walk's place.
        auto* next = map.Next(node);
        if (node->key % 2 == 0)
            map.RemoveNode(node);
        node = next;
    }
    EXPECT_EQ(map.Count(), 10u);
    for (int64_t key = 1; key <= 20; key++)
        EXPECT_EQ(map.Contains(key), key % 2 == 1) << key;
}

TEST(MapTest, CopiesAreDeepAndCompareByValue)
{
    ClsIdMap map;
    InsertKeys(map, 1, 12);
    ClsIdMap copy(map);
    EXPECT_TRUE(copy.Equals(map));
    copy.Insert(3, -1);
    // Changing the copy's value for 3 makes the maps unequal and leaves the original's value of 30
    // alone.
    EXPECT_TRUE(copy.NotEquals(map));
    ClsIdMap::Node* node = nullptr;
    ASSERT_TRUE(map.Find(3, node));
    EXPECT_EQ(node->value, 30);
    copy.Insert(3, 30);
    copy.Insert(13, 0);
    // Restoring 3 is not enough, because the copy now also holds 13.
    EXPECT_FALSE(copy.Equals(map));
}

TEST(MapTest, EqualityIgnoresInsertionOrder)
{
    ClsIdMap a;
    ClsIdMap b;
    // 1, 9 and 17 share a chain, so the two maps hold them in different orders, yet they must
    // still compare equal.
    for (int64_t key : {1, 9, 17})
        a.Insert(key, 1);
    for (int64_t key : {17, 1, 9})
        b.Insert(key, 1);
    EXPECT_TRUE(a.Equals(b));
}

TEST(MapTest, StringKeysFindByTextAndEmptyEqualsNoText)
{
    ClsMap<ClsString, int> map;
    map.Insert(ClsString::FromText("title"), 1);
    map.Insert(ClsString(), 2);
    ClsMap<ClsString, int>::Node* node = nullptr;
    ASSERT_TRUE(map.Find(ClsString::FromText("title"), node));
    EXPECT_EQ(node->value, 1);
    // A default ClsString and zero bytes of text are the same key.
    ASSERT_TRUE(map.Find(ClsString::FromBytes("", 0), node));
    EXPECT_EQ(node->value, 2);
    // Lookup by text is case-sensitive.
    EXPECT_FALSE(map.Contains(ClsString::FromText("Title")));
}

TEST(MapTest, SlotInsertsADefaultValueOnce)
{
    ClsIdMap map;
    *map.Slot(4) += 3;
    *map.Slot(4) += 3;
    // The first Slot call inserts a default 0 and returns a pointer to it; later calls return the
    // same value, so 3 + 3 gives 6 with one entry.
    EXPECT_EQ(*map.Slot(4), 6);
    EXPECT_EQ(map.Count(), 1u);
}

// A map that has not grown keeps its entries in one chain; it must walk,
// find and remove exactly as one with a real 8-bucket array does.
TEST(MapTest, UngrownMapBehavesAsItsBucketArrayWould)
{
    struct Case
    {
        std::vector<int64_t> inserted;
        std::vector<int64_t> removed;
    };
    const Case cases[] = {
        {{1, 9, 2, 17, 0, 8}, {}},
        {{1, 9, 17, 3}, {9}},         // the middle of a bucket
        {{1, 9, 17, 3}, {17, 3}},     // the head of a bucket, then the last node
        {{5, 4, 3, 2, 1, 13}, {1, 5}},
        {{7, 15, 23, 6, 14, 22, 5, 13}, {15}},
        {{7, 15, 23, 6, 14, 22, 5, 13, 4}, {}}, // the 9th insertion grows it
    };
    for (const Case& c : cases)
    {
        ClsIdMap ungrown;
        ClsIdMap arrayed;
        // Growing to 16 and rehashing back to 8 gives this map a real 8-bucket array, while
        // ungrown never allocates one.
        ASSERT_TRUE(arrayed.Rehash(16));
        ASSERT_TRUE(arrayed.Rehash(8));
        for (ClsIdMap* map : {&ungrown, &arrayed})
        {
            for (int64_t key : c.inserted)
                map->Insert(key, static_cast<int>(key));
            for (int64_t key : c.removed)
            {
                ClsIdMap::Node* node = nullptr;
                ASSERT_TRUE(map->Find(key, node));
                map->RemoveNode(node);
            }
        }
        EXPECT_EQ(WalkKeys(ungrown), WalkKeys(arrayed));
        EXPECT_EQ(ungrown.BucketCount(), arrayed.BucketCount());
        // Keys 0 to 29 cover every inserted key and some that were never inserted.
        for (int64_t key = 0; key < 30; key++)
        {
            bool kept = std::count(c.inserted.begin(), c.inserted.end(), key) &&
                        !std::count(c.removed.begin(), c.removed.end(), key);
            EXPECT_EQ(ungrown.Contains(key), kept) << key;
        }
    }
}

// A read-only walk while the map is reached for insertion by another path:
// the walk sees every node it started with exactly once.
TEST(MapTest, AConstWalkDefersGrowthToo)
{
    ClsIdMap map;
    InsertKeys(map, 1, 8);
    const ClsIdMap& reader = map;
    std::vector<int64_t> seen;
    for (const auto* node = reader.First(); node; node = reader.Next(node))
    {
        seen.push_back(node->key);
        // Adds 41 keys partway through a read-only walk; the bucket count must stay at 8 while the
        // walk is open.
        if (seen.size() == 2) InsertKeys(map, 100, 140);
        EXPECT_EQ(map.BucketCount(), 8u);
    }
    EXPECT_FALSE(map.IsIterating());
    std::sort(seen.begin(), seen.end());
    const std::vector<int64_t> original = {1, 2, 3, 4, 5, 6, 7, 8};
    std::vector<int64_t> firstEight;
    // New keys may or may not be seen by the walk, so they are filtered out. After sorting,
    // matching 1 to 8 means each original key was seen exactly once.
    std::copy_if(seen.begin(), seen.end(), std::back_inserter(firstEight), [](int64_t key) { return key <= 8; });
    EXPECT_EQ(firstEight, original);
    InsertKeys(map, 200, 200);
    EXPECT_GT(map.BucketCount(), 8u) << "the next insertion grows the map";
}

TEST(MapTest, CopyingAMapOntoItselfKeepsIt)
{
    ClsIdMap map;
    InsertKeys(map, 1, 20);
    ClsIdMap& same = map;
    map = same;
    // Both self-assignment and CopyFrom on itself must keep all 20 entries.
    map.CopyFrom(same);
    EXPECT_EQ(map.Count(), 20u);
    for (int64_t key = 1; key <= 20; key++)
        EXPECT_TRUE(map.Contains(key)) << key;
}

// Entries far past one block of nodes, with removals in between: every entry
// stays findable and walked once, and a value does not move while the map
// grows around it.
TEST(MapTest, ManyEntriesStayInPlaceAcrossGrowthAndRemoval)
{
    ClsIdMap map;
    InsertKeys(map, 1, 1);
    // The address is taken before 2999 more insertions and several growths; it must not change, so
    // rehashing moves no node.
    int* first = map.Slot(1);
    InsertKeys(map, 2, 3000);
    EXPECT_EQ(map.Slot(1), first);
    EXPECT_EQ(*first, 10);
    // Removes the 1000 multiples of 3 up to 3000, leaving 2000; adding 500 more gives 2500.
    for (int64_t key = 3; key <= 3000; key += 3)
    {
        ClsIdMap::Node* node = nullptr;
        ASSERT_TRUE(map.Find(key, node));
        map.RemoveNode(node);
    }
    InsertKeys(map, 5001, 5500);
    EXPECT_EQ(map.Count(), 2500u);
    // 3000 entries grew the map to 4096 buckets, and removals do not shrink it.
    EXPECT_EQ(map.BucketCount(), 4096u);
    std::vector<int64_t> walked = WalkKeys(map);
    ASSERT_EQ(walked.size(), 2500u);
    std::sort(walked.begin(), walked.end());
    // No duplicates in the sorted walk means no entry was visited twice.
    EXPECT_EQ(std::adjacent_find(walked.begin(), walked.end()), walked.end());
    for (int64_t key = 1; key <= 5500; key++)
        EXPECT_EQ(map.Contains(key), key <= 3000 ? key % 3 != 0 : key > 5000) << key;
}

// A map whose entries come and go reuses the nodes of removed entries
// instead of taking more memory.
TEST(MapTest, RemovedNodesAreReused)
{
    ClsIdMap map;
    InsertKeys(map, 1, 100);
    std::vector<const void*> nodes;
    for (auto* node = map.First(); node; node = map.Next(node))
        nodes.push_back(node);
    // Sorted so binary_search can check each new node against the first 100 addresses.
    std::sort(nodes.begin(), nodes.end());
    for (int64_t key = 101; key <= 1100; key++)
    {
        ClsIdMap::Node* oldest = nullptr;
        ASSERT_TRUE(map.Find(key - 100, oldest));
        map.RemoveNode(oldest);
        map.Insert(key, 0);
        ClsIdMap::Node* fresh = nullptr;
        ASSERT_TRUE(map.Find(key, fresh));
        // Each round removes the oldest entry and inserts one new entry. The new node must come
        // from the original set, so after 1000 rounds no new node memory has been taken.
        ASSERT_TRUE(std::binary_search(nodes.begin(), nodes.end(), static_cast<const void*>(fresh))) << key;
    }
    EXPECT_EQ(map.Count(), 100u);
}

// Reserving room changes where nodes live, never what the map holds, walks
// or how it grows.
TEST(MapTest, ReservingRoomKeepsOrderAndGrowth)
{
    // The reserved sizes fall below, near and above the 12 entries inserted.
    for (int64_t reserved : {1, 5, 9, 40})
    {
        ClsIdMap plain;
        ClsIdMap roomy;
        roomy.Reserve(static_cast<uint64_t>(reserved));
        for (ClsIdMap* map : {&plain, &roomy})
            for (int64_t key : {17, 1, 9, 33, 2, 25, 41, 3, 49, 10, 57, 18})
                map->Insert(key, static_cast<int>(key));
        EXPECT_EQ(WalkKeys(roomy), WalkKeys(plain)) << reserved;
        EXPECT_EQ(roomy.BucketCount(), plain.BucketCount()) << reserved;
    }
}

// A moved or swapped map takes its nodes along; the one left behind is empty
// and usable.
TEST(MapTest, MovedMapsTakeTheirNodes)
{
    ClsIdMap map;
    InsertKeys(map, 1, 20);
    int* value = map.Slot(7);
    ClsIdMap moved(std::move(map));
    // Moving keeps the value at the same address, and the map left behind is empty and takes new
    // entries.
    EXPECT_EQ(moved.Slot(7), value);
    EXPECT_EQ(map.Count(), 0u);
    EXPECT_EQ(map.First(), nullptr);
    InsertKeys(map, 1, 3);
    ClsIdMap other;
    // Swapping with an empty map gives it all 20 entries at the same addresses and leaves moved
    // empty.
    other.Swap(moved);
    EXPECT_EQ(other.Slot(7), value);
    EXPECT_EQ(other.Count(), 20u);
    EXPECT_EQ(moved.Count(), 0u);
    EXPECT_EQ(map.Count(), 3u);
}

// A value with padding at its end shares it with the node's bucket index;
// assigning values, padding bytes and all in the source, must leave the index.
TEST(MapTest, AssigningValuesLeavesTheNodesLinked)
{
    struct Padded
    {
        int64_t number = 0;
        int32_t small = 0;
    };
    ClsMap<int64_t, Padded> map;
    for (int64_t key = 1; key <= 40; key++)
        (void)map.Slot(key);
    for (int64_t key = 1; key <= 40; key++)
    {
        Padded value;
        // Filling with 0xFF sets the padding bytes too. Both Slot assignment and Insert then copy
        // the whole value into the node.
        std::memset(static_cast<void*>(&value), 0xFF, sizeof(value));
        value.number = key;
        value.small = static_cast<int32_t>(key);
        *map.Slot(key) = value;
        map.Insert(key, value);
    }
    std::vector<int64_t> walked;
    // The size bound stops the loop if broken links make the walk repeat forever.
    for (auto* node = map.First(); node && walked.size() <= 40; node = map.Next(node))
    {
        EXPECT_EQ(node->value.number, node->key);
        walked.push_back(node->key);
    }
    std::sort(walked.begin(), walked.end());
    std::vector<int64_t> expected(40);
    std::iota(expected.begin(), expected.end(), 1);
    EXPECT_EQ(walked, expected);
}

// However the keys were chosen to share a plain hash, a map keeps its chains
// short, so reading n of them costs about n lookups, not n * n / 2 steps.
TEST(MapTest, KeysChosenToShareAHashStillSpreadOverTheBuckets)
{
    constexpr int count = 10000;
    // A measured chain longer than this fails the test.
    constexpr uint64_t shortChain = 32;
    const std::vector<std::string> texts = CollidingTexts(count);
    const std::vector<int32_t> numbers = CollidingNumbers(count);

    ClsMap<ClsString, int> byText;
    for (int i = 0; i < count; ++i)
        byText.Insert(ClsString::FromText(texts[i].c_str()), i);
    ClsMap<int64_t, int> byNumber;
    // Multiples of 65536 all have zero in their low 16 bits.
    for (int i = 0; i < count; ++i)
        byNumber.Insert(int64_t(i) * 65536, i);
    ClsMap<ClsVariant, ClsVariant> byVariant;
    for (int i = 0; i < count; ++i)
    {
        byVariant.Insert(ClsVariant::FromText(texts[i].c_str()), ClsVariant::FromInt(i));
        byVariant.Insert(ClsVariant::FromText(std::to_string(numbers[i]).c_str()), ClsVariant::FromInt(i));
    }

    EXPECT_LE(LongestChain(byText), shortChain);
    EXPECT_LE(LongestChain(byNumber), shortChain);
    EXPECT_LE(LongestChain(byVariant), shortChain);
    // All 20000 variant keys must be distinct entries.
    ASSERT_EQ(byVariant.Count(), 2u * count);
    for (int i = 0; i < count; i += 97)
    {
        EXPECT_EQ(*byText.Slot(ClsString::FromText(texts[i].c_str())), i);
        EXPECT_EQ(*byNumber.Slot(int64_t(i) * 65536), i);
        // An integer variant is expected to find the entry keyed by its decimal text.
        EXPECT_EQ(byVariant.Slot(ClsVariant::FromInt(numbers[i]))->ToInt(), i);
    }
}
