/*
 * Tests ClsList of ClsString: insertion at the front, after a node and at the end, removal from
 * the front and by value, and deep copying, including copying a list onto itself. Walk is the
 * shared checker. It reads the list through next and through prev, requires both readings to agree
 * and the node count to match the count field, then returns the forward text so each test compares
 * a single string.
 */
#include "foundation/List.h"
#include "foundation/String.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

std::string Walk(const ClsList<ClsString>& list)
{
    std::string forward;
    for (auto* node = list.head; node; node = node->next)
        forward += node->value.CStr();
    std::string backward;
    // Each value is inserted at position 0, so the backward walk spells the list in head-to-tail
    // order and can be compared directly with the forward walk.
    for (auto* node = list.tail; node; node = node->prev)
        backward.insert(0, node->value.CStr());
    EXPECT_EQ(forward, backward) << "prev links agree with next links";
    uint64_t count = 0;
    for (auto* node = list.head; node; node = node->next)
        ++count;
    EXPECT_EQ(count, list.count);
    return forward;
}

// Appending each value in turn gives a list whose order matches the argument order.
ClsList<ClsString> Make(std::initializer_list<const char*> values)
{
    ClsList<ClsString> list;
    for (const char* value : values)
        list.Append(ClsString::FromText(value));
    return list;
}

TEST(ListTest, InsertionsLinkBothWays)
{
    ClsList<ClsString> list;
    list.Append(ClsString::FromText("v"));
    EXPECT_EQ(list.head, list.tail);
    list = Make({"a", "b"});
    // A null position inserts at the front, as the expected "vab" shows.
    list.InsertAfter(nullptr, ClsString::FromText("v"));
    EXPECT_EQ(Walk(list), "vab");
    list.InsertAfter(list.tail, ClsString::FromText("z"));
    EXPECT_STREQ(list.tail->value.CStr(), "z");
    list.InsertAfter(list.head, ClsString::FromText("w"));
    list.Prepend(ClsString::FromText("p"));
    EXPECT_EQ(Walk(list), "pvwabz");
}

TEST(ListTest, PopFrontAndRemove)
{
    ClsList<ClsString> list = Make({"a", "b", "c", "b"});
    EXPECT_STREQ(list.PopFront().CStr(), "a");
    // Only the first matching node is removed: "bcb" becomes "cb", and the second "b" needs a
    // second call.
    EXPECT_TRUE(list.Remove(ClsString::FromText("b")));
    EXPECT_EQ(Walk(list), "cb");
    EXPECT_TRUE(list.Remove(ClsString::FromText("b")));
    EXPECT_FALSE(list.Remove(ClsString::FromText("b")));
    EXPECT_STREQ(list.TakeFirst().CStr(), "c");
    // Popping an empty list yields an empty string, and head, tail and count must all be cleared.
    EXPECT_TRUE(list.PopFront().IsEmpty());
    EXPECT_EQ(list.count, 0u);
    EXPECT_EQ(list.head, nullptr);
    EXPECT_EQ(list.tail, nullptr);
}

TEST(ListTest, CopiesAreDeepAndCopyingOntoItselfKeepsTheList)
{
    ClsList<ClsString> list = Make({"a", "b"});
    ClsList<ClsString> copy(list);
    copy.head->value.AppendText("!");
    EXPECT_EQ(Walk(list), "ab");
    EXPECT_EQ(Walk(copy), "a!b");
    ClsList<ClsString>& same = list;
    // Assigning the list to itself and copying its own nodes into it must both leave "ab" intact
    // rather than empty or doubled.
    list = same;
    list.CopyNodes(list);
    EXPECT_EQ(Walk(list), "ab");
    list = ClsList<ClsString>();
    EXPECT_EQ(list.count, 0u);
    list.CopyFrom(copy);
    EXPECT_EQ(Walk(list), "a!b");
}

} // namespace
