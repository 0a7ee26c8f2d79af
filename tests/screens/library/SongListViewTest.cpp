/*
 * Tests the song picker that the Arrangements tab opens to create an arrangement. It checks which
 * downloaded songs are listed, the delayed title search, the key and theme layouts whose rows open
 * sub-lists, and how a chosen song reaches the picker's owner. ChoiceRecorder acts as the owner
 * and records the id of each chosen arrangement. Helpers open the picker, click a segment of the
 * field toggle at its computed window position, and type into the search field. Large lists come
 * from ManySongs, in which every tenth song is downloaded, and one test compares a render with a
 * golden image.
 */
#include "SongScreensFixture.h"

#include "net/DataManager.h"
#include "toolkit/KeyboardManager.h"
#include "screens/library/SongListView.h"
#include "support/DrawingHarness.h"
#include "toolkit/StackView.h"
#include "toolkit/TableControlRowView.h"

#include <gtest/gtest.h>

namespace
{

using Keys = ClsKeyboardManager;

// An owner of the picker, as the arrangement and playlist screens are.
class ChoiceRecorder : public ClsSongListViewTarget
{
public:
    void OnSongChosen(const ClsPointer<ClsArrangementSimple>& arrangement) override
    {
        // Ids are recorded in the order the choices arrive.
        chosen.push_back(arrangement->id);
    }
    std::vector<int64_t> chosen;
};

class SongListViewTest : public SongScreensTest
{
protected:
    // The picker belongs to the Arrangements page, so the same object comes back each time it is
    // opened.
    ClsSongListView& List() { return pages.arrangements->Picker(); }
    // The picker rises over the library panel.
    ClsStackView& TabStack() { return view->stackView; }

    // Opens the picker as "Create New Arrangement..." does, and listens to it.
    void OpenSongs()
    {
        Open();
        ShowTab(ClsDataView::arrangementsTab);
        ClsPointer<ClsTableRowView> create;
        ASSERT_TRUE(pages.arrangements->GetRow(0, 0, create));
        Press(*create);
        Settle();
        ASSERT_EQ(TabStack().TopPage(), &List());
        // The owner is set only after the picker is shown, so the recorder hears of each later
        // choice.
        List().pickerTarget = &owner;
    }
    ClsTableRowView& RowOf(ClsTableView& table, int64_t section, int64_t index)
    {
        ClsPointer<ClsTableRowView> row;
        EXPECT_TRUE(table.GetRow(section, index, row));
        return *row;
    }
    void ChooseField(int32_t segment)
    {
        ClsPointer<ClsTableRowView> row;
        ASSERT_TRUE(List().GetRow(0, 0, row));
        // Held: the choice may rebuild the list.
        const ClsPointer<ClsView> held = row;
        const ClsToggleView& control = dynamic_cast<ClsTableToggleRowView&>(*row).Toggle();
        // The segments share the toggle's width in order.
        double left = 0;
        double top = 0;
        // Adding each view's x and y targets from the toggle up to the harness root gives the
        // toggle's position in window coordinates.
        for (const ClsView* node = &control; node != harness->root.Object(); node = node->parent.Object())
        {
            left += node->x.Target();
            top += node->y.Target();
        }
        // The toggle has four equal segments, and the click goes to the middle of the chosen one
        // at half the toggle's height. For a toggle 400 wide, segment 2 is clicked at left + 100 *
        // 2.5 = left + 250.
        const double segmentWidth = control.FinalWidth() / 4.0;
        harness->Click(static_cast<int32_t>(left + segmentWidth * (segment + 0.5)),
                       static_cast<int32_t>(top + control.FinalHeight() / 2));
        ASSERT_EQ(control.Selected(), segment);
    }
    // Types into the search field and waits out the field's delay and the
    // list's own.
    void Search(const char* text)
    {
        ClsTableEditRowView& row = dynamic_cast<ClsTableEditRowView&>(RowOf(List(), 0, 1));
        Press(row.Edit());
        // Select all comes first, so the typed text replaces what is there. For an empty text, one
        // backspace clears the selection.
        harness->Command(Keys::commandSelectAll);
        if (*text == 0)
            harness->Key(Keys::keyBackspace);
        else
            harness->Type(text);
        // Only the field's delay is advanced here. Callers advance by searchDelayMs themselves
        // before they expect a filtered list.
        harness->Advance(ClsSongListView::editDelayMs);
        ASSERT_TRUE(WaitFor([&] { return List().searchText.EqualsText(text); }));
    }
    bool SearchApplied(const std::vector<std::string>& shown)
    {
        // Polls until section 1 shows exactly these titles, with 3000 as the wait limit.
        return WaitFor([&] { return ShownTexts(List(), 1) == shown; }, 3000);
    }

    ChoiceRecorder owner;
};

TEST_F(SongListViewTest, WithoutDownloadedSongsTheMessageRowLeadsToTheSongsTab)
{
    Store({{.id = 1, .title = "Not here"}});
    OpenSongs();
    // The one row in section 0 is the message. Pressing it switches the data view to the Songs tab
    // without choosing anything.
    EXPECT_EQ(ShownTexts(List(), 0), std::vector<std::string>{"Please first download songs from the songs view..."});
    Press(RowOf(List(), 0, 0));
    Settle();
    EXPECT_TRUE(view->dataView.tabView.TabAt(ClsDataView::songsTab).button->selected);
    EXPECT_TRUE(owner.chosen.empty());
}

TEST_F(SongListViewTest, TypingFiltersTheTitlesAfterTheDelaysWithoutReloading)
{
    Store({{.id = 1, .title = "Love divine", .downloaded = true},
           {.id = 2, .title = "Amazing grace", .downloaded = true},
           {.id = 3, .title = "Such LOVE", .downloaded = true}});
    OpenSongs();
    ASSERT_EQ(ShownTexts(List(), 1), (std::vector<std::string>{"Amazing grace", "Love divine", "Such LOVE"}));
    ClsTableEditRowView& row = dynamic_cast<ClsTableEditRowView&>(RowOf(List(), 0, 1));
    Press(row.Edit());
    harness->Type("love");
    // Neither the field's 500 ms nor the list's 300 ms have passed.
    harness->Advance(ClsSongListView::editDelayMs - 1);
    harness->RunUntilIdle();
    // One step before the field's delay ends, all three rows remain.
    EXPECT_EQ(ShownTexts(List(), 1).size(), 3u);
    harness->Advance(1);
    ASSERT_TRUE(WaitFor([&] { return List().searchText.EqualsText("love"); }));
    // The field has handed over "love", but the list's own delay has not passed, so all three rows
    // still show.
    EXPECT_EQ(ShownTexts(List(), 1).size(), 3u);
    harness->Advance(ClsSongListView::searchDelayMs);
    // Matching ignores letter case, so "love" finds both "Love divine" and "Such LOVE".
    EXPECT_TRUE(SearchApplied({"Love divine", "Such LOVE"}));
    Search("");
    harness->Advance(ClsSongListView::searchDelayMs);
    EXPECT_TRUE(SearchApplied({"Amazing grace", "Love divine", "Such LOVE"}));
}

TEST_F(SongListViewTest, KeyLayoutGroupsByExactKeyAndARowOpensItsSubList)
{
    Store({{.id = 1, .title = "A", .key = "G", .downloaded = true},
           {.id = 2, .title = "B", .key = "g", .downloaded = true},
           {.id = 3, .title = "C", .key = "G", .downloaded = true},
           {.id = 4, .title = "D", .key = "", .downloaded = true}});
    OpenSongs();
    ChooseField(ClsSongListView::FieldKey);
    // Section 0 drops to one row because this layout has no search row. It returns to two rows
    // under Title.
    ASSERT_TRUE(WaitFor([&] { return List().GetRowCount(0) == 1; }));
    // There is one row per distinct key as stored. The empty key sorts first, and "G" and "g" stay
    // apart.
    EXPECT_EQ(ShownTexts(List(), 1), (std::vector<std::string>{"", "G", "g"}));
    Press(RowOf(List(), 1, 1));
    Settle();
    auto* sub = dynamic_cast<ClsSongListView*>(TabStack().TopPage());
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(Title(*sub), "G");
    EXPECT_EQ(ShownTexts(*sub, 1), (std::vector<std::string>{"A", "C"}));

    // The choice pops the sub-list before the owner hears of it.
    // Row 1 is B, hidden: its key differs in letter case.
    Press(RowOf(*sub, 1, 2));
    Settle();
    // The owner gets C's arrangement id, which is the song id plus arrangementOffset.
    EXPECT_EQ(owner.chosen, std::vector<int64_t>{3 + arrangementOffset});
    EXPECT_EQ(TabStack().TopPage(), &List());

    // Back to Title: the search row returns with the earlier text.
    ChooseField(ClsSongListView::FieldTitle);
    ASSERT_TRUE(WaitFor([&] { return List().GetRowCount(0) == 2; }));
}

TEST_F(SongListViewTest, ThemeRowsListEveryThemeAndOpenSongsThatContainIt)
{
    TestSong a{.id = 1, .title = "A", .downloaded = true};
    a.facts = {{"Theme", "Love, Grace"}};
    TestSong b{.id = 2, .title = "B", .downloaded = true};
    b.facts = {{"Theme", "God's love"}};
    TestSong c{.id = 3, .title = "C", .downloaded = true};
    Store({a, b, c});
    OpenSongs();
    ChooseField(ClsSongListView::FieldTheme);
    ASSERT_TRUE(WaitFor([&] { return List().GetRowCount(0) == 1; }));
    // Theme facts are split at commas and trimmed, which gives three themes, and "God's love" is a
    // row of its own.
    EXPECT_EQ(ShownTexts(List(), 1), (std::vector<std::string>{"God's love", "Grace", "Love"}));
    Press(RowOf(List(), 1, 2));
    Settle();
    auto* sub = dynamic_cast<ClsSongListView*>(TabStack().TopPage());
    ASSERT_NE(sub, nullptr);
    // Row 2 is Love. A matches it directly and B because its theme contains "love". C has no theme
    // and appears nowhere.
    EXPECT_EQ(ShownTexts(*sub, 1), (std::vector<std::string>{"A", "B"}));
}

TEST_F(SongListViewTest, AnArrangementWithoutNameShowsTheSubtitle)
{
    Store({{.id = 1, .title = "Holy", .subtitle = "Live", .downloaded = true}});
    OpenSongs();
    const auto& row = dynamic_cast<const ClsSongListRowView&>(RowOf(List(), 1, 0));
    // The song has no arrangement name, so the detail line falls back to the subtitle.
    EXPECT_STREQ(row.DetailText().Text().CStr(), "Live");
}

TEST_F(SongListViewTest, ADataChangeKeepsTheScrollPositionAndTheTextBeingTyped)
{
    Store(ManySongs(300));
    OpenSongs();
    ClsTableEditRowView& row = dynamic_cast<ClsTableEditRowView&>(RowOf(List(), 0, 1));
    Press(row.Edit());
    // Every downloaded song (every tenth) answers it: the list keeps its length.
    harness->Type("Song 00");
    for (int i = 0; i < 10; ++i)
        harness->Wheel(windowWidth / 2, windowHeight / 2, -120);
    // Advancing 1000 covers both the field's delay and the list's delay.
    harness->Advance(1000);
    harness->RunUntilIdle();
    const int32_t offset = List().Scroll().ScrollOffset();
    ASSERT_GT(offset, 0);
    // The shared data manager announces a change, and the list reloads. Both the scroll offset and
    // the typed text must survive the reload.
    ClsDataManager::Instance()->NotifyDataChanged();
    harness->RunUntilIdle();
    EXPECT_EQ(List().Scroll().ScrollOffset(), offset);
    ClsPointer<ClsTableRowView> after;
    ASSERT_TRUE(List().GetRow(0, 1, after));
    EXPECT_STREQ(dynamic_cast<ClsTableEditRowView&>(*after).Edit().GetText().CStr(), "Song 00");
    // The filter still applies after the reload.
    EXPECT_EQ(ShownTexts(List(), 1).size(), 30u);
}

TEST_F(SongListViewTest, FiveThousandSongsNoneDownloadedGiveTheMessageRow)
{
    std::vector<TestSong> songs = ManySongs(5000);
    for (TestSong& song : songs)
        song.downloaded = false;
    Store(songs);
    OpenSongs();
    EXPECT_EQ(ShownTexts(List(), 0), std::vector<std::string>{"Please first download songs from the songs view..."});
    // Section 1 is empty, because none of the 5,000 songs is downloaded.
    EXPECT_EQ(ShownTexts(List(), 1), std::vector<std::string>{});
}

// Of 5,000 songs every tenth is downloaded: those are listed, grouped by
// key, and a song chosen in a key's sub-list reaches the list's owner.
TEST_F(SongListViewTest, AChoiceInASubListOfFiveThousandSongsReachesTheOwner)
{
    Store(ManySongs(5000));
    OpenSongs();
    std::vector<std::string> shown = ShownTexts(List(), 1);
    // Every tenth song of 5,000 is downloaded, which gives 500 rows starting at song 10.
    ASSERT_EQ(shown.size(), 500u);
    EXPECT_EQ(shown.front(), "Song 00010");
    ChooseField(ClsSongListView::FieldKey);
    ASSERT_TRUE(WaitFor([&] { return List().GetRowCount(0) == 1; }));
    EXPECT_EQ(ShownTexts(List(), 1), (std::vector<std::string>{"A", "C", "G"}));
    // Row 2 in section 1 is the G key.
    Press(RowOf(List(), 1, 2));
    Settle();
    auto* sub = dynamic_cast<ClsSongListView*>(TabStack().TopPage());
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(Title(*sub), "G");
    shown = ShownTexts(*sub, 1);
    // Multiples of 30.
    ASSERT_EQ(shown.size(), 166u);
    EXPECT_EQ(shown.front(), "Song 00030");
    // The first row shown; the sub-list holds hidden rows too.
    int64_t first = 0;
    // Hidden rows have no parent. The loop stops at the first row that is attached to the view.
    while (RowOf(*sub, 1, first).parent.IsEmpty())
        ++first;
    Press(RowOf(*sub, 1, first));
    Settle();
    // The choice pops the sub-list, and the owner receives song 30's arrangement id.
    EXPECT_EQ(owner.chosen, std::vector<int64_t>{30 + arrangementOffset});
    EXPECT_EQ(TabStack().TopPage(), &List());
}

TEST_F(SongListViewTest, TheSongList)
{
    Store({{.id = 1, .title = "Amazing grace", .subtitle = "Live", .downloaded = true},
           {.id = 2, .title = "Holy", .downloaded = true},
           {.id = 3, .title = "Love divine", .subtitle = "Hymn", .downloaded = true}});
    OpenSongs();
    // Renders the whole window and compares it with the stored golden image.
    EXPECT_TRUE(MatchesGolden(harness->Render(), "screens/library/song-list"));
}

} // namespace
