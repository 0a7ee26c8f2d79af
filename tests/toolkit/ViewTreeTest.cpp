/*
 * Checks the view tree's rules through probe views. A view is refused when adding it would place
 * it twice or under its own descendant, and moving a child gives it the new parent's shown flag.
 * Redraw requests climb to the root once and wait for an update bracket to end. Shown, layout mode
 * and scale pass down to children but not to modal views. Most views come from Plain, and tests
 * that need a root, a build or a layout use ViewHarness.
 */
#include "TestViews.h"
#include "support/ViewHarness.h"

#include <gtest/gtest.h>

namespace
{
// A 10x10 probe at 0,0 with null as its second argument, so the probes built here differ only by
// name; inside a 100x100 harness it lies within the build.
ClsPointer<ProbeView> Plain(const char* name)
{
    return MakeProbe(name, nullptr, 0, 0, 10, 10);
}

TEST(ViewTreeTest, AViewIsNeverInTheTreeTwice)
{
    auto grandparent = Plain("grandparent");
    auto parent = Plain("parent");
    auto child = Plain("child");
    ASSERT_TRUE(grandparent->AddChild(parent));
    ASSERT_TRUE(parent->AddChild(child));

    // All four refused adds leave the tree as it was, which the child count and parent checks
    // after them confirm.
    EXPECT_FALSE(child->AddChild(grandparent)) << "its own descendant";
    EXPECT_FALSE(child->AddChild(child)) << "itself";
    EXPECT_FALSE(parent->AddChild(child)) << "a second time";
    EXPECT_FALSE(grandparent->AddChild(child)) << "under its own ancestor";
    EXPECT_EQ(parent->children.count, 1u);
    EXPECT_EQ(child->Parent().Object(), parent.Object());
}

TEST(ViewTreeTest, AChildMovesToItsNewParentAndTakesItsShownFlag)
{
    auto hidden = Plain("hidden");
    auto shown = Plain("shown");
    shown->SetShown(true);
    auto child = Plain("child");
    auto before = Plain("before");
    ASSERT_TRUE(hidden->AddChild(child));
    ASSERT_TRUE(shown->AddChild(before));
    EXPECT_FALSE(child->shown);

    // Inserting before 'before' takes child out of hidden, and child's shown flag follows its new
    // parent's, which was set true beforehand.
    ASSERT_TRUE(shown->AddChild(child, before));
    EXPECT_TRUE(child->shown);
    EXPECT_EQ(child->Parent().Object(), shown.Object());
    EXPECT_TRUE(hidden->children.head->value.IsEmpty()) << "the old entry stays empty until pruned";
    EXPECT_EQ(shown->children.head->value.Object(), child.Object()) << "inserted before";

    ASSERT_TRUE(shown->RemoveChild(child));
    EXPECT_FALSE(child->shown);
    EXPECT_FALSE(shown->RemoveChild(child));
    // Ending the bracket leaves the list counting only 'before', though child's removed entry was
    // there before it.
    shown->BeginUpdate();
    shown->EndUpdate();
    EXPECT_EQ(shown->children.count, 1u);
}

TEST(ViewTreeTest, ARedrawClimbsOnceAndWaitsForTheBracket)
{
    ViewHarness harness(100, 100);
    auto panel = Plain("panel");
    auto leaf = Plain("leaf");
    ASSERT_TRUE(harness.root->AddChild(panel));
    ASSERT_TRUE(panel->AddChild(leaf));

    // The second mark on the same leaf sends no new rebuild request, since the first already
    // reached the root.
    leaf->SetDirty(true);
    leaf->SetDirty(true);
    EXPECT_EQ(harness.root->rebuildRequests, 1);
    harness.Build();
    EXPECT_FALSE(leaf->dirty);

    // While panel's bracket is open, marks below and on it are held; ending the bracket sends
    // exactly one more request.
    panel->BeginUpdate();
    leaf->SetDirty(true);
    panel->SetDirty(true);
    EXPECT_EQ(harness.root->rebuildRequests, 1);
    panel->EndUpdate();
    EXPECT_EQ(harness.root->rebuildRequests, 2);
}

TEST(ViewTreeTest, AViewLeftOutOfTheBuildKeepsItsMark)
{
    ViewHarness harness(100, 100);
    // At x 100 the probe lies just past the 100x100 root, so the build skips it and it stays
    // dirty; marking it again then sends no new request.
    auto outside = MakeProbe("outside", nullptr, 100, 0, 10, 10);
    ASSERT_TRUE(harness.root->AddChild(outside));
    outside->SetDirty(true);
    harness.Build();
    EXPECT_TRUE(outside->dirty);
    outside->SetDirty(true);
    EXPECT_EQ(harness.root->rebuildRequests, 1);
}

TEST(ViewTreeTest, ShownAndLayoutModePassToChildrenButNotToModalViews)
{
    auto host = Plain("host");
    auto child = Plain("child");
    auto grandchild = Plain("grandchild");
    auto dialog = Plain("dialog");
    ASSERT_TRUE(child->AddChild(grandchild));
    ASSERT_TRUE(host->AddChild(child));
    // The dialog is presented before shown and layout mode are set, so the checks show that
    // neither reaches a modal view.
    host->PresentModal(dialog);
    host->SetShown(true);
    host->SetLayoutMode(true);
    EXPECT_TRUE(grandchild->shown);
    EXPECT_TRUE(grandchild->layoutMode);
    EXPECT_FALSE(dialog->shown);
    EXPECT_FALSE(dialog->layoutMode);
    host->SetLayoutMode(false);
    EXPECT_FALSE(grandchild->layoutMode);
}

TEST(ViewTreeTest, AViewPresentedModallyLeavesTheListItWasIn)
{
    ViewHarness harness(100, 100);
    auto panel = Plain("panel");
    ASSERT_TRUE(harness.root->AddChild(panel));
    // Presenting a view that is already in root's children leaves an empty entry there; after
    // dismissing, the panel has no parent and the dump holds only the root.
    harness.root->PresentModal(panel);
    EXPECT_TRUE(harness.root->children.head->value.IsEmpty());
    EXPECT_EQ(harness.root->ActiveModal(), panel.Object());
    harness.root->DismissModal();
    EXPECT_TRUE(panel->Parent().IsEmpty());
    EXPECT_EQ(harness.DumpTree(), "view 0,0 100x100 alpha 1\n  rect 0,0 100,100 opacity 0\n");
}

class ScaledView : public ProbeView
{
public:
    ScaledView() : ProbeView("scaled", nullptr) {}
    int32_t GetScale() override { return 2; }
};

class ScaleWatcher : public ProbeView
{
public:
    ScaleWatcher() : ProbeView("watcher", nullptr) {}
    void OnScaleChanged() override
    {
        ++scaleChanges;
    }
    int32_t scaleChanges = 0;
};

TEST(ViewTreeTest, AChildHearsOfADifferentScaleDownTheTree)
{
    auto plain = Plain("plain");
    auto scaled = ClsPointer<ScaledView>::FromObject(new ScaledView());
    auto child = ClsPointer<ScaleWatcher>::FromObject(new ScaleWatcher());
    auto grandchild = ClsPointer<ScaleWatcher>::FromObject(new ScaleWatcher());
    ASSERT_TRUE(child->AddChild(grandchild));
    ASSERT_TRUE(plain->AddChild(child));
    EXPECT_EQ(child->scaleChanges, 0);
    // Moving child from plain to scaled changes the scale it takes from its parent, so child and
    // grandchild each hear of it once; under plain nothing was heard.
    ASSERT_TRUE(scaled->AddChild(child));
    EXPECT_EQ(child->GetScale(), 2);
    EXPECT_EQ(child->scaleChanges, 1);
    EXPECT_EQ(grandchild->scaleChanges, 1);
}

TEST(ViewTreeTest, ResizingLaysOutAndCentresTheModalViews)
{
    ViewHarness harness(200, 100);
    auto dialog = Plain("dialog");
    harness.root->PresentModal(dialog);
    // The dialog is 10 wide, so (200 - 10) / 2 = 95; after the resize to 400x300, (400 - 10) / 2 =
    // 195 and (300 - 10) / 2 = 145.
    EXPECT_EQ(dialog->x.value, 95);
    harness.Layout(400, 300);
    EXPECT_EQ(dialog->x.value, 195);
    EXPECT_EQ(dialog->y.value, 145);
}
} // namespace
