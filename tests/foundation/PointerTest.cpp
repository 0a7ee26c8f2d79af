/*
 * Tests ClsPointer, a reference-counting pointer, and ClsWeakPointer beside it. ClsCounted records
 * each destruction in a static counter, so each test can check exactly how many objects were
 * freed; the fixture resets it, and the thread tests reset it by hand. The cases cover copying,
 * releasing, self-assignment, walking a chain that releases as it goes, sharing a count across
 * derived and base types, unowned and weak pointers, and ClsCarrier, which holds its count inside
 * the object. The last tests share one object across four threads and expect it to be freed
 * exactly once.
 */
#include "foundation/Pointer.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace
{

struct ClsCounted
{
    static inline int destroyed = 0;
    // The destructor is virtual so that a ClsDerived or ClsCarrier freed through a base pointer
    // still runs its own destructor and is counted once.
    virtual ~ClsCounted() { ++destroyed; }
    int value = 0;
    // Each link holds the next one, so freeing a link releases its successor, and freeing the last
    // owner of a head can free a whole chain.
    ClsPointer<ClsCounted> next;
};

struct ClsDerived : ClsCounted
{
    int extra = 7;
};

// Carries its own count, as records do; its base does not.
struct ClsCarrier : ClsCounted
{
    int extra = 3;

private:
    // ClsPointer is a friend so that it can reach the private sharedCount; a ClsCarrier's count
    // lives in the object rather than apart from it.
    template <class> friend class ::ClsPointer;
    ClsSharedCount sharedCount;
};

class PointerTest : public ::testing::Test
{
protected:
    void SetUp() override { ClsCounted::destroyed = 0; }
};

TEST_F(PointerTest, ThreeCopiesFreeTheObjectExactlyOnce)
{
    {
        ClsPointer<ClsCounted> first = ClsPointer<ClsCounted>::FromObject(new ClsCounted);
        ClsPointer<ClsCounted> second(first);
        ClsPointer<ClsCounted> third;
        third = second;
        // The counts run 3, then 2 after first is released; second's release leaves third as the
        // only owner, so nothing is freed until third leaves the scope.
        EXPECT_EQ(first.References(), 3);
        first.Release();
        EXPECT_TRUE(first.IsEmpty());
        EXPECT_EQ(third.References(), 2);
        second.Release();
        EXPECT_EQ(ClsCounted::destroyed, 0);
    }
    EXPECT_EQ(ClsCounted::destroyed, 1);
}

TEST_F(PointerTest, SelfAssignmentKeepsTheObject)
{
    ClsPointer<ClsCounted> only = ClsPointer<ClsCounted>::FromObject(new ClsCounted);
    only->value = 5;
    ClsPointer<ClsCounted>& alias = only;
    // Self copy-assignment and self move-assignment must not drop the only reference: with a count
    // of 1, releasing before taking would free the object that is being assigned.
    only = alias;
    EXPECT_EQ(only.References(), 1);
    EXPECT_EQ(only->value, 5);
    only = std::move(alias);
    EXPECT_EQ(only->value, 5);
    EXPECT_EQ(ClsCounted::destroyed, 0);
}

TEST_F(PointerTest, WalkingAChainReleasesEachLinkOnce)
{
    ClsPointer<ClsCounted> head = ClsPointer<ClsCounted>::FromObject(new ClsCounted);
    ClsCounted* tail = head.Object();
    for (int i = 1; i < 4; ++i)
    {
        tail->next = ClsPointer<ClsCounted>::FromObject(new ClsCounted);
        tail = tail->next.Object();
        tail->value = i;
    }
    // p = p->next on the last reference to p: the next link must be taken first.
    ClsPointer<ClsCounted> walker = std::move(head);
    int seen = 0;
    while (!walker.IsEmpty())
    {
        EXPECT_EQ(walker->value, seen++);
        // walker->next lives inside the object that walker alone owns, so the assignment must take
        // the next link before releasing the old one; each step frees the link just left.
        walker = walker->next;
    }
    EXPECT_EQ(seen, 4);
    // Four links were built; when walker turns empty, every one was freed exactly once.
    EXPECT_EQ(ClsCounted::destroyed, 4);
}

TEST_F(PointerTest, DerivedPointersShareOneCount)
{
    ClsPointer<ClsDerived> derived = ClsPointer<ClsDerived>::FromObject(new ClsDerived);
    {
        ClsPointer<ClsCounted> base(derived);
        // The base pointer shares the derived pointer's count: 2 inside the block, back to 1 after
        // it.
        EXPECT_EQ(derived.References(), 2);
        EXPECT_TRUE(base == derived);
    }
    EXPECT_EQ(derived.References(), 1);
    derived.Release();
    EXPECT_EQ(ClsCounted::destroyed, 1);
}

TEST_F(PointerTest, UnownedAndWeakPointersNeverDelete)
{
    ClsCounted local;
    {
        ClsPointer<ClsCounted> unowned = ClsPointer<ClsCounted>::FromUnowned(&local);
        ClsPointer<ClsCounted> copy(unowned);
        EXPECT_EQ(copy.Object(), &local);
        // An unowned pointer and its copies report 0 references and never delete, so the stack
        // object survives both.
        EXPECT_EQ(copy.References(), 0);
    }
    EXPECT_EQ(ClsCounted::destroyed, 0);

    ClsPointer<ClsCounted> owner = ClsPointer<ClsCounted>::FromObject(new ClsCounted);
    {
        ClsWeakPointer<ClsCounted> weak(owner);
        EXPECT_EQ(owner.References(), 1) << "a weak copy takes no reference";
        // Lock takes a real reference, raising the count from 1 to 2 until locked leaves the
        // block.
        ClsPointer<ClsCounted> locked = weak.Lock();
        EXPECT_EQ(owner.References(), 2);
        weak.Clear();
        EXPECT_TRUE(weak.IsEmpty());
    }
    EXPECT_EQ(owner.References(), 1) << "destroying a weak pointer leaves the count alone";
    EXPECT_EQ(ClsCounted::destroyed, 0);
    // A weak pointer made straight from an object that has no owner locks to an unowned pointer
    // with 0 references.
    ClsWeakPointer<ClsCounted> self = ClsWeakPointer<ClsCounted>::FromObject(&local);
    EXPECT_EQ(self.Lock().References(), 0);
}

TEST_F(PointerTest, ACarriedCountCountsAsOneAllocatedApart)
{
    ClsPointer<ClsCarrier> carrier = ClsPointer<ClsCarrier>::FromObject(new ClsCarrier);
    EXPECT_EQ(carrier.References(), 1);
    ClsWeakPointer<ClsCarrier> weak(carrier);
    {
        // Converted to a type that carries no count, the last release still
        // leaves the count to the object.
        ClsPointer<ClsCounted> base(carrier);
        ClsPointer<ClsCarrier> locked = weak.Lock();
        // Three owners share the count carried in the object: carrier, base and locked.
        EXPECT_EQ(carrier.References(), 3);
        carrier.Release();
        locked.Release();
        // With carrier and locked released, base is the last owner, so the object lives until base
        // leaves the block.
        EXPECT_EQ(base.References(), 1);
        EXPECT_EQ(ClsCounted::destroyed, 0);
    }
    EXPECT_EQ(ClsCounted::destroyed, 1);
    // FromObject on null gives an empty pointer with no count.
    EXPECT_TRUE(ClsPointer<ClsCarrier>::FromObject(nullptr).IsEmpty());
}

TEST_F(PointerTest, ACopiedCarrierStartsWithACountOfItsOwn)
{
    ClsPointer<ClsCarrier> first = ClsPointer<ClsCarrier>::FromObject(new ClsCarrier);
    ClsPointer<ClsCarrier> again(first);
    // The copy constructor gives the new carrier a fresh count of 1 instead of copying first's
    // count of 2, and the assignment below leaves both counts where they were.
    ClsPointer<ClsCarrier> copy = ClsPointer<ClsCarrier>::FromObject(new ClsCarrier(*first));
    *copy = *first;
    EXPECT_EQ(first.References(), 2);
    EXPECT_EQ(copy.References(), 1);
    copy.Release();
    // Releasing the copy frees only the copy; first keeps both of its references.
    EXPECT_EQ(ClsCounted::destroyed, 1);
    EXPECT_EQ(first.References(), 2);
}

TEST(ThreadPointerTest, EmptyPointersReadOneBlankObjectPerThread)
{
    ClsPointer<ClsCounted> a;
    ClsPointer<ClsCounted> b;
    // Empty pointers read through one blank object per thread, so both pointers here give the same
    // address.
    EXPECT_EQ(a.Get(), b.Get());
    EXPECT_EQ(a->value, 0);
    a->value = 9; // stays in this thread's blank object
    EXPECT_EQ(b->value, 9);
    // Read-only access uses a second blank object, so writes through Get never show up through
    // GetConst.
    EXPECT_NE(a.GetConst(), static_cast<const ClsCounted*>(a.Get())) << "read-only access has its own";
    const ClsCounted* other = nullptr;
    int otherValue = -1;
    std::thread(
        [&]
        {
            ClsPointer<ClsCounted> c;
            other = c.Get();
            otherValue = c->value;
        })
        .join();
    EXPECT_NE(other, a.Get());
    // The other thread gets a blank object of its own, still 0 after this thread wrote 9 to its
    // own.
    EXPECT_EQ(otherValue, 0);
    // The blank object outlives the test, so its value is put back to 0 for later tests that run
    // on this thread.
    a->value = 0;
}

TEST(ThreadPointerTest, CopiesOnManyThreadsFreeOnce)
{
    ClsCounted::destroyed = 0;
    ClsPointer<ClsCounted> shared = ClsPointer<ClsCounted>::FromObject(new ClsCounted);
    std::thread threads[4];
    for (auto& thread : threads)
        thread = std::thread(
            [copy = shared]() mutable
            {
                for (int i = 0; i < 2000; ++i)
                {
                    ClsPointer<ClsCounted> more(copy);
                    copy = more;
                }
            });
    // Releasing before the joins leaves the last release to whichever worker thread ends last; a
    // single destruction shows that counts changed on four threads at once never lost or doubled a
    // step.
    shared.Release();
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(ClsCounted::destroyed, 1);
}

TEST(ThreadPointerTest, ACarrierLockedOnManyThreadsThroughWeakAndBasePointersGoesOnce)
{
    ClsCounted::destroyed = 0;
    ClsPointer<ClsCarrier> shared = ClsPointer<ClsCarrier>::FromObject(new ClsCarrier);
    const ClsWeakPointer<ClsCarrier> weak(shared);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        // Each thread keeps the object alive through a base-type pointer
        // while it locks the weak one again and again.
        threads.emplace_back(
            [kept = ClsPointer<ClsCounted>(shared), weak]
            {
                for (int i = 0; i < 2000; ++i)
                {
                    ClsPointer<ClsCarrier> locked = weak.Lock();
                    ClsPointer<ClsCounted> base(locked);
                }
            });
    shared.Release();
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(ClsCounted::destroyed, 1);
}

} // namespace
