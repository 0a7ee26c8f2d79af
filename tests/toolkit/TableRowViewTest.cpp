/*
 * Tests each table row kind: its height rules, how a press reaches the enclosing table, hover
 * highlighting, header and footer text, the detail-text font change, edit-row change reports, and
 * a golden rendering. RowFixture stacks rows in the scroll view of a BareTable wrapped in
 * Recording, so every row handler call the table receives is appended to its log as "kind
 * section,row,column". Interaction tests position rows with Add, drive the ViewHarness with
 * clicks, pointer moves or typing, and compare the log or view state afterwards.
 */
#include "toolkit/TableRowView.h"
#include "TableTestSupport.h"
#include "TestViews.h"
#include "support/DrawingHarness.h"
#include "support/ViewHarness.h"
#include "toolkit/TableButtonRowView.h"
#include "toolkit/TableEditRowView.h"
#include "toolkit/TableGenericRowView.h"
#include "toolkit/TableHeaderFooterView.h"
#include "toolkit/TableTextRowView.h"

#include <gtest/gtest.h>

namespace
{
// The shared width of the window, the table and every added row, so expectations can compare
// FinalWidth against it directly.
constexpr int32_t tableWidth = 400;
constexpr int32_t tableHeight = 300;

// Wraps a new row with FromObject so it can go to the APIs that take a ClsPointer.
template <class Row> ClsPointer<Row> Make()
{
    return ClsPointer<Row>::FromObject(new Row());
}

ClsPointer<ClsTableTextRowView> TextRow(const char* text)
{
    auto row = Make<ClsTableTextRowView>();
    row->SetText(Text(text));
    return row;
}

// Rows stacked in a bare table that fills the window.
class RowFixture
{
public:
    // The table joins the root before it is sized, and BareTable::Layout passes that size on to
    // its scroll view, so the scroll area fills the window.
    explicit RowFixture(int32_t height = tableHeight) : harness(tableWidth, height)
    {
        harness.root->AddChild(table);
        table->SetSize(tableWidth, height, 0, 0, 0);
    }

    // Adds the view under the ones added before, at the table's width.
    template <class View> void Add(const ClsPointer<View>& view)
    {
        // Rows are stacked by a running bottom. For example, two 50-high rows land at y 0 and y 50
        // and give a content height of 100, which is why the tests click at y 20 for the first row
        // and y 70 for the second.
        view->SetPosition(0, bottom, 0, 0, 0);
        // The width is set before FinalHeight is read, because a wrapped text row's height depends
        // on its width.
        view->SetWidth(tableWidth);
        table->scroll.AddContentView(view);
        bottom += view->FinalHeight();
        // The scroll content is resized to the new stack and laid out again, so rows added later
        // are reachable by clicks and hover.
        table->scroll.contentWidth = tableWidth;
        table->scroll.contentHeight = bottom;
        table->scroll.UpdateContentLayout();
    }

    UiFonts fonts;
    ViewHarness harness;
    ClsPointer<Recording<BareTable>> table =
        ClsPointer<Recording<BareTable>>::FromObject(new Recording<BareTable>());
    int32_t bottom = 0;
};

// A plain row asked for 20 pixels still ends up 50 high. An empty text row is 40 high. Wrapped
// text takes its wrapped height at the width less 28 (14 each side), plus 28. A hosted view 100
// high gives 120, while one 10 high keeps the 50 minimum.
TEST(TableRowViewTest, RowsAreFiftyHighAtLeastAndAnEmptyTextRowForty)
{
    RowFixture fixture;
    auto plain = Make<ClsTableRowView>();
    plain->SetSize(100, 20, 0, 0, 0);
    plain->SetWidth(tableWidth);
    EXPECT_EQ(plain->FinalHeight(), 50);
    EXPECT_EQ(plain->FinalWidth(), tableWidth);
    auto empty = TextRow("");
    empty->SetWidth(tableWidth);
    EXPECT_EQ(empty->FinalHeight(), 40);
    auto shortText = TextRow("Volume");
    shortText->SetWidth(tableWidth);
    EXPECT_EQ(shortText->FinalHeight(), 50);
    // Three wrapped lines of 18-pixel text, 21.6 pixels each, and the padding.
    auto wrapped = TextRow("one two three four five six seven eight nine ten eleven twelve thirteen");
    wrapped->SetWidth(200);
    EXPECT_GT(wrapped->FinalHeight(), 50);
    EXPECT_EQ(wrapped->FinalHeight(),
              wrapped->MainFont().GetWrappedHeight(wrapped->MainText().Text(), 200 - 28) + 28);
    auto generic = Make<ClsTableGenericRowView>();
    generic->SetView(MakeProbe("hosted", nullptr, 0, 0, 80, 10));
    EXPECT_EQ(generic->FinalHeight(), 50);
    generic->SetView(MakeProbe("tall", nullptr, 0, 0, 80, 100));
    EXPECT_EQ(generic->FinalHeight(), 120);
}

TEST(TableRowViewTest, APressReportsFirstAndASelectableRowThenASelection)
{
    struct Case
    {
        bool selectable;
        bool pressAnswer;
        std::vector<std::string> log;
    };
    // A press is always logged first. A selection follows only for a selectable row, and only when
    // the table's OnRowPressed answers false.
    const Case cases[] = {
        {false, false, {"pressed 0,0,0"}},
        {true, false, {"pressed 0,0,0", "selected 0,0,0"}},
        {true, true, {"pressed 0,0,0"}},
    };
    for (const Case& test : cases)
    {
        // Tags any failure with the case's two flags, since all cases share one test.
        SCOPED_TRACE(testing::Message() << test.selectable << test.pressAnswer);
        // A fresh fixture per case keeps each log from carrying earlier cases' entries.
        RowFixture fixture;
        auto row = TextRow("Row");
        row->selectable = test.selectable;
        fixture.Add(row);
        fixture.table->pressAnswer = test.pressAnswer;
        // The point (100, 20) falls inside the single row, which spans y 0 to 50.
        fixture.harness.Click(100, 20);
        EXPECT_EQ(fixture.table->log, test.log);
    }
}

// The logged indices come from the row's own section, row and column fields. pressAnswer is true,
// so only the press is logged.
TEST(TableRowViewTest, TheRowReportsItsOwnIndices)
{
    RowFixture fixture;
    auto row = Make<ClsTableButtonRowView>();
    row->section = 2;
    row->row = 5;
    row->column = 1;
    fixture.Add(row);
    fixture.table->pressAnswer = true;
    fixture.harness.Click(100, 20);
    EXPECT_EQ(fixture.table->log, std::vector<std::string>{"pressed 2,5,1"});
}

// A row whose scroll view has no table around it finds no table, so clicks are not handled and
// ReportChange returns false.
TEST(TableRowViewTest, ARowOutsideATableIgnoresClicks)
{
    UiFonts fonts;
    ViewHarness harness(tableWidth, tableHeight);
    auto scroll = ClsPointer<ClsScrollView>::FromObject(new ClsScrollView());
    harness.root->AddChild(scroll);
    scroll->SetSize(tableWidth, tableHeight, 0, 0, 0);
    auto row = Make<ClsTableButtonRowView>();
    row->SetWidth(tableWidth);
    scroll->AddContentView(row);
    EXPECT_EQ(row->FindTable(), nullptr);
    EXPECT_FALSE(row->OnClick(10, 10));
    EXPECT_FALSE(harness.Click(10, 10));
    EXPECT_FALSE(row->ReportChange());
}

// The text row spans y 0 to 50 and the button row y 50 to 100. After the pointer passes over both,
// only the button row's hoverAlpha reaches hoverTarget. Moving to y 200, below all content, fades
// it back to 0.
TEST(TableRowViewTest, OnlySelectableRowsLightUpUnderThePointer)
{
    RowFixture fixture;
    auto still = TextRow("Still");
    auto lit = Make<ClsTableButtonRowView>();
    fixture.Add(still);
    fixture.Add(lit);
    fixture.harness.PointerMove(100, 20);
    fixture.harness.PointerMove(100, 70);
    // Time is advanced 200 ms, and each hoverAlpha is updated, before values are read.
    fixture.harness.Advance(200);
    still->hoverAlpha.Update();
    lit->hoverAlpha.Update();
    EXPECT_EQ(still->hoverAlpha.value, 0);
    EXPECT_EQ(lit->hoverAlpha.value, ClsTableRowView::hoverTarget);
    fixture.harness.PointerMove(100, 200);
    fixture.harness.Advance(200);
    lit->hoverAlpha.Update();
    EXPECT_EQ(lit->hoverAlpha.value, 0);
}

// An empty header or footer is 30 high. The header text is upper-cased, including non-ASCII
// letters such as Ä. The header uses 16-pixel text and adds 35 to its wrapped height, the footer
// 14-pixel text plus 30, both wrapping at the width less 37.
TEST(TableRowViewTest, HeadersShowUpperCaseAndFootersAsGiven)
{
    ThemedFonts fonts;
    ClsTableHeaderFooterView header(true, false);
    ClsTableHeaderFooterView footer(false, false);
    header.SetWidth(tableWidth);
    footer.SetWidth(tableWidth);
    EXPECT_EQ(header.FinalHeight(), 30);
    EXPECT_EQ(footer.FinalHeight(), 30);
    header.SetText(Text("Playback Ämter"));
    footer.SetText(Text("Applies to new songs"));
    EXPECT_STREQ(header.Text().CStr(), "PLAYBACK ÄMTER");
    EXPECT_STREQ(footer.Text().CStr(), "Applies to new songs");
    // Widths are set again after the text changes, before the heights are checked.
    header.SetWidth(tableWidth);
    footer.SetWidth(tableWidth);
    EXPECT_EQ(header.TextFont().PixelSize(), 16);
    EXPECT_EQ(footer.TextFont().PixelSize(), 14);
    EXPECT_GT(header.FinalHeight(), 35);
    EXPECT_EQ(header.FinalHeight(), header.TextFont().GetWrappedHeight(header.Text(), tableWidth - 37) + 35);
    EXPECT_EQ(footer.FinalHeight(), footer.TextFont().GetWrappedHeight(footer.Text(), tableWidth - 37) + 30);
}

// Setting a detail text drops the main font from 18 to 17 pixels and narrows the main text.
// Clearing it with an empty ClsString restores both.
TEST(TableRowViewTest, ADetailTextMakesTheMainTextOnePixelSmaller)
{
    ThemedFonts fonts;
    auto row = TextRow("Amazing Grace");
    const int32_t fullWidth = row->MainText().Width();
    EXPECT_EQ(row->MainFont().PixelSize(), 18);
    row->SetDetailText(Text("John Newton"));
    EXPECT_EQ(row->MainFont().PixelSize(), 17);
    EXPECT_LT(row->MainText().Width(), fullWidth);
    row->SetDetailText(ClsString());
    EXPECT_EQ(row->MainFont().PixelSize(), 18);
    EXPECT_EQ(row->MainText().Width(), fullWidth);
    EXPECT_TRUE(row->DetailText().Text().IsEmpty());
}

// With a label L pixels wide, the edit field starts at L + 30 and is 400 - L - 45 wide, 30 high.
// For example, L = 40 gives x 70 and width 315.
TEST(TableRowViewTest, TypingInAnEditRowReportsARowChange)
{
    RowFixture fixture;
    auto row = Make<ClsTableEditRowView>();
    row->row = 3;
    row->SetLabel(Text("Name"));
    fixture.Add(row);
    EXPECT_EQ(row->Edit().x.Target(), row->Label().Width() + 30);
    EXPECT_EQ(row->Edit().FinalWidth(), tableWidth - row->Label().Width() - 45);
    EXPECT_EQ(row->Edit().FinalHeight(), 30);
    // The point (200, 25) lands in the field, so the row reports no press. Each of the two typed
    // characters logs one change for row 3.
    fixture.harness.Click(200, 25);
    fixture.harness.Type("ab");
    // The field takes the press; only its edits reach the table.
    EXPECT_EQ(fixture.table->log, (std::vector<std::string>{"changed 0,3,0", "changed 0,3,0"}));
}

TEST(TableRowViewTest, EachRowKindDrawsAsDesigned)
{
    // The window is made 560 high so that all eight views fit on screen for the render.
    RowFixture fixture(560);
    auto header = ClsPointer<ClsTableHeaderFooterView>::FromObject(new ClsTableHeaderFooterView(true, true));
    header->SetText(Text("Library"));
    fixture.Add(header);
    auto text = TextRow("Amazing Grace");
    text->SetDetailText(Text("John Newton, 1779"));
    text->SetAccessory(ClsTableTextRowView::accessoryForward);
    text->separator = true;
    fixture.Add(text);
    auto large = TextRow("A long title that wraps over more than one line of the row");
    large->SetAccessory(ClsTableTextRowView::accessoryLarge);
    fixture.Add(large);
    auto button = Make<ClsTableButtonRowView>();
    button->SetText(Text("Add Song"));
    fixture.Add(button);
    auto edit = Make<ClsTableEditRowView>();
    edit->SetLabel(Text("Name"));
    edit->SetPlaceholder(Text("Your name"));
    fixture.Add(edit);
    auto generic = Make<ClsTableGenericRowView>();
    generic->SetAccessory(1);
    generic->SetView(MakeProbe("hosted", nullptr, 0, 0, 120, 20));
    fixture.Add(generic);
    auto buttonHeader =
        ClsPointer<ClsTableHeaderButtonView>::FromObject(new ClsTableHeaderButtonView(false, {}));
    buttonHeader->SetText(Text("Sections"));
    buttonHeader->SetWidth(tableWidth);
    // The button's handler always returns true.
    buttonHeader->SetButton(Text("Edit"), fixture.table,
                            [](ClsView*, const ClsPointer<ClsView>&) { return true; });
    buttonHeader->SetSecondLine(Text("Drag to reorder"));
    fixture.Add(buttonHeader);
    auto footer =
        ClsPointer<ClsTableHeaderFooterView>::FromObject(new ClsTableHeaderFooterView(false, false));
    footer->SetText(Text("Rows are the same width as the table."));
    fixture.Add(footer);
    // One second is advanced so the rendering is compared after animations finish.
    fixture.harness.Advance(1000);
    EXPECT_TRUE(MatchesGolden(fixture.harness.Render(), "toolkit/table-rows"));
}
} // namespace
