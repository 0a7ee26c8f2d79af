/*
 * Tests for the grid table, which places tiles row by row into a fixed number of equal-width
 * columns inside a scroll view. GridFixture puts a recording table into a 400 by 300 harness,
 * sizes and initialises it, and builds grids of probe tiles between BeginUpdateAndClear and
 * EndUpdate. The tests check grid rows, tile positions and the scroll content height.
 * SetColumnCount must come before tiles are added, because a table without columns refuses tiles,
 * and the count is refused while tiles are present.
 */
#include "toolkit/Table2DView.h"
#include "TableTestSupport.h"
#include "TestViews.h"
#include "support/DrawingHarness.h"
#include "support/ViewHarness.h"
#include "toolkit/TableGenericRowView.h"

#include <gtest/gtest.h>

namespace
{
constexpr int32_t tableWidth = 400;
constexpr int32_t tableHeight = 300;

class GridFixture
{
public:
    GridFixture()
    {
        harness.root->AddChild(table);
        table->SetSize(tableWidth, tableHeight, 0, 0, 0);
        table->Init();
    }

    // A tile hosting a coloured picture stand-in of the given height.
    ClsPointer<ClsTableGenericRowView> Tile(int32_t pictureHeight, int32_t shade = 120)
    {
        auto tile = ClsPointer<ClsTableGenericRowView>::FromObject(new ClsTableGenericRowView());
        auto picture = MakeProbe("picture", nullptr, 0, 0, 160, pictureHeight);
        picture->green = shade;
        // Each tile wraps a 160-wide probe. Its green shade varies with the index, so the golden
        // image tells the tiles apart.
        tile->SetView(picture);
        return tile;
    }

    // BeginUpdateAndClear, count tiles, EndUpdate.
    void Build(int32_t count, int32_t pictureHeight = 90)
    {
        table->BeginUpdateAndClear();
        for (int32_t index = 0; index < count; ++index)
            EXPECT_TRUE(table->AddTile(Tile(pictureHeight, 40 * index)));
        table->EndUpdate();
        // UpdateContentLayout brings contentHeight up to date, so tests can read it straight after
        // Build.
        table->Scroll().UpdateContentLayout();
    }

    UiFonts fonts;
    ViewHarness harness{tableWidth, tableHeight};
    ClsPointer<Recording<ClsTable2DView>> table =
        ClsPointer<Recording<ClsTable2DView>>::FromObject(new Recording<ClsTable2DView>());
};

TEST(Table2DViewTest, FiveTilesInTwoColumnsMakeThreeRowsAndASixthFillsTheGap)
{
    GridFixture fixture;
    ASSERT_TRUE(fixture.table->SetColumnCount(2));
    fixture.Build(5);
    // Five tiles in two columns need ceil(5 / 2) = 3 rows, which leaves row 2, column 1 empty.
    // With 90-high pictures, each row is 110 high.
    EXPECT_EQ(fixture.table->GridRows(), 3u);
    EXPECT_TRUE(fixture.table->Tile(2, 1).IsEmpty());
    EXPECT_EQ(fixture.table->Scroll().contentHeight, 3 * 110);
    ASSERT_TRUE(fixture.table->AddTile(fixture.Tile(90)));
    EXPECT_EQ(fixture.table->GridRows(), 3u);
    ClsPointer<ClsTableRowView> sixth = fixture.table->Tile(2, 1);
    ASSERT_FALSE(sixth.IsEmpty());
    // The sixth tile fills the gap at x 200 and y 220, one column wide. It adds no row and leaves
    // the content height unchanged.
    EXPECT_EQ(sixth->x.Target(), tableWidth / 2);
    EXPECT_EQ(sixth->y.Target(), 2 * 110);
    EXPECT_EQ(sixth->FinalWidth(), tableWidth / 2);
    EXPECT_EQ(sixth->row, 2);
    EXPECT_EQ(sixth->column, 1);
    EXPECT_EQ(fixture.table->Scroll().contentHeight, 3 * 110);
}

TEST(Table2DViewTest, LowTilesStillTakeFiftyPixels)
{
    GridFixture fixture;
    ASSERT_TRUE(fixture.table->SetColumnCount(3));
    auto low = ClsPointer<ClsTableRowView>::FromObject(new ClsTableRowView());
    low->SetSize(10, 20, 0, 0, 0);
    ASSERT_TRUE(fixture.table->AddTile(low));
    // A tile lower than 50 is raised to 50, and three columns over 400 pixels are 133 wide each.
    EXPECT_EQ(low->FinalHeight(), 50);
    EXPECT_EQ(low->FinalWidth(), tableWidth / 3);
    EXPECT_EQ(fixture.table->Scroll().contentHeight, 50);
}

TEST(Table2DViewTest, APressReportsTheTilesGridRowAndColumn)
{
    GridFixture fixture;
    ASSERT_TRUE(fixture.table->SetColumnCount(2));
    fixture.Build(6, 30);
    // Rows of 50: the tile at grid row 2, column 1 spans 200..400 x 100..150.
    fixture.harness.Click(300, 120);
    EXPECT_EQ(fixture.table->log, std::vector<std::string>{"pressed 2,1,1"});
}

TEST(Table2DViewTest, ClearingKeepsTheColumnCount)
{
    GridFixture fixture;
    ASSERT_TRUE(fixture.table->SetColumnCount(2));
    fixture.Build(3);
    // Changing the column count is refused while the grid holds tiles. The later Build clears the
    // grid and keeps the two columns.
    EXPECT_FALSE(fixture.table->SetColumnCount(4));
    fixture.Build(1);
    EXPECT_EQ(fixture.table->GridRows(), 1u);
    EXPECT_EQ(fixture.table->GridColumns(), 2u);
    ClsPointer<ClsTableRowView> first = fixture.table->Tile(0, 0);
    ASSERT_FALSE(first.IsEmpty());
    EXPECT_EQ(first->x.Target(), 0);
    EXPECT_EQ(first->y.Target(), 0);
    EXPECT_EQ(fixture.table->Scroll().contentHeight, 110);
}

TEST(Table2DViewTest, AGridWithoutColumnsTakesNoTiles)
{
    GridFixture fixture;
    EXPECT_FALSE(fixture.table->AddTile(fixture.Tile(90)));
    EXPECT_FALSE(fixture.table->SetColumnCount(0));
    EXPECT_FALSE(fixture.table->SetColumnCount(-2));
    EXPECT_FALSE(fixture.table->AddTile(fixture.Tile(90)));
    EXPECT_EQ(fixture.table->GridRows(), 0u);
    // Layout of an empty grid without columns still succeeds and leaves the content 0 high.
    EXPECT_TRUE(fixture.table->Layout(tableWidth, tableHeight));
    EXPECT_EQ(fixture.table->Scroll().contentHeight, 0);
}

TEST(Table2DViewTest, LayoutSpreadsTheTilesOverTheWholeWidthUnderTheTitle)
{
    GridFixture fixture;
    ASSERT_TRUE(fixture.table->SetColumnCount(2));
    fixture.table->SetTitle(Text("Backgrounds"));
    fixture.Build(5);
    fixture.table->SetSize(500, tableHeight, 0, 0, 0);
    // The title takes the top 40 pixels, so the scroll view starts at 40 and is 260 high.
    EXPECT_EQ(fixture.table->Scroll().y.Target(), 40);
    EXPECT_EQ(fixture.table->Scroll().FinalHeight(), tableHeight - 40);
    // At 500 wide each of the two columns is 250, and row 2 starts at 2 * 110 = 220.
    EXPECT_EQ(fixture.table->Tile(1, 1)->x.Target(), 250);
    EXPECT_EQ(fixture.table->Tile(1, 1)->FinalWidth(), 250);
    EXPECT_EQ(fixture.table->Tile(2, 0)->y.Target(), 220);
    EXPECT_EQ(fixture.table->Scroll().contentHeight, 330);
    fixture.table->SetSize(tableWidth, tableHeight, 0, 0, 0);
    // The size is put back to 400 and time is advanced 1000 ms, so the golden image shows the
    // settled layout.
    fixture.harness.Advance(1000);
    EXPECT_TRUE(MatchesGolden(fixture.harness.Render(), "toolkit/table-2d"));
}
} // namespace
