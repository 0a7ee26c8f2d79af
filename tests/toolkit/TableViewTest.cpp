/*
 * Tests ClsTableView through Recording, which logs row handler calls. It covers section building,
 * layout under the title bar, narrowing rows when a scroll track appears, rows added without being
 * shown, clamping the scroll offset when content shrinks, scrolling rows into view with press
 * routing, and a golden rendering. TableFixture sizes and initialises a titled table that fills
 * the window. Each build runs between BeginUpdateAndClear and EndUpdate, with Relayout just before
 * EndUpdate.
 */
#include "toolkit/TableView.h"
#include "TableTestSupport.h"
#include "support/DrawingHarness.h"
#include "support/ViewHarness.h"
#include "toolkit/TableButtonRowView.h"
#include "toolkit/TableTextRowView.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
constexpr int32_t tableWidth = 400;
constexpr int32_t tableHeight = 300;
// The scroll area's height while the title bar is shown. The layout test's scroll y of 40 puts the
// title bar at 40, so this is 260.
constexpr int32_t visibleHeight = tableHeight - ClsTitledTableView::titleBarHeight;

using Table = Recording<ClsTableView>;

ClsPointer<ClsTableTextRowView> TextRow(const std::string& text)
{
    auto row = ClsPointer<ClsTableTextRowView>::FromObject(new ClsTableTextRowView());
    row->SetText(Text(text.c_str()));
    return row;
}

ClsPointer<ClsTableHeaderFooterView> Header(const char* text)
{
    auto header = ClsPointer<ClsTableHeaderFooterView>::FromObject(new ClsTableHeaderFooterView(true, false));
    header->SetText(Text(text));
    return header;
}

// A titled table filling the window.
class TableFixture
{
public:
    // The table is added to the root and sized before Init and SetTitle are called.
    TableFixture()
    {
        harness.root->AddChild(table);
        table->SetSize(tableWidth, tableHeight, 0, 0, 0);
        table->Init();
        table->SetTitle(Text("Settings"));
    }

    // One section per entry, each with that many rows named "s.r", each
    // section under a header.
    void Build(const std::vector<int32_t>& rowsPerSection)
    {
        // Clearing leaves one section open, so NewSection is called only between sections, and
        // each section gets its own header.
        table->BeginUpdateAndClear();
        for (size_t s = 0; s < rowsPerSection.size(); ++s)
        {
            if (s > 0) table->NewSection();
            table->SetSectionHeader(Header(("Section " + std::to_string(s)).c_str()));
            for (int32_t r = 0; r < rowsPerSection[s]; ++r)
                table->AddRow(TextRow(std::to_string(s) + "." + std::to_string(r)));
        }
        table->Relayout();
        table->EndUpdate();
    }

    // Returns the row at the given indices, and records a test failure when GetRow reports none.
    ClsTableRowView& Row(int64_t section, int64_t index)
    {
        ClsPointer<ClsTableRowView> row;
        EXPECT_TRUE(table->GetRow(section, index, row));
        return *row;
    }

    // Advances two seconds so scroll animations finish, then builds the harness.
    void Settle()
    {
        harness.Advance(2000);
        harness.Build();
    }

    UiFonts fonts;
    ViewHarness harness{tableWidth, tableHeight};
    ClsPointer<Table> table = ClsPointer<Table>::FromObject(new Table());
};

// With sections of 3 and 1 rows, every row but the last of each section has a separator. Sections
// past the end, or negative, count 0 rows. A failed GetRow leaves the passed pointer unchanged.
TEST(TableViewTest, TheBuilderNumbersTheRowsAndSeparatesAllButTheLastOfEachSection)
{
    TableFixture fixture;
    fixture.Build({3, 1});
    ASSERT_EQ(fixture.table->SectionCount(), 2u);
    EXPECT_EQ(fixture.table->GetRowCount(0), 3u);
    EXPECT_EQ(fixture.table->GetRowCount(1), 1u);
    EXPECT_EQ(fixture.table->GetRowCount(2), 0u);
    EXPECT_EQ(fixture.table->GetRowCount(-1), 0u);
    for (auto [section, index, separated] :
         {std::tuple{0, 0, true}, {0, 1, true}, {0, 2, false}, {1, 0, false}})
    {
        ClsTableRowView& row = fixture.Row(section, index);
        EXPECT_EQ(row.section, section);
        EXPECT_EQ(row.row, index);
        EXPECT_EQ(row.separator, separated) << section << "." << index;
    }
    ClsPointer<ClsTableRowView> kept = TextRow("kept");
    const ClsTableRowView* before = kept.Object();
    EXPECT_FALSE(fixture.table->GetRow(0, 3, kept));
    EXPECT_FALSE(fixture.table->GetRow(2, 0, kept));
    EXPECT_EQ(kept.Object(), before);
}

// Worked through: the empty header is 30 high, so row "a" sits at y 30. The empty text row (40
// high) sits at 80, and the footer at 120. The 30-high footer brings the content to 150. The title
// bar adds 40 to ContentBottom, which is 190, until it is hidden.
TEST(TableViewTest, SectionsStackHeaderRowsAndFooterUnderTheTitleBar)
{
    TableFixture fixture;
    fixture.table->BeginUpdateAndClear();
    auto header = Header("");
    fixture.table->SetSectionHeader(header);
    fixture.table->AddRow(TextRow("a"));
    fixture.table->AddRow(TextRow(""));
    auto footer =
        ClsPointer<ClsTableHeaderFooterView>::FromObject(new ClsTableHeaderFooterView(false, false));
    fixture.table->SetSectionFooter(footer);
    fixture.table->Relayout();
    fixture.table->EndUpdate();
    EXPECT_EQ(fixture.Row(0, 0).y.Target(), 30);
    EXPECT_EQ(fixture.Row(0, 1).y.Target(), 80);
    EXPECT_EQ(footer->y.Target(), 120);
    EXPECT_EQ(fixture.table->Scroll().contentHeight, 150);
    EXPECT_EQ(fixture.table->ContentBottom(), 190);
    EXPECT_EQ(fixture.table->Scroll().y.Target(), 40);
    fixture.table->HideTitleBar();
    fixture.table->Relayout();
    EXPECT_EQ(fixture.table->Scroll().y.Target(), 0);
    EXPECT_EQ(fixture.table->Scroll().FinalHeight(), tableHeight);
    EXPECT_EQ(fixture.table->ContentBottom(), 150);
}

// A single row fits, so it is laid out at the full 400. Seven rows overflow the 260-pixel view, so
// every row narrows by the track width and rewraps with 14 pixels each side. The content becomes
// the taller wrapped row plus six 50-pixel rows.
TEST(TableViewTest, ContentTallerThanTheViewNarrowsTheRowsByTheTrackAndWrapsThemAgain)
{
    TableFixture fixture;
    const std::string words = "Sing the verse once more before the bridge, then the chorus twice and the end";
    fixture.table->BeginUpdateAndClear();
    auto wrapped = TextRow(words);
    fixture.table->AddRow(wrapped);
    fixture.table->Relayout();
    fixture.table->EndUpdate();
    EXPECT_EQ(wrapped->FinalWidth(), tableWidth);
    const int32_t wideHeight = wrapped->FinalHeight();

    fixture.table->BeginUpdateAndClear();
    wrapped = TextRow(words);
    fixture.table->AddRow(wrapped);
    for (int32_t r = 0; r < 6; ++r)
        fixture.table->AddRow(TextRow("row"));
    fixture.table->Relayout();
    fixture.table->EndUpdate();
    const int32_t rowWidth = tableWidth - ClsScrollView::trackWidth;
    EXPECT_EQ(wrapped->FinalWidth(), rowWidth);
    EXPECT_EQ(fixture.Row(0, 6).FinalWidth(), rowWidth);
    EXPECT_EQ(wrapped->FinalHeight(),
              wrapped->MainFont().GetWrappedHeight(Text(words.c_str()), rowWidth - 2 * 14) + 28);
    EXPECT_GT(wrapped->FinalHeight(), wideHeight);
    EXPECT_EQ(fixture.table->Scroll().contentHeight, wrapped->FinalHeight() + 6 * 50);
    EXPECT_TRUE(fixture.table->Scroll().IsThumbShown());
}

// A row added with false counts toward GetRowCount, but it has no parent and takes no space. The
// third row therefore sits at 50 and the content is 100 high. Showing it moves the third row to
// 100 and the content to 150; hiding it again restores 100.
TEST(TableViewTest, RowsAddedInvisibleTakeNoSpaceUntilAttached)
{
    TableFixture fixture;
    fixture.table->BeginUpdateAndClear();
    fixture.table->AddRow(TextRow("shown"));
    auto hidden = TextRow("hidden");
    fixture.table->AddRow(hidden, false);
    fixture.table->AddRow(TextRow("last"));
    fixture.table->Relayout();
    fixture.table->EndUpdate();
    EXPECT_EQ(fixture.table->GetRowCount(0), 3u);
    EXPECT_TRUE(hidden->Parent().IsEmpty());
    EXPECT_EQ(fixture.Row(0, 2).y.Target(), 50);
    EXPECT_EQ(fixture.table->Scroll().contentHeight, 100);
    fixture.table->SetRowVisible(hidden, true);
    fixture.table->Relayout();
    EXPECT_EQ(hidden->y.Target(), 50);
    EXPECT_EQ(fixture.Row(0, 2).y.Target(), 100);
    EXPECT_EQ(fixture.table->Scroll().contentHeight, 150);
    fixture.table->SetRowVisible(hidden, false);
    fixture.table->Relayout();
    EXPECT_EQ(fixture.table->Scroll().contentHeight, 100);
}

// An oversized offset clamps to the content height less 260. A rebuild with eight rows clamps at
// once. After settling, the content's y is the negative offset. One row (30 header plus 50) fits
// the view, so the offset returns to 0.
TEST(TableViewTest, ShrinkingTheContentBringsTheOffsetBackToTheLastPosition)
{
    TableFixture fixture;
    fixture.Build({20});
    fixture.table->Scroll().SetScrollOffset(100000);
    fixture.Settle();
    const int32_t fullHeight = fixture.table->Scroll().contentHeight;
    EXPECT_EQ(fixture.table->Scroll().ScrollOffset(), fullHeight - visibleHeight);
    fixture.Build({8});
    const int32_t shortHeight = fixture.table->Scroll().contentHeight;
    EXPECT_LT(shortHeight, fullHeight);
    EXPECT_EQ(fixture.table->Scroll().ScrollOffset(), shortHeight - visibleHeight);
    fixture.Settle();
    EXPECT_EQ(fixture.table->Scroll().Content().y.value, visibleHeight - shortHeight);
    fixture.Build({1});
    EXPECT_EQ(fixture.table->Scroll().ScrollOffset(), 0);
}

// The button is row 10 of twenty 50-pixel rows with no header, spanning 500 to 550. Scrolling it
// into view leaves 30 pixels below it: 550 - 260 + 30 = 320.
TEST(TableViewTest, PressesReachTheRowUnderThePointerAfterScrolling)
{
    TableFixture fixture;
    auto button = ClsPointer<ClsTableButtonRowView>::FromObject(new ClsTableButtonRowView());
    fixture.table->BeginUpdateAndClear();
    for (int32_t r = 0; r < 20; ++r)
        if (r == 10)
            fixture.table->AddRow(button);
        else
            fixture.table->AddRow(TextRow("row"));
    fixture.table->Relayout();
    fixture.table->EndUpdate();
    ASSERT_TRUE(fixture.table->ScrollRowIntoView(button.Object()));
    fixture.Settle();
    // The button row's bottom at 550 stands 30 pixels above the view's end.
    EXPECT_EQ(fixture.table->Scroll().ScrollOffset(), 550 - visibleHeight + 30);
    // Window y 260, less the 40-pixel title bar, plus the 320 offset, gives content y 540, inside
    // the button row. With pressAnswer false, a selection follows the press.
    fixture.harness.Click(100, tableHeight - 40);
    EXPECT_EQ(fixture.table->log, (std::vector<std::string>{"pressed 0,10,0", "selected 0,10,0"}));
    // Scrolling up to row 1 (top 50) leaves 30 pixels above it, giving an offset of 20.
    // ScrollRowNearTop leaves 60 above row 4 (top 200), giving 140. A row that is not in the table
    // is refused.
    ASSERT_TRUE(fixture.table->ScrollRowIntoView(&fixture.Row(0, 1)));
    EXPECT_EQ(fixture.table->Scroll().ScrollOffset(), 50 - 30);
    ASSERT_TRUE(fixture.table->ScrollRowNearTop(&fixture.Row(0, 4)));
    EXPECT_EQ(fixture.table->Scroll().ScrollOffset(), 200 - 60);
    auto stranger = TextRow("elsewhere");
    EXPECT_FALSE(fixture.table->ScrollRowIntoView(stranger.Object()));
}

// Two headed sections are built and settled before the window is compared with the stored golden
// image.
TEST(TableViewTest, ATableDrawsItsTitleSectionsAndTheBackgroundBelow)
{
    TableFixture fixture;
    fixture.table->BeginUpdateAndClear();
    fixture.table->SetSectionHeader(Header("Audio"));
    auto text = TextRow("Master volume");
    text->SetDetailText(Text("Applies to every track"));
    fixture.table->AddRow(text);
    auto arrow = TextRow("Output device");
    arrow->SetAccessory(ClsTableTextRowView::accessoryForward);
    fixture.table->AddRow(arrow);
    fixture.table->NewSection();
    fixture.table->SetSectionHeader(Header("Account"));
    auto button = ClsPointer<ClsTableButtonRowView>::FromObject(new ClsTableButtonRowView());
    button->SetText(Text("Log Out"));
    fixture.table->AddRow(button);
    fixture.table->Relayout();
    fixture.table->EndUpdate();
    fixture.Settle();
    EXPECT_TRUE(MatchesGolden(fixture.harness.Render(), "toolkit/table-view"));
}
} // namespace
