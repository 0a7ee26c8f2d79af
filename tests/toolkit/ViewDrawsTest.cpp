/*
 * Tests the draw list that the view tree builds, read through DumpTree or rendered against golden
 * images. Culling is shown to drop a child only when it is wholly outside its parent. Moves and
 * fades are shown to stay drawn on every frame, and the modal shade's level is traced as dialogs
 * stack and go. PanelScene gives each test the same panel, rows and off-edge row.
 */
#include "TestViews.h"
#include "support/DrawingHarness.h"
#include "support/ViewHarness.h"

#include <gtest/gtest.h>

namespace
{
// A window of 300 by 200 with a panel holding two rows, one of them half
// transparent, and a row pushed out to the right.
struct PanelScene
{
    // The offside row starts at x 200, the panel's width, so it begins wholly outside and is not
    // drawn. Its 5 by 5 child shows whether children are culled with it.
    explicit PanelScene(ViewHarness& harness)
    {
        panel = MakeProbe("panel", nullptr, 20, 20, 200, 120);
        panel->red = 40;
        panel->green = 60;
        panel->blue = 90;
        first = MakeProbe("first", nullptr, 10, 10, 180, 30);
        second = MakeProbe("second", nullptr, 10, 50, 180, 30);
        second->SetAlpha(0.5, 0, 0, 0);
        second->green = 180;
        offside = MakeProbe("offside", nullptr, 200, 90, 50, 20);
        EXPECT_TRUE(panel->AddChild(first));
        EXPECT_TRUE(panel->AddChild(second));
        EXPECT_TRUE(panel->AddChild(offside));
        EXPECT_TRUE(offside->AddChild(MakeProbe("inner", nullptr, 0, 0, 5, 5)));
        EXPECT_TRUE(harness.root->AddChild(panel));
    }
    ClsPointer<ProbeView> panel;
    ClsPointer<ProbeView> first;
    ClsPointer<ProbeView> second;
    ClsPointer<ProbeView> offside;
};

TEST(ViewDrawsTest, TheListHoldsOneContainerPerDrawnView)
{
    ViewHarness harness(300, 200);
    PanelScene scene(harness);
    // Each view appears as its header, its own fill rect, its children, then a rect at opacity 0.
    // The offside row and its child are absent, and the second row carries its alpha of 0.5.
    EXPECT_EQ(harness.DumpTree(), "view 0,0 300x200 alpha 1\n"
                                  "  view 20,20 200x120 alpha 1\n"
                                  "    rect 0,0 200,120 opacity 255\n"
                                  "    view 10,10 180x30 alpha 1\n"
                                  "      rect 0,0 180,30 opacity 255\n"
                                  "      rect 0,0 180,30 opacity 0\n"
                                  "    view 10,50 180x30 alpha 0.5\n"
                                  "      rect 0,0 180,30 opacity 255\n"
                                  "      rect 0,0 180,30 opacity 0\n"
                                  "    rect 0,0 200,120 opacity 0\n"
                                  "  rect 0,0 300,200 opacity 0\n");
}

TEST(ViewDrawsTest, AChildIsCulledOnlyWhenWhollyOutsideItsParent)
{
    struct Case
    {
        int32_t x;
        int32_t y;
        bool drawn;
    };
    // The panel is 200 by 120; the row 50 by 20.
    const Case cases[] = {{199, 0, true}, {200, 0, false}, {-50, 0, true}, {-51, 0, false},
                          {0, 119, true}, {0, 120, false}, {0, -20, true}, {0, -21, false}};
    // Each case builds a fresh scene. A row at x -50 ends exactly at the panel's left edge and is
    // still drawn, while at -51 it is culled; at x 199 it is drawn and at 200 it is not.
    for (const Case& place : cases)
    {
        SCOPED_TRACE(std::to_string(place.x) + "," + std::to_string(place.y));
        ViewHarness harness(300, 200);
        PanelScene scene(harness);
        scene.offside->SetPosition(place.x, place.y, 0, 0, 0);
        const std::string dump = harness.DumpTree();
        // Only the offside row has the size 50x20, and only its child has 5x5, so finding those
        // strings tells whether each was drawn.
        const bool drawn = dump.find("50x20") != std::string::npos;
        EXPECT_EQ(drawn, place.drawn) << dump;
        EXPECT_EQ(dump.find("5x5") != std::string::npos, place.drawn) << "its children go with it";
    }
}

TEST(ViewDrawsTest, AMoveIntoOrOutOfTheParentIsDrawnThroughout)
{
    ViewHarness harness(300, 200);
    PanelScene scene(harness);
    // The fourth argument sets a 400 ms move, from x 200 back toward 100. On the first frame the
    // row is still at 200, outside the panel, yet it is drawn.
    scene.offside->SetPosition(100, 90, 400, 0, 0);
    EXPECT_NE(harness.DumpTree().find("view 200,90 50x20"), std::string::npos);
    scene.offside->SetPosition(300, 90, 400, 0, 0);
    // After 1000 ms the move to x 300 has finished outside the panel, so the row is culled again.
    harness.Advance(1000);
    EXPECT_EQ(harness.DumpTree().find("50x20"), std::string::npos);
}

TEST(ViewDrawsTest, AFadeIsDrawnFromItsFirstFrameToItsLast)
{
    ViewHarness harness(300, 200);
    PanelScene scene(harness);
    scene.first->SetAlpha(0, 0, 0, 0);
    // Only the first row could match this string, since the second has alpha 0.5, so its absence
    // shows the first row is not drawn.
    EXPECT_EQ(harness.DumpTree().find("180x30 alpha 1"), std::string::npos);

    scene.first->SetAlpha(1, 300, ClsAnimatedValue::easeLinear, 0);
    // A fade in starting from alpha 0 is drawn from its first frame.
    EXPECT_NE(harness.DumpTree().find("view 10,10 180x30 alpha 0\n"), std::string::npos);
    harness.Advance(300);
    scene.first->SetAlpha(0, 300, ClsAnimatedValue::easeLinear, 0);
    harness.Advance(150);
    // Halfway through a 300 ms linear fade out, 150 ms in, alpha is 0.5; once it ends the view
    // leaves the list.
    EXPECT_NE(harness.DumpTree().find("view 10,10 180x30 alpha 0.5\n"), std::string::npos);
    harness.Advance(150);
    EXPECT_EQ(harness.DumpTree().find("view 10,10"), std::string::npos);
}

TEST(ViewDrawsTest, TheShadeFadesWithTheModalStack)
{
    ViewHarness harness(300, 200);
    PanelScene scene(harness);
    auto first = MakeProbe("first dialog", nullptr, 0, 0, 100, 60);
    auto second = MakeProbe("second dialog", nullptr, 0, 0, 60, 40);
    harness.root->PresentModal(first);
    harness.Advance(400);
    harness.root->PresentModal(second);
    harness.Advance(400);
    const auto shade = [&]
    {
        harness.root->shade.Update();
        return harness.root->shade.value;
    };
    // Two stacked dialogs give the same shade of 128 as one would.
    EXPECT_EQ(shade(), 128);
    harness.root->DismissModal();
    harness.Advance(400);
    EXPECT_EQ(shade(), 128) << "a dialog is still up";
    harness.root->DismissModal();
    harness.Advance(200);
    // Once the last dialog goes, the shade is partway down at 200 ms and reaches 0 by 400 ms.
    EXPECT_GT(shade(), 0);
    EXPECT_LT(shade(), 128);
    harness.Advance(200);
    EXPECT_EQ(shade(), 0);
}

TEST(ViewDrawsTest, DestroyingTheOnlyModalViewFadesTheShade)
{
    ViewHarness harness(300, 200);
    {
        ProbeView dialog("dialog", nullptr);
        dialog.SetSize(100, 60, 0, 0, 0);
        // The dialog lives on the stack and is lent unowned. Its destruction at the block's end
        // must take it off the modal stack.
        harness.root->PresentModal(ClsPointer<ClsView>::FromUnowned(&dialog));
        harness.Advance(400);
    }
    EXPECT_EQ(harness.root->modalChildren.count, 0u);
    harness.Advance(400);
    harness.root->shade.Update();
    EXPECT_EQ(harness.root->shade.value, 0);
}

TEST(ViewDrawsTest, APanelUnderADialogLooksAsDrawn)
{
    for (const int32_t scale : {1, 2})
    {
        SCOPED_TRACE(scale);
        // Views must report the harness scale, and each scale has its own golden image.
        ViewHarness harness(300, 200, scale);
        PanelScene scene(harness);
        EXPECT_EQ(scene.first->GetScale(), scale);
        auto dialog = MakeProbe("dialog", nullptr, 0, 0, 120, 60);
        dialog->red = 230;
        dialog->green = 230;
        dialog->blue = 230;
        harness.root->PresentModal(dialog);
        harness.Advance(400);
        EXPECT_TRUE(MatchesGolden(harness.Render(), scale == 1 ? "toolkit/panel-under-dialog"
                                                               : "toolkit/panel-under-dialog-x2"));
    }
}
} // namespace
