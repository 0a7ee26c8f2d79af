/*
 * Tests for the editable table, where a press in a row's handle drags that row to a new place
 * within or across sections, optionally as a copy, and the list auto-scrolls while the row is held
 * near an edge. EditTable answers the table's hooks from fields each test sets: which rows may be
 * dragged, where they may land, which section removes, and whether drags copy. It logs drag starts
 * and drops alongside the base class's press log. EditFixture builds one section per string with
 * one text row per letter, drives drags through the harness at the handle's x, and reads the
 * resulting order back. Tests check the live target and the floating row between press and
 * release, then the order, log and scroll state afterwards.
 */
#include "toolkit/TableEditView.h"
#include "TableTestSupport.h"
#include "TestViews.h"
#include "support/DrawingHarness.h"
#include "support/ViewHarness.h"
#include "toolkit/TableTextRowView.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace
{
constexpr int32_t tableWidth = 400;
constexpr int32_t tableHeight = 300;
constexpr int32_t rowHeight = 50;
// Inside the handle of every row while the list fits.
constexpr int32_t handleX = 380;

// An edit view whose hooks the test sets, logging what the drags report.
class EditTable : public Recording<ClsTableEditView>
{
public:
    bool CanDragRow(int64_t section, int64_t row, bool& copy) override
    {
        // Only rows of section 1 are copied, and only while copies is set.
        copy = copies && section == 1;
        return canDrag(section, row);
    }
    bool MoveDraggedRow(int64_t section, int64_t index, bool& remove) override
    {
        // removeSection defaults to -2, which matches no section, so nothing is removed unless a
        // test sets it.
        remove = section == removeSection;
        return mayLand(section, index);
    }
    ClsPointer<ClsTableRowView> CreateDragRow(int64_t section, int64_t row) override
    {
        // Without createsCopies, the base class decides which row a copy carries.
        if (!createsCopies) return ClsTableEditView::CreateDragRow(section, row);
        auto copy = ClsPointer<ClsTableTextRowView>::FromObject(new ClsTableTextRowView());
        copy->SetText(Text("copy"));
        return copy;
    }
    bool RowDragStarted(int64_t section, int64_t row, bool copy) override
    {
        log.push_back(Indices("started", section, row, copy ? 1 : 0));
        return true;
    }
    bool RowDropped(int64_t section, int64_t row, int64_t column) override
    {
        log.push_back(Indices("dropped", section, row, column));
        return true;
    }

    // By default every row may be dragged and may land anywhere.
    std::function<bool(int64_t, int64_t)> canDrag = [](int64_t, int64_t) { return true; };
    std::function<bool(int64_t, int64_t)> mayLand = [](int64_t, int64_t) { return true; };
    bool copies = false;
    bool createsCopies = false;
    int64_t removeSection = -2;
};

class EditFixture
{
public:
    EditFixture()
    {
        harness.root->AddChild(table);
        table->SetSize(tableWidth, tableHeight, 0, 0, 0);
        table->Init();
    }

    // One section per string, one row per letter.
    void Build(const std::vector<std::string>& sections)
    {
        table->BeginUpdateAndClear();
        for (size_t s = 0; s < sections.size(); ++s)
        {
            if (s > 0) table->NewSection();
            for (char letter : sections[s])
            {
                auto row = ClsPointer<ClsTableTextRowView>::FromObject(new ClsTableTextRowView());
                row->SetText(Text(std::string(1, letter).c_str()));
                table->AddRow(row);
            }
        }
        table->EndUpdate();
        table->Relayout();
    }

    // The rows' texts, section by section.
    std::vector<std::string> Order() const
    {
        std::vector<std::string> order;
        for (uint64_t s = 0; s < table->SectionCount(); ++s)
        {
            std::string letters;
            for (uint64_t r = 0; r < table->GetRowCount(static_cast<int64_t>(s)); ++r)
            {
                ClsPointer<ClsTableRowView> row;
                EXPECT_TRUE(table->GetRow(static_cast<int64_t>(s), static_cast<int64_t>(r), row));
                // Every row built here is a text row, so the cast can read its main text.
                letters += static_cast<ClsTableTextRowView&>(*row).MainText().Text().CStr();
            }
            order.push_back(letters);
        }
        return order;
    }

    // Presses in the handle at fromY, moves to each y in turn and releases.
    void Drag(int32_t fromY, const std::vector<int32_t>& path, bool release = true)
    {
        harness.PointerDown(handleX, fromY);
        for (int32_t y : path)
            harness.PointerMove(handleX, y);
        // With an empty path the release happens at the press point, which makes the gesture a
        // tap.
        if (release) harness.PointerUp(handleX, path.empty() ? fromY : path.back());
    }

    void Settle()
    {
        // 2000 ms of advance lets row slides and gap animations finish before positions are read.
        harness.Advance(2000);
        harness.Build();
    }

    UiFonts fonts;
    ViewHarness harness{tableWidth, tableHeight};
    ClsPointer<EditTable> table = ClsPointer<EditTable>::FromObject(new EditTable());
};

TEST(TableEditViewTest, ARowDroppedBelowOrAboveOthersMovesThere)
{
    struct Case
    {
        int32_t toY;
        std::string order;
        std::string dropped;
    };
    // B starts at 50..100, grabbed 25 below its top; the pointer over D's
    // place means below C, over A's place above A.
    for (const Case& test : {Case{125, "ACBD", "dropped 0,2,0"}, Case{10, "BACD", "dropped 0,0,0"}})
    {
        SCOPED_TRACE(test.toY);
        EditFixture fixture;
        fixture.Build({"ABCD"});
        // The release is held back so the floating row can be checked while it is parented to the
        // table itself, above the scroll content.
        fixture.Drag(75, {test.toY}, false);
        ASSERT_NE(fixture.table->DraggedRow(), nullptr);
        EXPECT_EQ(fixture.table->DraggedRow()->Parent().Object(), fixture.table.Object());
        fixture.harness.PointerUp(handleX, test.toY);
        EXPECT_EQ(fixture.Order(), std::vector<std::string>{test.order});
        // B is reported as starting from row 1 and dropped at its new index.
        EXPECT_EQ(fixture.table->log, (std::vector<std::string>{"started 0,1,0", test.dropped}));
        EXPECT_EQ(fixture.table->DraggedRow(), nullptr);
        // Scrolling, which is off during the drag, is back on after the drop.
        EXPECT_TRUE(fixture.table->Scroll().scrollingEnabled);
        fixture.Settle();
        for (int32_t r = 0; r < 4; ++r)
        {
            ClsPointer<ClsTableRowView> row;
            ASSERT_TRUE(fixture.table->GetRow(0, r, row));
            EXPECT_EQ(row->y.value, r * rowHeight);
            // After settling, the rows stand 50 apart and only the last one lacks a separator.
            EXPECT_EQ(row->separator, r != 3);
        }
    }
}

TEST(TableEditViewTest, TheGapOpensWhereTheRowWouldLand)
{
    EditFixture fixture;
    fixture.Build({"ABCD"});
    // B floats 15 pixels into the gap it opened below C.
    fixture.Drag(75, {140}, false);
    // With the pointer at 140 and the grab 25 below B's top, B's top sits at 115. That is 15
    // pixels into the 100..150 gap below C, so the target is index 2.
    EXPECT_EQ(fixture.table->Target(), (ClsTableEditView::Place{0, 2}));
    fixture.Settle();
    std::vector<int32_t> tops;
    for (int32_t r : {0, 2, 3})
    {
        ClsPointer<ClsTableRowView> row;
        ASSERT_TRUE(fixture.table->GetRow(0, r, row));
        tops.push_back(static_cast<int32_t>(row->y.value));
    }
    // A, C, then the gap for B, then D.
    EXPECT_EQ(tops, (std::vector<int32_t>{0, 50, 150}));
    // The golden image is taken while B is still held.
    EXPECT_TRUE(MatchesGolden(fixture.harness.Render(), "toolkit/table-edit-drag"));
    fixture.harness.PointerUp(handleX, 140);
}

TEST(TableEditViewTest, RowsAreNumberedByTheirPlaceAfterADrop)
{
    EditFixture fixture;
    fixture.Build({"ABCD"});
    fixture.Drag(75, {125});
    for (int32_t r = 0; r < 4; ++r)
    {
        ClsPointer<ClsTableRowView> row;
        ASSERT_TRUE(fixture.table->GetRow(0, r, row));
        // Each row's row field is renumbered from its new place rather than kept from its old one.
        EXPECT_EQ(row->row, r);
    }
    // The drag's entries are cleared, so only the tap's report is checked.
    fixture.table->log.clear();
    fixture.Settle();
    // B now stands third: a tap on it outside the handle names its new place.
    fixture.harness.Click(100, 125);
    EXPECT_EQ(fixture.table->log, std::vector<std::string>{"pressed 0,2,0"});
}

TEST(TableEditViewTest, ATargetTheScreenRefusesSnapsBackToTheSource)
{
    EditFixture fixture;
    fixture.Build({"ABCD"});
    // Landing at index 2 is refused, so the target stays at B's own place, {0, 1}.
    fixture.table->mayLand = [](int64_t, int64_t index) { return index != 2; };
    fixture.Drag(75, {125}, false);
    EXPECT_EQ(fixture.table->Target(), (ClsTableEditView::Place{0, 1}));
    fixture.harness.PointerUp(handleX, 125);
    EXPECT_EQ(fixture.Order(), std::vector<std::string>{"ABCD"});
    // A refused drop is still reported, at the source place.
    EXPECT_EQ(fixture.table->log, (std::vector<std::string>{"started 0,1,0", "dropped 0,1,0"}));
}

TEST(TableEditViewTest, ATapInTheHandleDropsInPlaceAndStillClicksTheRow)
{
    EditFixture fixture;
    fixture.Build({"ABCD"});
    // y 125 lies within C, row 2. The tap starts and drops a drag at the same place and then still
    // reports a press.
    fixture.harness.Click(handleX, 125);
    EXPECT_EQ(fixture.Order(), std::vector<std::string>{"ABCD"});
    EXPECT_EQ(fixture.table->log,
              (std::vector<std::string>{"started 0,2,0", "dropped 0,2,0", "pressed 0,2,0"}));
}

TEST(TableEditViewTest, RemovingARowScrollsBackByItsHeight)
{
    EditFixture fixture;
    fixture.Build({"ABCDEFGHIJKL", "XY"});
    const int32_t fullHeight = fixture.table->Scroll().contentHeight;
    // Fourteen rows across two sections make 700 pixels of content.
    EXPECT_EQ(fullHeight, 14 * rowHeight);
    fixture.table->Scroll().SetScrollOffset(fullHeight);
    fixture.Settle();
    const int32_t offset = fixture.table->Scroll().ScrollOffset();
    // Scrolling past the end clamps the offset to 700 - 300 = 400.
    EXPECT_EQ(offset, fullHeight - tableHeight);
    fixture.table->removeSection = 1;
    // Row L (content 550..600) dragged onto X's place: section 1 removes it.
    const int32_t handle = tableWidth - ClsScrollView::trackWidth - 10;
    fixture.harness.PointerDown(handle, 575 - offset);
    fixture.harness.PointerMove(handle, 620 - offset);
    // Over a section that removes, the target is the empty place.
    EXPECT_EQ(fixture.table->Target(), ClsTableEditView::Place());
    fixture.harness.PointerUp(handle, 620 - offset);
    EXPECT_EQ(fixture.Order(), (std::vector<std::string>{"ABCDEFGHIJK", "XY"}));
    // Removing the 50-pixel row lowers both the content height and the scroll offset by 50, here
    // from 400 to 350.
    EXPECT_EQ(fixture.table->Scroll().ScrollOffset(), offset - rowHeight);
    EXPECT_EQ(fixture.table->Scroll().contentHeight, fullHeight - rowHeight);
    // The removal is reported as a drop at -1,-1.
    EXPECT_EQ(fixture.table->log.back(), "dropped -1,-1,0");
}

TEST(TableEditViewTest, ACopyLeavesTheSourceListAlone)
{
    EditFixture fixture;
    fixture.Build({"ABC", "XY"});
    fixture.table->copies = true;
    fixture.table->createsCopies = true;
    // Y (content 200..250) copied onto B's place in the first section.
    fixture.Drag(225, {75});
    // The copy lands at B's place and pushes B down, while X and Y stay where they were.
    EXPECT_EQ(fixture.Order(), (std::vector<std::string>{"AcopyBC", "XY"}));
    // A copied drag reports its source as -1,-1 with the copy flag set.
    EXPECT_EQ(fixture.table->log, (std::vector<std::string>{"started -1,-1,1", "dropped 0,1,0"}));
    ClsPointer<ClsTableRowView> copy;
    ASSERT_TRUE(fixture.table->GetRow(0, 1, copy));
    // The copy ends up in the scroll content at section 0, row 1, like any other row.
    EXPECT_EQ(copy->Parent().Object(), &fixture.table->Scroll().Content());
    EXPECT_EQ(copy->section, 0);
    EXPECT_EQ(copy->row, 1);
}

TEST(TableEditViewTest, ACopyWithoutARowToCarryStartsNoDragAndDropsNothing)
{
    EditFixture fixture;
    fixture.Build({"ABC", "XY"});
    fixture.table->copies = true;
    fixture.Drag(225, {75}, false);
    // Without createsCopies no row is carried, so no drag starts, yet scrolling stays off until
    // the release.
    EXPECT_EQ(fixture.table->DraggedRow(), nullptr);
    EXPECT_FALSE(fixture.table->Scroll().scrollingEnabled);
    fixture.harness.PointerUp(handleX, 75);
    EXPECT_TRUE(fixture.table->Scroll().scrollingEnabled);
    EXPECT_EQ(fixture.Order(), (std::vector<std::string>{"ABC", "XY"}));
    // With nothing dragged, the press was a plain one on Y.
    EXPECT_EQ(fixture.table->log, std::vector<std::string>{"pressed 1,1,0"});
}

TEST(TableEditViewTest, APressInTheHandleOfAFixedRowKeepsTheListStillUntilRelease)
{
    EditFixture fixture;
    fixture.Build({"ABCDEFGHIJKL"});
    fixture.table->canDrag = [](int64_t, int64_t) { return false; };
    const int32_t handle = tableWidth - ClsScrollView::trackWidth - 10;
    // y 200 lies in row E (200..250), and canDrag refuses every row.
    fixture.harness.PointerDown(handle, 200);
    fixture.harness.PointerMove(handle, 100);
    // A refused press in the handle still keeps the list from scrolling while the pointer moves.
    EXPECT_EQ(fixture.table->Scroll().ScrollOffset(), 0);
    EXPECT_FALSE(fixture.table->Scroll().scrollingEnabled);
    EXPECT_EQ(fixture.table->DraggedRow(), nullptr);
    fixture.harness.PointerUp(handle, 100);
    EXPECT_TRUE(fixture.table->Scroll().scrollingEnabled);
    // Outside the handle the same gesture scrolls the list.
    fixture.harness.PointerDown(100, 200);
    fixture.harness.PointerMove(100, 100);
    // Outside the handle, the same 100-pixel upward move scrolls the list by 100.
    EXPECT_EQ(fixture.table->Scroll().ScrollOffset(), 100);
    fixture.harness.PointerUp(100, 100);
    // Only the first press, on E, was a plain one.
    EXPECT_EQ(fixture.table->log, std::vector<std::string>{"pressed 0,4,0"});
}

TEST(TableEditViewTest, HoldingTheRowAtAnEdgeScrollsUntilItLeavesTheZone)
{
    EditFixture fixture;
    fixture.Build({"ABCDEFGHIJKL"});
    const int32_t handle = tableWidth - ClsScrollView::trackWidth - 10;
    ClsScrollView& scroll = fixture.table->Scroll();
    // The timer's own ticks may come while the loop runs; the ticks the test
    // delivers are measured from the offset just before them.
    const auto tick = [&]
    {
        const int32_t before = scroll.ScrollOffset();
        // The lambda returns how far one OnMessage(0, 0) call scrolls the list.
        fixture.table->OnMessage(0, 0);
        return scroll.ScrollOffset() - before;
    };
    fixture.harness.PointerDown(handle, 125);
    fixture.harness.PointerMove(handle, 200);
    EXPECT_FALSE(fixture.table->IsAutoScrolling());
    EXPECT_FALSE(fixture.table->IsAutoScrollTimerRunning());
    // The auto-scroll zone is the 40 pixels next to either edge, so 261 (300 - 39) is inside it
    // and 260 is outside.
    fixture.harness.PointerMove(handle, tableHeight - 39);
    EXPECT_TRUE(fixture.table->IsAutoScrolling());
    EXPECT_TRUE(fixture.table->IsAutoScrollTimerRunning());
    // Offset 0 leaves room to scroll down, so each tick moves the full 100.
    scroll.SetScrollOffset(0);
    EXPECT_EQ(tick(), 100);
    EXPECT_EQ(tick(), 100);
    fixture.harness.PointerMove(handle, tableHeight - 40);
    EXPECT_FALSE(fixture.table->IsAutoScrolling());
    EXPECT_FALSE(fixture.table->IsAutoScrollTimerRunning());
    EXPECT_EQ(tick(), 0);
    fixture.harness.PointerMove(handle, 39);
    EXPECT_TRUE(fixture.table->IsAutoScrolling());
    scroll.SetScrollOffset(300);
    // Near the top edge the ticks scroll upwards, here from 300 by 100.
    EXPECT_EQ(tick(), -100);
    fixture.harness.PointerUp(handle, 39);
    // The release stops auto-scroll and its timer, so a later tick moves nothing.
    EXPECT_FALSE(fixture.table->IsAutoScrolling());
    EXPECT_FALSE(fixture.table->IsAutoScrollTimerRunning());
    EXPECT_EQ(tick(), 0);
}

TEST(TableEditViewTest, ADragCutShortByADialogPutsTheRowBackAndEndsCleanly)
{
    EditFixture fixture;
    fixture.Build({"ABCDEFGHIJKL"});
    const int32_t handle = tableWidth - ClsScrollView::trackWidth - 10;
    fixture.harness.PointerDown(handle, 75);
    fixture.harness.PointerMove(handle, tableHeight - 20);
    ASSERT_TRUE(fixture.table->IsAutoScrolling());
    ASSERT_NE(fixture.table->DraggedRow(), nullptr);
    // Presenting a modal view cancels the drag while the pointer is still down.
    fixture.harness.root->PresentModal(MakeProbe("dialog", nullptr, 0, 0, 200, 100));
    EXPECT_EQ(fixture.table->DraggedRow(), nullptr);
    EXPECT_FALSE(fixture.table->IsAutoScrolling());
    EXPECT_FALSE(fixture.table->IsAutoScrollTimerRunning());
    EXPECT_TRUE(fixture.table->Scroll().scrollingEnabled);
    EXPECT_EQ(fixture.Order(), std::vector<std::string>{"ABCDEFGHIJKL"});
    // The cancelled drag is reported as a drop at B's own place, and B goes back into the scroll
    // content.
    EXPECT_EQ(fixture.table->log.back(), "dropped 0,1,0");
    ClsPointer<ClsTableRowView> row;
    ASSERT_TRUE(fixture.table->GetRow(0, 1, row));
    EXPECT_EQ(row->Parent().Object(), &fixture.table->Scroll().Content());
    fixture.Settle();
    // After settling, B is back in its 50-pixel slot.
    EXPECT_EQ(row->y.value, rowHeight);
    fixture.harness.PointerUp(handle, tableHeight - 20);
    // The release that follows the dialog changes nothing.
    EXPECT_EQ(fixture.Order(), std::vector<std::string>{"ABCDEFGHIJKL"});
}

TEST(TableEditViewTest, PressesOnHeadersFootersOrOutsideTheHandleStartNoDrag)
{
    EditFixture fixture;
    fixture.table->BeginUpdateAndClear();
    auto header = ClsPointer<ClsTableHeaderFooterView>::FromObject(new ClsTableHeaderFooterView(true, false));
    fixture.table->SetSectionHeader(header);
    auto row = ClsPointer<ClsTableTextRowView>::FromObject(new ClsTableTextRowView());
    fixture.table->AddRow(row);
    fixture.table->SetSectionFooter(
        ClsPointer<ClsTableHeaderFooterView>::FromObject(new ClsTableHeaderFooterView(false, false)));
    fixture.table->EndUpdate();
    // None of these four presses starts a drag; three are in the handle column at different
    // heights and one is left of it.
    for (auto [x, y] : {std::pair{handleX, 10}, {handleX, 95}, {300, 50}, {handleX, 250}})
    {
        fixture.harness.PointerDown(x, y);
        EXPECT_EQ(fixture.table->DraggedRow(), nullptr) << x << "," << y;
        fixture.harness.PointerUp(x, y);
    }
    // Of the four presses, only one is reported as a plain press on the row.
    EXPECT_EQ(fixture.table->log, std::vector<std::string>{"pressed 0,0,0"});
}

TEST(TableEditViewTest, ACopyFloatsOverSectionsUnderTheTitle)
{
    EditFixture fixture;
    fixture.table->SetTitle(Text("Arrangement"));
    fixture.table->copies = true;
    fixture.table->createsCopies = true;
    fixture.table->BeginUpdateAndClear();
    for (const char* name : {"Included", "Available"})
    {
        if (fixture.table->SectionCount() != 0) fixture.table->NewSection();
        auto header =
            ClsPointer<ClsTableHeaderFooterView>::FromObject(new ClsTableHeaderFooterView(true, false));
        header->SetText(Text(name));
        fixture.table->SetSectionHeader(header);
        for (const char* part : {"Verse", "Chorus"})
        {
            auto row = ClsPointer<ClsTableTextRowView>::FromObject(new ClsTableTextRowView());
            row->SetText(Text(part));
            row->SetAccessory(ClsTableTextRowView::accessoryLarge);
            fixture.table->AddRow(row);
        }
    }
    fixture.table->EndUpdate();
    fixture.table->Relayout();
    // Each section has a header and two rows, so half the content minus two rows gives one
    // header's height.
    const int32_t headerHeight = fixture.table->Scroll().contentHeight / 2 - 2 * rowHeight;
    // The available "Verse" copied between the included two.
    const int32_t verseY = 40 + 2 * headerHeight + 2 * rowHeight + 25;
    // The press lands 25 pixels into the available Verse, below the 40-pixel title, both headers
    // and the two included rows. The move goes 60 below the first header, 10 pixels into the
    // included Chorus, so the target is {0, 1}.
    fixture.Drag(verseY, {40 + headerHeight + 60}, false);
    EXPECT_EQ(fixture.table->Target(), (ClsTableEditView::Place{0, 1}));
    fixture.Settle();
    EXPECT_TRUE(MatchesGolden(fixture.harness.Render(), "toolkit/table-edit-copy"));
    fixture.harness.PointerUp(handleX, 40 + headerHeight + 60);
    // The copy goes between the two included rows, and the available section keeps both of its
    // rows.
    EXPECT_EQ(fixture.Order(), (std::vector<std::string>{"VersecopyChorus", "VerseChorus"}));
}

TEST(TableEditViewTest, ACopyThatLandsNowhereLeavesTheListWhereItWas)
{
    EditFixture fixture;
    fixture.Build({"ABCDEFGHIJ", "XY"});
    fixture.table->copies = true;
    fixture.table->createsCopies = true;
    fixture.table->mayLand = [](int64_t, int64_t) { return false; };
    // With twelve rows the content is 600 high, so scrolling past the end clamps the offset to
    // 300.
    fixture.table->Scroll().SetScrollOffset(1000);
    fixture.Settle();
    const int32_t offset = fixture.table->Scroll().ScrollOffset();
    const int32_t height = fixture.table->Scroll().contentHeight;
    const int32_t handle = tableWidth - ClsScrollView::trackWidth - 10;
    // Y, the last row, copied up and let go over a place the screen refuses.
    fixture.harness.PointerDown(handle, tableHeight - 25);
    fixture.harness.PointerMove(handle, 150);
    fixture.harness.PointerUp(handle, 150);
    EXPECT_EQ(fixture.Order(), (std::vector<std::string>{"ABCDEFGHIJ", "XY"}));
    EXPECT_EQ(fixture.table->Scroll().ScrollOffset(), offset);
    EXPECT_EQ(fixture.table->Scroll().contentHeight, height);
    // Nothing changes: the offset and content height stay the same, and the refused copy is
    // reported as a start and then a drop at -1,-1.
    EXPECT_EQ(fixture.table->log, (std::vector<std::string>{"started -1,-1,1", "dropped -1,-1,0"}));
}

TEST(TableEditViewTest, ARowHeldOverTheTitleBarWouldLandFirst)
{
    EditFixture fixture;
    fixture.table->SetTitle(Text("Playlist"));
    fixture.Build({"ABCD"});
    // The title takes 40 pixels, so y 165 is 25 pixels into C. The pointer then moves over the
    // title bar itself.
    fixture.Drag(40 + 125, {20}, false);
    // Held above the first row, the target is the first place.
    EXPECT_EQ(fixture.table->Target(), (ClsTableEditView::Place{0, 0}));
    fixture.harness.PointerUp(handleX, 20);
    // C moves to the front.
    EXPECT_EQ(fixture.Order(), std::vector<std::string>{"CABD"});
}
} // namespace
