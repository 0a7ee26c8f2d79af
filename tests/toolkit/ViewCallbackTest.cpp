#include "toolkit/ViewCallback.h"

#include "TestViews.h"

#include <gtest/gtest.h>

namespace
{
// The call's only other references, which the function drops, and what the
// function saw of the views just after dropping them.
ClsPointer<ClsView> heldTarget;
ClsPointer<ClsView> heldSender;
bool targetDeleted = false;
bool senderDeleted = false;
bool deletedDuringCall = false;

bool DropBoth(ClsView*, const ClsPointer<ClsView>&)
{
    heldTarget.Release();
    heldSender.Release();
    deletedDuringCall = targetDeleted || senderDeleted;
    return true;
}

// A function that drops the last references to its target and to its sender
// (here handed over by reference to the very pointer it clears) finds both
// alive until it returns; they go as the call ends.
TEST(ViewCallbackTest, TheFunctionMayDropTheLastReferencesToTargetAndSender)
{
    targetDeleted = senderDeleted = deletedDuringCall = false;
    auto target = MakeProbe("target", nullptr, 0, 0, 10, 10);
    target->deleted = &targetDeleted;
    auto sender = MakeProbe("sender", nullptr, 0, 0, 10, 10);
    sender->deleted = &senderDeleted;
    ClsViewCallback callback;
    callback.target = ClsPointer<ClsView>(target);
    callback.function = DropBoth;
    heldTarget = target;
    heldSender = sender;
    target.Release();
    sender.Release();

    EXPECT_TRUE(callback.Call(heldSender));
    EXPECT_FALSE(deletedDuringCall) << "a view was deleted under the call";
    EXPECT_TRUE(targetDeleted);
    EXPECT_TRUE(senderDeleted);
}
} // namespace
