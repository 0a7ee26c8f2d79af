#include "TestViews.h"
#include "support/ViewHarness.h"

#include <gtest/gtest.h>

namespace
{
using Log = std::vector<std::string>;

// A list at (10, 10) that claims drags, holding a row at (0, 20) that claims
// presses: the shape of every scrolling table.
struct ListScene
{
    explicit ListScene(ViewHarness& harness)
    {
        list = MakeProbe("list", &log, 10, 10, 200, 150);
        list->claimsDrag = true;
        row = MakeProbe("row", &log, 0, 20, 200, 30);
        row->claimsPress = true;
        EXPECT_TRUE(list->AddChild(row));
        EXPECT_TRUE(harness.root->AddChild(list));
    }
    Log log;
    ClsPointer<ProbeView> list;
    ClsPointer<ProbeView> row;
};

struct WanderCase
{
    int32_t dx;
    int32_t dy;
    bool clicks;
};

TEST(ViewPointerTest, APressUnderADragClaimantClicksOnlyWithinFivePixels)
{
    const WanderCase cases[] = {{0, 0, true},  {5, 0, true},  {0, 5, true},   {-5, -5, true},
                                {6, 0, false}, {0, 6, false}, {-6, 0, false}, {5, -6, false}};
    for (const WanderCase& wander : cases)
    {
        SCOPED_TRACE(std::to_string(wander.dx) + "," + std::to_string(wander.dy));
        ViewHarness harness(300, 200);
        ListScene scene(harness);
        harness.PointerDown(50, 40);
        EXPECT_TRUE(scene.log.empty()) << "the press waits while the list holds the drag";
        harness.PointerMove(50 + wander.dx, 40 + wander.dy);
        harness.PointerUp(50 + wander.dx, 40 + wander.dy);

        const std::string drag = "list drag " + std::to_string(40 + wander.dx) + "," +
                                 std::to_string(30 + wander.dy) + " by " + std::to_string(wander.dx) + "," +
                                 std::to_string(wander.dy);
        const std::string end =
            "list drag end " + std::to_string(40 + wander.dx) + "," + std::to_string(30 + wander.dy);
        const std::string click =
            "row click " + std::to_string(40 + wander.dx) + "," + std::to_string(10 + wander.dy);
        const Log expected = wander.clicks ? Log{end, click} : Log{drag, end};
        EXPECT_EQ(scene.log, expected);
        EXPECT_TRUE(ViewPointerState().pressTarget.IsEmpty());
        EXPECT_TRUE(ViewPointerState().dragTarget.IsEmpty());
    }
}

TEST(ViewPointerTest, APressWithoutDragClaimantClicksAtOnce)
{
    ViewHarness harness(300, 200);
    ListScene scene(harness);
    scene.list->claimsDrag = false;
    EXPECT_TRUE(harness.PointerDown(53, 47));
    EXPECT_EQ(scene.log, Log{"row click 43,17"});
    harness.PointerUp(53, 47);
    EXPECT_EQ(scene.log.size(), 1u);
}

// A dialog that appears while a press waits in a list (a timer's message
// arriving between pointer-down and pointer-up) must not let the next click,
// on the dialog's button, click the row hidden behind the dialog.
TEST(ViewPointerTest, AClickNeverLandsUnderAModal)
{
    ViewHarness harness(300, 200);
    ListScene scene(harness);
    harness.PointerDown(50, 40);
    auto dialog = MakeProbe("dialog", &scene.log, 0, 0, 100, 60);
    auto ok = MakeProbe("ok", &scene.log, 10, 10, 40, 20);
    ok->claimsPress = true;
    ASSERT_TRUE(dialog->AddChild(ok));
    harness.root->PresentModal(dialog);
    harness.PointerUp(50, 40);
    EXPECT_TRUE(ViewPointerState().pressTarget.IsEmpty());

    // The dialog stands at (100, 70); its button at (110, 80).
    harness.Click(115, 85);
    EXPECT_EQ(scene.log, (Log{"list drag end 40,30", "ok click 5,5"}));
}

// A row dragged when a dialog appears is told that its drag ended, where it
// began, so that it drops back into place instead of floating.
TEST(ViewPointerTest, ADragInterruptedByAModalEndsAsACancel)
{
    ViewHarness harness(300, 200);
    ListScene scene(harness);
    harness.PointerDown(50, 40);
    harness.PointerMove(50, 70);
    harness.root->PresentModal(MakeProbe("dialog", &scene.log, 0, 0, 100, 60));
    // Ended as the dialog appears, not only at the release.
    EXPECT_EQ(scene.log, (Log{"list drag 40,60 by 0,30", "list drag end 40,30"}));
    harness.PointerMove(50, 90);
    harness.PointerUp(50, 90);

    EXPECT_EQ(scene.log, (Log{"list drag 40,60 by 0,30", "list drag end 40,30"}));
    EXPECT_EQ(scene.list->pressX, 0);
    EXPECT_TRUE(ViewPointerState().dragTarget.IsEmpty());
    EXPECT_FALSE(ViewPointerState().dragging);
}

// A list taken out of the tree in the middle of its drag never hears the
// release through the tree; the release still ends its drag.
TEST(ViewPointerTest, ADragEndsWithTheReleaseEvenWhenItsViewLeftTheTree)
{
    ViewHarness harness(300, 200);
    ListScene scene(harness);
    auto other = MakeProbe("other", &scene.log, 250, 150, 40, 40);
    other->logsHover = true;
    ASSERT_TRUE(harness.root->AddChild(other));
    harness.PointerDown(50, 40);
    harness.PointerMove(50, 70);
    ASSERT_TRUE(harness.root->RemoveChild(scene.list));
    harness.PointerUp(50, 70);
    harness.PointerMove(260, 160);

    EXPECT_EQ(scene.log, (Log{"list drag 40,60 by 0,30", "list drag end 40,30", "other enter 10,10",
                              "other move 10,10"}));
    EXPECT_TRUE(ViewPointerState().dragTarget.IsEmpty());
}

// A view whose click removes it from the tree, dropping the last reference
// the tree held, lives until its handler has returned.
TEST(ViewPointerTest, AViewMayRemoveItselfInItsOwnClick)
{
    ViewHarness harness(300, 200);
    Log log;
    // Statics, not captures: the handler's captures would go with the view.
    static bool deleted;
    static bool deletedInHandler;
    deleted = false;
    deletedInHandler = false;
    {
        auto button = MakeProbe("button", &log, 10, 10, 50, 20);
        button->claimsPress = true;
        button->deleted = &deleted;
        button->onClick = [](ProbeView& view)
        {
            EXPECT_TRUE(view.Parent()->RemoveChild(view.Self()));
            deletedInHandler = deleted;
            if (!deleted) view.Record("removed", 0, 0);
        };
        ASSERT_TRUE(harness.root->AddChild(button));
    }
    EXPECT_TRUE(harness.Click(20, 20));
    EXPECT_FALSE(deletedInHandler) << "the view was deleted under its own click";
    EXPECT_TRUE(deleted) << "the view outlived its click";
    EXPECT_EQ(log, (Log{"button click 10,10", "button removed 0,0"}));
    EXPECT_EQ(harness.root->children.head->value.Object(), nullptr);
    harness.root->PruneEmptyChildren();
    EXPECT_EQ(harness.root->children.count, 0u);
}

TEST(ViewPointerTest, OnlyTheTopmostModalGetsInput)
{
    ViewHarness harness(300, 200);
    Log log;
    auto background = MakeProbe("background", &log, 0, 0, 300, 200);
    background->claimsPress = true;
    ASSERT_TRUE(harness.root->AddChild(background));
    auto first = MakeProbe("first", &log, 0, 0, 300, 200);
    first->claimsPress = true;
    auto second = MakeProbe("second", &log, 0, 0, 100, 100);
    second->claimsPress = true;
    harness.root->PresentModal(first);
    harness.root->PresentModal(second);

    harness.Click(150, 100);
    harness.Click(10, 10);
    harness.root->DismissModal();
    harness.Click(10, 10);
    harness.root->DismissModal();
    harness.Click(10, 10);
    EXPECT_EQ(log, (Log{"second click 50,50", "first click 10,10", "background click 10,10"}));
}

TEST(ViewPointerTest, HoverFollowsThePointerButNotADrag)
{
    ViewHarness harness(300, 200);
    ListScene scene(harness);
    scene.list->logsHover = true;
    scene.row->logsHover = true;
    harness.PointerMove(50, 40);
    harness.PointerMove(50, 100);
    scene.row->takesMoves = true;
    harness.PointerMove(50, 41);
    harness.PointerMove(290, 190);
    EXPECT_EQ(scene.log, (Log{"list enter 40,30", "list move 40,30", "row enter 40,10", "row move 40,10",
                              "list move 40,90", "row leave 40,70", "list move 40,31", "row enter 40,11",
                              "row move 40,11", "list leave 280,180", "row leave 280,160"}));

    scene.log.clear();
    harness.PointerDown(50, 40);
    harness.PointerMove(50, 100);
    harness.PointerMove(290, 190);
    EXPECT_EQ(scene.log, (Log{"list drag 40,90 by 0,60", "list drag 280,180 by 240,150"}))
        << "while the list drags, nothing hovers and the drag follows the pointer out of the list";
}

// The press of a view other than the focused one takes the focus away,
// unless that view's click took the focus itself; a press that no view
// claims leaves it where it is.
TEST(ViewPointerTest, APressElsewhereTakesTheFocusAway)
{
    ViewHarness harness(300, 200);
    ListScene scene(harness);
    scene.list->claimsDrag = false;
    auto field = MakeProbe("field", &scene.log, 10, 170, 100, 20);
    ASSERT_TRUE(harness.root->AddChild(field));
    ViewPointerState().focusedView = field;

    harness.Click(250, 100);
    EXPECT_EQ(ViewPointerState().focusedView.Object(), field.Object()) << "nothing claimed the press";
    scene.row->onClick = [](ProbeView& view) { ViewPointerState().focusedView = view.Self(); };
    harness.Click(50, 40);
    EXPECT_EQ(ViewPointerState().focusedView.Object(), scene.row.Object()) << "the click moved the focus";
    scene.row->onClick = nullptr;
    ViewPointerState().focusedView = field;
    harness.Click(50, 40);
    EXPECT_TRUE(ViewPointerState().focusedView.IsEmpty());
}

// A press on a dialog above the focused view (a message's OK) is no press
// elsewhere on its page: once the dialog is gone the operator types on
// where the focus stood.
TEST(ViewPointerTest, APressOnADialogLeavesTheFocusOfThePageBeneath)
{
    ViewHarness harness(300, 200);
    ListScene scene(harness);
    auto field = MakeProbe("field", &scene.log, 10, 170, 100, 20);
    ASSERT_TRUE(harness.root->AddChild(field));
    ViewPointerState().focusedView = field;
    auto dialog = MakeProbe("dialog", &scene.log, 0, 0, 100, 60);
    auto ok = MakeProbe("ok", &scene.log, 10, 10, 50, 30);
    ok->claimsPress = true;
    ok->onClick = [](ProbeView& view) { view.Parent()->Parent()->DismissModal(); };
    ASSERT_TRUE(dialog->AddChild(ok));
    harness.root->PresentModal(dialog);
    // Centred: the dialog at (100, 70), its OK at (110, 80).
    harness.Click(120, 90);
    EXPECT_EQ(scene.log, Log{"ok click 10,10"});
    EXPECT_EQ(harness.root->ActiveModal(), nullptr);
    EXPECT_EQ(ViewPointerState().focusedView.Object(), field.Object());
}

TEST(ViewPointerTest, TheWheelGoesToTheOutermostViewThatTakesIt)
{
    ViewHarness harness(300, 200);
    ListScene scene(harness);
    EXPECT_FALSE(harness.Wheel(50, 40, 3));
    scene.row->takesWheel = true;
    EXPECT_TRUE(harness.Wheel(50, 40, 2));
    scene.list->takesWheel = true;
    EXPECT_TRUE(harness.Wheel(50, 40, 1));
    EXPECT_FALSE(harness.Wheel(250, 190, 1));
    EXPECT_EQ(scene.log,
              (Log{"list wheel 3,0", "row wheel 3,0", "list wheel 2,0", "row wheel 2,0", "list wheel 1,0"}));
}

TEST(ViewPointerTest, TheCursorComesFromTheTopmostOpaqueViewUnderThePoint)
{
    ViewHarness harness(300, 200);
    ListScene scene(harness);
    scene.list->cursor = ClsView::cursorHand;
    scene.row->cursor = ClsView::cursorIBeam;
    EXPECT_EQ(harness.Cursor(50, 40), ClsView::cursorIBeam);
    EXPECT_EQ(harness.Cursor(50, 100), ClsView::cursorHand);
    EXPECT_EQ(harness.Cursor(250, 190), ClsView::cursorArrow);
    // A cover over the list hides it while opaque; translucent, it lets the
    // list under it have the last word.
    auto cover = MakeProbe("cover", nullptr, 0, 0, 100, 120);
    cover->cursor = ClsView::cursorHidden;
    ASSERT_TRUE(harness.root->AddChild(cover));
    EXPECT_EQ(harness.Cursor(50, 100), ClsView::cursorHidden);
    cover->SetAlpha(0.5, 0, 0, 0);
    EXPECT_EQ(harness.Cursor(50, 100), ClsView::cursorHand);
}
} // namespace
