/*
 * Tests for table rows that hold a slider or a segmented toggle beside a label. They cover where
 * the control sits for given label and control widths, which changes the table hears of, how the
 * rows behave outside a table, and what happens when the table drops them from inside its own
 * change report. A golden image also covers a progress row. The fixture places a recording table
 * without a title bar in a 400 by 300 harness, so row 0 covers y 0..50 and row 1 covers y 50..100.
 * Label builds titles of an exact pixel width, so the expected control positions can be worked out
 * by hand.
 */
#include "toolkit/TableControlRowView.h"
#include "toolkit/ProgressRowView.h"
#include "ControlTestSupport.h"
#include "TableTestSupport.h"
#include "support/DrawingHarness.h"
#include "support/ViewHarness.h"
#include "toolkit/TableView.h"
#include "toolkit/Theme.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace
{
// A table without title bar filling the window, its rows in one section
// under no header; it logs the row handlers' calls and, after a change is
// logged, runs onChange.
class ControlTable : public Recording<ClsTableView>
{
public:
    bool OnRowChanged(int64_t section, int64_t row, int64_t column) override
    {
        // The base call runs first, so the change is already logged when onChange runs, even if
        // onChange then empties the table.
        const bool result = Recording<ClsTableView>::OnRowChanged(section, row, column);
        if (onChange) onChange();
        return result;
    }
    std::function<void()> onChange;
};

class TableControlRowTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(harness.root->AddChild(table));
        table->SetSize(400, 300, 0, 0, 0);
        table->Init();
        // With the title bar hidden, the rows start at y 0, which the coordinates in these tests
        // assume.
        table->HideTitleBar();
    }

    void Build(std::initializer_list<ClsPointer<ClsTableRowView>> rows)
    {
        table->BeginUpdateAndClear();
        for (const ClsPointer<ClsTableRowView>& row : rows)
            table->AddRow(row);
        table->Relayout();
        table->EndUpdate();
    }

    ClsString Label(int32_t width)
    {
        ClsFont font;
        // Uses the theme's regular font at the row's labelSize, and the check below confirms the
        // label measures exactly the requested width.
        font.Acquire(ThemeFontPath(Theme().regularFont), ClsTableControlRowView::labelSize);
        const ClsString label = LabelOfWidth(font, width);
        EXPECT_EQ(font.GetTextWidth(label), width);
        return label;
    }

    UiFonts fonts;
    ViewHarness harness{400, 300};
    ClsPointer<ControlTable> table = ClsPointer<ControlTable>::FromObject(new ControlTable());
};

TEST_F(TableControlRowTest, ASliderFillsTheRowRightOfItsLabelOrKeepsItsFixedWidthAtTheRightEnd)
{
    auto row = ClsPointer<ClsTableSliderRowView>::FromObject(new ClsTableSliderRowView());
    Build({row});
    const ClsSliderView& slider = row->Slider();
    const struct
    {
        int32_t labelWidth, controlWidth, left, width;
    } cases[] = {{100, 0, 130, 255}, {0, 0, 30, 355}, {100, 220, 165, 220}};
    for (const auto& test : cases)
    {
        row->SetControlWidth(test.controlWidth);
        row->SetTitle(Label(test.labelWidth));
        EXPECT_EQ(slider.x.value, test.left) << "label " << test.labelWidth << ", control " << test.controlWidth;
        EXPECT_EQ(slider.FinalWidth(), test.width);
        EXPECT_EQ(slider.y.value, 9);
        // The slider is inset 9 pixels top and bottom within the 50-high row.
        EXPECT_EQ(slider.FinalHeight(), 50 - 18);
    }
    EXPECT_EQ(slider.Min(), 0);
    EXPECT_EQ(slider.Max(), 1);
    // The slider runs from 0 to 1 and has no value until one is set.
    EXPECT_FALSE(slider.HasValue());
    row->SetValue(0.5);
    EXPECT_TRUE(slider.HasValue());
}

TEST_F(TableControlRowTest, TheTableHearsOfTheSliderAtThePressEachMoveBeyondThePressZoneAndTheRelease)
{
    auto first = ClsPointer<ClsTableSliderRowView>::FromObject(new ClsTableSliderRowView());
    auto second = ClsPointer<ClsTableSliderRowView>::FromObject(new ClsTableSliderRowView());
    Build({first, second});
    second->SetTitle(Label(100));
    // The second row's slider spans x 130 to 385 and y 59 to 91.
    harness.PointerDown(150, 75);
    // The press alone reports one change. The 4-pixel move to 154 stays inside the press zone and
    // reports nothing.
    EXPECT_EQ(table->log.size(), 1u);
    harness.PointerMove(154, 75);
    EXPECT_EQ(table->log.size(), 1u);
    harness.PointerMove(200, 75);
    harness.PointerMove(250, 80);
    harness.PointerUp(250, 80);
    // The two moves beyond the zone and the release add three more reports, four in all, each
    // naming the second row.
    EXPECT_EQ(table->log, std::vector<std::string>(4, "changed 0,1,0"));
    // The value is counted from 13 pixels inside either end of the slider: (250 - 130 - 13) / (255
    // - 26) = 107 / 229, about 0.467.
    EXPECT_DOUBLE_EQ(second->Slider().Value(), (250.0 - 130 - 13) / (255 - 26));
}

TEST(TableControlRowOutsideATableTest, ASliderRowReportsNothingAndLeavesTheDragToOthers)
{
    UiFonts fonts;
    ViewHarness harness(400, 100);
    auto row = ClsPointer<ClsTableSliderRowView>::FromObject(new ClsTableSliderRowView());
    row->SetWidth(400);
    ASSERT_TRUE(harness.root->AddChild(row));
    harness.PointerDown(200, 25);
    // Outside a table the press neither starts the slider adjusting nor takes the drag target, so
    // the drag stays free for other views.
    EXPECT_FALSE(row->Slider().IsAdjusting());
    EXPECT_TRUE(ViewPointerState().dragTarget.IsEmpty());
    harness.PointerUp(200, 25);
}

TEST_F(TableControlRowTest, AToggleSitsRightOfItsLabelFillsALabellessRowOrKeepsItsFixedWidth)
{
    auto row = ClsPointer<ClsTableToggleRowView>::FromObject(new ClsTableToggleRowView());
    Build({row});
    const ClsToggleView& toggle = row->Toggle();
    const struct
    {
        int32_t labelWidth, toggleWidth, left, width;
    } cases[] = {{100, 0, 130, 255}, {0, 0, 15, 370}, {100, 120, 265, 120}};
    for (const auto& test : cases)
    {
        row->SetToggleWidth(test.toggleWidth);
        row->SetTitle(Label(test.labelWidth));
        EXPECT_EQ(toggle.x.value, test.left) << "label " << test.labelWidth << ", toggle " << test.toggleWidth;
        EXPECT_EQ(toggle.FinalWidth(), test.width);
        // The toggle is inset 8 pixels top and bottom.
        EXPECT_EQ(toggle.y.value, 8);
        EXPECT_EQ(toggle.FinalHeight(), 50 - 16);
    }
}

TEST_F(TableControlRowTest, AClickOnTheToggleReportsTheRowButSettingTheSelectionDoesNot)
{
    auto row = ClsPointer<ClsTableToggleRowView>::FromObject(new ClsTableToggleRowView());
    Build({row});
    row->SetSelected(1);
    row->SetSelected(0);
    EXPECT_EQ(row->Toggle().Selected(), 0);
    // SetSelected changes the toggle without reporting anything to the table.
    EXPECT_TRUE(table->log.empty());
    // The toggle fills x 15 to 385; "Off" is its right part.
    harness.Click(380, 25);
    EXPECT_EQ(row->Toggle().Selected(), 1);
    harness.Click(380, 25);
    // A press on a row's control is the control's, not the row's.
    EXPECT_EQ(table->log, std::vector<std::string>(2, "changed 0,0,0"));
    // Setting segment 2 leaves the toggle with three segments.
    row->SetSegment(2, ClsString::FromText("Auto"), Theme().listGreen);
    EXPECT_EQ(row->Toggle().SegmentCount(), 3u);
}

// A screen that rebuilds its table whenever a row reports a change drops the
// row, and the control inside it, from within the control's own callback.
TEST_F(TableControlRowTest, ATableThatDropsTheRowInsideTheReportLeavesNothingDangling)
{
    // onChange empties the table, so the row and its control are released while the control is
    // still handling the pointer.
    table->onChange = [this] { Build({}); };
    for (const bool slider : {true, false})
    {
        if (slider)
            Build({ClsPointer<ClsTableSliderRowView>::FromObject(new ClsTableSliderRowView())});
        else
            Build({ClsPointer<ClsTableToggleRowView>::FromObject(new ClsTableToggleRowView())});
        // x 380 lies inside both controls: the slider spans 30..385 without a label, and the
        // toggle spans 15..385.
        harness.PointerDown(380, 25);
        harness.PointerMove(300, 25);
        harness.PointerUp(300, 25);
    }
    // Each gesture reports exactly one change before the rebuild, and nothing further arrives from
    // the dropped rows, so the two rounds log two entries.
    EXPECT_EQ(table->log.size(), 2u);
}

TEST_F(TableControlRowTest, SliderToggleAndProgressRows)
{
    auto volume = ClsPointer<ClsTableSliderRowView>::FromObject(new ClsTableSliderRowView());
    volume->SetTitle(ClsString::FromText("Main Volume"));
    volume->SetValue(0.7);
    auto vocals = ClsPointer<ClsTableToggleRowView>::FromObject(new ClsTableToggleRowView());
    vocals->SetTitle(ClsString::FromText("Vocals"));
    auto track = ClsPointer<ClsTableToggleRowView>::FromObject(new ClsTableToggleRowView());
    track->SetTitle(ClsString::FromText("Track"));
    track->SetToggleWidth(220);
    track->SetSegment(0, ClsString::FromText("Main"), Theme().listGreen);
    track->SetSegment(1, ClsString::FromText("Acoustic"), Theme().accent);
    track->SetSelected(1);
    auto capo = ClsPointer<ClsTableSliderRowView>::FromObject(new ClsTableSliderRowView());
    capo->SetTitle(ClsString::FromText("Capo"));
    capo->SetControlWidth(220);
    capo->Slider().SetRange(0, 9);
    capo->SetValue(2);
    auto progress = ClsPointer<ClsProgressRowView>::FromObject(new ClsProgressRowView());
    progress->SetText(ClsString::FromText("Amazing Grace"));
    progress->barColour = Theme().white;
    Build({volume, vocals, track, capo, progress});
    // Progress is set after Build, once the row is in the table. Advancing 1000 ms lets the row
    // settle before rendering.
    progress->SetProgress(0.4, 0, 0.4);
    harness.Advance(1000);
    EXPECT_TRUE(MatchesGolden(harness.Render(), "toolkit/control-rows"));
}
} // namespace
