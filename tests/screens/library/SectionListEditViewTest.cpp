/*
 * Drives the section order editor by dragging rows. Every editor is built from the stored
 * arrangement and shown. Section 0 is the play order and section 1 lists every section of the
 * song. Each drag is checked against the editor's working copy, its shown rows and Modified. The
 * checks also confirm the stored arrangement keeps Verse, Chorus, Ending.
 */
#include "SectionScreensFixture.h"
#include "support/DrawingHarness.h"

#include "screens/library/SectionListEditView.h"
#include "toolkit/StackView.h"

#include <gtest/gtest.h>

namespace
{

using Order = std::vector<std::string>;

class SectionListEditViewTest : public SectionScreensTest
{
protected:
    void SetUp() override
    {
        SectionScreensTest::SetUp();
        stored = LoadArrangement(ownArrangementId);
        // Aborts the test if the user's own arrangement did not load.
        ASSERT_FALSE(stored.IsEmpty());
        OpenEditor();
    }
    void TearDown() override
    {
        // The stack lets go of the page as the view goes.
        SectionScreensTest::TearDown();
        editor.reset();
    }
    void OpenEditor()
    {
        // A reopened editor goes back first, so the stack drops the earlier editor before the new
        // one is shown.
        if (editor) Back();
        editor = std::make_unique<ClsSectionListEditView>();
        // The editor works on a copy of stored, which the tests expect to stay unchanged.
        editor->Prepare(stored);
        Show(*editor, true);
    }
    int32_t RowTop(int64_t section, int64_t index)
    {
        ClsPointer<ClsTableRowView> row;
        EXPECT_TRUE(editor->GetRow(section, index, row));
        // The y of the row's origin in the window.
        return Origin(*row).second;
    }
    // Names of the working copy's sections in play order.
    Order Working() { return Names(editor->WorkingCopy().sections); }

    ClsPointer<ClsArrangement> stored;
    std::unique_ptr<ClsSectionListEditView> editor;
};

TEST_F(SectionListEditViewTest, ListsThePlayOrderAndEverySectionOfTheSong)
{
    EXPECT_STREQ(editor->Title().Text().CStr(), "Sections");
    EXPECT_EQ(ShownTexts(*editor, 0), (Order{"Verse", "Chorus", "Ending"}));
    EXPECT_EQ(ShownTexts(*editor, 1), (Order{"Verse", "Chorus", "Ending"}));
    ClsPointer<ClsTableRowView> verse;
    ASSERT_TRUE(editor->GetRow(0, 0, verse));
    // The first line of the entry's first page, without its chords.
    EXPECT_STREQ(dynamic_cast<ClsTableTextRowView&>(*verse).DetailText().Text().CStr(), "Morning has broken");
    const auto [left, top] = Origin(*verse);
    // Ten pixels in from the row's right edge shows the hand cursor; twenty in from the left does
    // not.
    EXPECT_EQ(harness->Cursor(left + verse->FinalWidth() - 10, top + 10), ClsView::cursorHand);
    EXPECT_NE(harness->Cursor(left + 20, top + 10), ClsView::cursorHand);
    EXPECT_TRUE(MatchesGolden(harness->Render(), "screens/library/section-order"));
}

TEST_F(SectionListEditViewTest, IncludedRowsMoveOnlyWhereTheOrderStaysPlayable)
{
    struct
    {
        const char* what;
        int64_t from;
        int64_t toIndex; // the row whose top the row is dropped on; -1: a few pixels down, on its own place
        Order order;
        bool modified;
    } cases[] = {
        {"the chorus can open the song", 1, 0, {"Chorus", "Verse", "Ending"}, true},
        {"nothing follows the ending", 2, 1, {"Verse", "Chorus", "Ending"}, false},
        {"the verse cannot follow itself", 0, 2, {"Verse", "Chorus", "Ending"}, false},
        {"on its own place", 0, -1, {"Verse", "Chorus", "Ending"}, false},
    };
    for (const auto& c : cases)
    {
        // Each case starts from a fresh editor with the original order.
        OpenEditor();
        // With from 0 and toIndex -1 the drop lands 2 px below row 0's top, on its own place;
        // otherwise it lands 5 px below the target row's top.
        const int32_t toY = c.toIndex < 0 ? RowTop(0, c.from) + 2 : RowTop(0, c.toIndex) + 5;
        DragRow(*editor, 0, c.from, toY);
        EXPECT_EQ(Working(), c.order) << c.what;
        EXPECT_EQ(ShownTexts(*editor, 0), c.order) << c.what;
        EXPECT_EQ(editor->Modified(), c.modified) << c.what;
        // A drag changes only the working copy.
        EXPECT_EQ(Names(stored->sections), (Order{"Verse", "Chorus", "Ending"})) << c.what;
    }
}

TEST_F(SectionListEditViewTest, ARemovalMustLeaveTheSongAnEnding)
{
    // Without the ending the chorus would end the song, which it cannot.
    DragRow(*editor, 0, 2, RowMiddle(*editor, 1, 0));
    EXPECT_EQ(Working(), (Order{"Verse", "Chorus", "Ending"}));
    EXPECT_EQ(ShownTexts(*editor, 0), (Order{"Verse", "Chorus", "Ending"}));
    EXPECT_FALSE(editor->Modified());
    // The verse leads to the ending itself.
    DragRow(*editor, 0, 1, RowMiddle(*editor, 1, 1));
    EXPECT_EQ(Working(), (Order{"Verse", "Ending"}));
    EXPECT_EQ(ShownTexts(*editor, 0), (Order{"Verse", "Ending"}));
    EXPECT_EQ(ShownTexts(*editor, 1), (Order{"Verse", "Chorus", "Ending"}));
    EXPECT_TRUE(editor->Modified());
    // Back in the same place it is a new entry: still a change.
    DragRow(*editor, 1, 1, RowTop(0, 1) + 5);
    EXPECT_EQ(Working(), (Order{"Verse", "Chorus", "Ending"}));
    // The copied-in entry has id 0, unlike the saved entry it replaces.
    EXPECT_EQ(editor->WorkingCopy().sections.head->next->value->id, 0);
    EXPECT_TRUE(editor->Modified());
}

TEST_F(SectionListEditViewTest, AvailableRowsAreCopiedInWhereTheOrderStaysPlayable)
{
    // The chorus may repeat: it goes in twice, each time as a new entry.
    DragRow(*editor, 1, 1, RowTop(0, 2) + 5);
    DragRow(*editor, 1, 1, RowTop(0, 2) + 5);
    EXPECT_EQ(Working(), (Order{"Verse", "Chorus", "Chorus", "Chorus", "Ending"}));
    EXPECT_EQ(ShownTexts(*editor, 0), Working());
    EXPECT_EQ(ShownTexts(*editor, 1), (Order{"Verse", "Chorus", "Ending"}));
    // The third node is the first chorus copied in; the copy after it is the second.
    const auto* second = editor->WorkingCopy().sections.head->next->next;
    EXPECT_EQ(second->value->id, 0);
    EXPECT_EQ(second->next->value->id, 0);
    // Each copy is a separate object.
    EXPECT_NE(second->value.Object(), second->next->value.Object());
    int32_t sequence = 0;
    for (const auto* node = editor->WorkingCopy().sections.head; node; node = node->next)
    {
        // The sequence numbers run 0, 1, 2 and so on down the list after the inserts.
        EXPECT_EQ(node->value->sequence, sequence++);
        // Entries that the arrangement page saves belong to the arrangement.
        EXPECT_EQ(node->value->arrangement, stored.Get());
    }
    EXPECT_TRUE(editor->Modified());

    // A fresh editor so every refused drop starts from the original order.
    OpenEditor();
    struct
    {
        const char* what;
        int64_t available;
        int32_t toY;
    } refused[] = {
        {"the song cannot start with its ending", 2, RowTop(0, 0) + 5},
        {"the verse cannot follow itself", 0, RowTop(0, 1) + 5},
        {"nothing follows the ending", 1, Below(*editor, 0, 2)},
        {"let go over the available rows", 0, RowMiddle(*editor, 1, 2)},
    };
    for (const auto& c : refused)
    {
        DragRow(*editor, 1, c.available, c.toY);
        EXPECT_EQ(Working(), (Order{"Verse", "Chorus", "Ending"})) << c.what;
        EXPECT_EQ(ShownTexts(*editor, 0), (Order{"Verse", "Chorus", "Ending"})) << c.what;
        EXPECT_EQ(ShownTexts(*editor, 1), (Order{"Verse", "Chorus", "Ending"})) << c.what;
        EXPECT_FALSE(editor->Modified()) << c.what;
    }
}

TEST_F(SectionListEditViewTest, AnEmptyOrderShowsTheAvailableRowsAndTakesNoUnplayableStart)
{
    // A copy with its sections cleared, so the arrangement loaded for the test is not changed.
    auto empty = ClsPointer<ClsArrangement>::FromObject(new ClsArrangement());
    *empty = *stored;
    empty->sections.Clear();
    stored = empty;
    OpenEditor();
    EXPECT_EQ(ShownTexts(*editor, 0), Order{});
    EXPECT_EQ(ShownTexts(*editor, 1), (Order{"Verse", "Chorus", "Ending"}));
    // No one section both starts and ends the song.
    DragRow(*editor, 1, 0, RowTop(1, 0) - 40);
    EXPECT_EQ(Working(), Order{});
    EXPECT_FALSE(editor->Modified());
}

} // namespace
