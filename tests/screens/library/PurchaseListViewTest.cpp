/*
 * Drives the store's purchase list through a drawing harness. Songs are written to the catalogue
 * with the fixture's Store overloads and the screen is opened. Song rows are then found by the
 * start of their main text. Icons are read back as hex code points, toggle segments are clicked at
 * coordinates worked out from their labels, and search text goes through the edit field's and the
 * list's delays. Before the preview icon is pressed, a tone MP3 is written to the preview player's
 * local path so the preview can start at once.
 */
#include "SongScreensFixture.h"

#include "library/Song.h"
#include "net/DataManager.h"
#include "playback/ArrangementPlayer.h"
#include "playback/PreviewPlayer.h"
#include "screens/library/PurchaseListView.h"
#include "toolkit/KeyboardManager.h"
#include "support/DrawingHarness.h"
#include "tests/playback/AudioEncoder.h"
#include "toolkit/MessageView.h"
#include "toolkit/StackView.h"
#include "toolkit/TableControlRowView.h"
#include "toolkit/TableHeaderFooterView.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace
{

using Keys = ClsKeyboardManager;

class PurchaseListViewTest : public SongScreensTest
{
protected:
    // With no arguments this returns the purchase list page held in pages; the using line keeps
    // the fixture's Store overloads, which fill the catalogue, callable beside it.
    ClsPurchaseListView& Store() { return *pages.store; }
    using SongScreensTest::Store;

    ClsPointer<ClsTableRowView> RowAt(ClsTableView& table, int64_t section, int64_t index)
    {
        ClsPointer<ClsTableRowView> row;
        // A failed lookup is recorded as a non-fatal failure and the pointer is returned as GetRow
        // left it.
        EXPECT_TRUE(table.GetRow(section, index, row));
        return row;
    }
    // The song row whose text begins with title.
    ClsPurchaseRowView* SongRow(const std::string& title)
    {
        // Section 1 holds the song rows; section 0 holds the controls that ChooseSegment and
        // TypeSearch use.
        ClsPurchaseListView& list = Store();
        for (uint64_t index = 0; index < list.GetRowCount(1); ++index)
        {
            auto* row = dynamic_cast<ClsPurchaseRowView*>(RowAt(list, 1, static_cast<int64_t>(index)).Object());
            // rfind at position 0 is a prefix test, and the scan returns the first match, so of
            // several rows with the same leading title only the topmost is found.
            if (row != nullptr && std::string(row->MainText().Text().CStr()).rfind(title, 0) == 0) return row;
        }
        return nullptr;
    }
    // "second|right" glyphs of the song's row, 0 for an icon not shown.
    std::string Icons(const std::string& title)
    {
        const ClsPurchaseRowView* row = SongRow(title);
        if (row == nullptr) return "no row";
        const auto glyph = [row](const ClsIconView& icon) -> std::string
        {
            // An icon that is not a child of this row counts as not shown.
            if (icon.parent.Object() != row) return "0";
            char text[16];
            uint64_t at = 0;
            // Only the glyph's first code point is printed, as uppercase hex, so a glyph at U+E1C4
            // reads "E1C4".
            std::snprintf(text, sizeof text, "%X", static_cast<unsigned>(icon.Glyph().Text().NextCodePoint(at)));
            return text;
        };
        return glyph(row->secondIcon) + "|" + glyph(row->rightIcon);
    }
    // Clicks the toggle of the controls row at segment of count.
    void ChooseSegment(int64_t row, int32_t segment, int32_t count)
    {
        const ClsPointer<ClsTableRowView> held = RowAt(Store(), 0, row);
        const ClsToggleView& control = dynamic_cast<ClsTableToggleRowView&>(*held).Toggle();
        double left = 0;
        double top = 0;
        // Adds up the target x and y of the control and each ancestor below the harness root,
        // giving the control's place in window coordinates.
        for (const ClsView* node = &control; node != harness->root.Object(); node = node->parent.Object())
        {
            left += node->x.Target();
            top += node->y.Target();
        }
        // Segment widths follow their labels.
        double start = 0;
        // Segment widths are label width times scale, so segment 2's middle is width0·s + width1·s
        // + width2·s/2.
        for (int32_t index = 0; index < segment; ++index)
            start += control.SegmentAt(static_cast<uint64_t>(index)).label.Width() * control.Scale();
        const double middle = start + control.SegmentAt(static_cast<uint64_t>(segment)).label.Width() *
                                          control.Scale() / 2;
        // Clicks the middle of the segment, halfway down the control.
        harness->Click(static_cast<int32_t>(left + middle), static_cast<int32_t>(top + control.FinalHeight() / 2));
        // Checked after the click: the control has the expected number of segments and the clicked
        // one became selected.
        ASSERT_EQ(control.SegmentCount(), static_cast<uint64_t>(count));
        ASSERT_EQ(control.Selected(), segment);
        // Lets the list react to the new selection before the caller looks at it.
        harness->RunUntilIdle();
    }
    void TypeSearch(const char* text)
    {
        // Row 2 of the controls section is the search field.
        ClsPointer<ClsTableRowView> row = RowAt(Store(), 0, 2);
        Press(dynamic_cast<ClsTableEditRowView&>(*row).Edit());
        // Selecting all first makes the typed text replace any earlier search.
        harness->Command(Keys::commandSelectAll);
        harness->Type(text);
        // After the edit delay the field reports its text; the wait below covers the report
        // arriving later, and only then does the list's own search delay start.
        harness->Advance(ClsPurchaseListView::editDelayMs);
        ASSERT_TRUE(WaitFor([&] { return Store().searchText.EqualsText(text); }));
        harness->Advance(ClsPurchaseListView::searchDelayMs);
    }
    // The left icon is the preview's: its file is put on disk first, so that
    // it plays at once, unless previewsOnDisk is false.
    void PressIcon(const std::string& title, bool right)
    {
        ClsPurchaseRowView* row = SongRow(title);
        ASSERT_NE(row, nullptr) << title;
        // Only the preview icon needs the file; the right icon opens or fetches the song instead.
        if (!right && previewsOnDisk) ASSERT_NO_FATAL_FAILURE(PutPreview(*row));
        // Holds the row through the press and the idle run, during which the list may swap its
        // rows.
        const ClsPointer<ClsView> held = row->Self();
        // The cast gives both arms of the conditional a common type.
        Press(right ? static_cast<const ClsView&>(row->rightIcon) : row->secondIcon);
        harness->RunUntilIdle();
    }
    void PutPreview(const ClsPurchaseRowView& row)
    {
        const ClsString path = ClsPreviewPlayer::LocalPath(row.arrangement->song->directory);
        // An existing file is kept, so pressing the same preview again reuses it.
        if (std::filesystem::exists(path.CStr())) return;
        std::filesystem::create_directories(std::filesystem::path(path.CStr()).parent_path());
        // Two 440 Hz tones at 44100 Hz, previewFrames frames long.
        ASSERT_TRUE(WriteMp3File(path.CStr(), MakeTones({440.0, 440.0}, 44100, previewFrames)));
    }

    // Cleared by a test to press a preview that has no file on disk.
    bool previewsOnDisk = true;
    // Long enough to play on through a test's steps: a preview that ends
    // gives its row the preview icon back.
    uint64_t previewFrames = 44100 * 10;
};

TEST_F(PurchaseListViewTest, RowsShowTitlesWithSubtitlesSortedByTitleOrNewestFirst)
{
    // Titles and subtitles chosen to test how a subtitle is joined to its title and how equal
    // titles are ordered.
    Store({{.id = 1, .title = "Holy", .subtitle = "Live", .composer = "W"},
           {.id = 2, .title = "Holy", .subtitle = "(Live)"},
           {.id = 3, .title = "Holy (Live)", .subtitle = "Live"},
           {.id = 4, .title = "Holy", .subtitle = "Acoustic Version"},
           {.id = 5, .title = "Acoustic Version of it"},
           {.id = 6, .title = "\xC3\x89glise"},
           {.id = 7, .title = "amen"}});
    Open();
    // A subtitle is shown in parentheses after the title, and one already in parentheses is not
    // wrapped again. "Acoustic Version" shows as "(Acoustic)". "Holy (Live)" with subtitle "Live"
    // is not doubled. "Église" comes first and "amen" last.
    EXPECT_EQ(ShownTexts(Store(), 1),
              (std::vector<std::string>{"\xC3\x89glise", "Acoustic Version of it", "Holy (Live)",
                                        "Holy (Acoustic)", "Holy (Live)", "Holy (Live)", "amen"}));
    // Equal titles go by subtitle: "(Live)", "Acoustic Version", "Live".
    const ClsPointer<ClsTableRowView> holyLive = RowAt(Store(), 1, 4);
    // Row 4 is id 1, the "Holy" with subtitle "Live", and its composer is the detail text.
    EXPECT_STREQ(dynamic_cast<const ClsPurchaseRowView&>(*holyLive).DetailText().Text().CStr(), "W");
    // Latest is one of three segments in control row 0; with these songs the highest id, 7
    // ("amen"), comes first and id 1 last.
    ChooseSegment(0, ClsPurchaseListView::FilterLatest, 3);
    ASSERT_TRUE(WaitFor([&] { return ShownTexts(Store(), 1).front() == "amen"; }));
    EXPECT_EQ(ShownTexts(Store(), 1).back(), "Holy (Live)");
}

TEST_F(PurchaseListViewTest, DownloadedListsOnlyDownloadedSongsWithEditButton)
{
    Store({{.id = 1, .title = "Here", .downloaded = true}, {.id = 2, .title = "Not here"}});
    Open();
    // The Downloaded filter leaves out id 2, which was never downloaded.
    ChooseSegment(0, ClsPurchaseListView::FilterDownloaded, 3);
    ASSERT_TRUE(WaitFor([&] { return ShownTexts(Store(), 1) == std::vector<std::string>{"Here"}; }));
    // In this filter the trailing header holds a button, and the button is enabled.
    auto* trailer = dynamic_cast<ClsTableHeaderButtonView*>(Store().TrailerHeader());
    ASSERT_NE(trailer, nullptr);
    EXPECT_TRUE(trailer->Button().IsEnabled());
}

TEST_F(PurchaseListViewTest, EachSongStateShowsItsIcons)
{
    Store({{.id = 1, .title = "Downloaded", .downloaded = true},
           {.id = 2, .title = "Changed", .downloaded = true},
           {.id = 3, .title = "Missing"}});
    Open();
    // The catalogue is read once; the stored song then moves to a new version.
    ClsSongSet stored;
    // Raises the stored version of id 2 after the list has read the catalogue, so the list sees a
    // song whose stored copy has moved on.
    ASSERT_TRUE(stored.LoadWhere(Text("id = 2")));
    ClsSong& changed = *stored.First()->value;
    changed.version = 2;
    ASSERT_TRUE(changed.Update());
    // The list is told about the change, then each row is checked.
    ClsDataManager::Instance()->NotifyDataChanged();
    // The changed song differs from the downloaded one only in its second icon, and the missing
    // song only in its right icon.
    EXPECT_EQ(Icons("Downloaded"), "E1C4|E88E");
    EXPECT_EQ(Icons("Changed"), "E923|E88E");
    EXPECT_EQ(Icons("Missing"), "E1C4|F000");
    // Only a downloaded row can be selected.
    EXPECT_TRUE(SongRow("Downloaded")->selectable);
    EXPECT_FALSE(SongRow("Missing")->selectable);
}

TEST_F(PurchaseListViewTest, OnePreviewAtATimeAndItStopsWhenItsRowGoes)
{
    Store({{.id = 1, .title = "Alpha"}, {.id = 2, .title = "Beta"}});
    Open();
    // A playing preview shows EF71 in the second icon.
    PressIcon("Alpha", false);
    EXPECT_EQ(Store().PreviewSongId(), 1);
    EXPECT_EQ(Icons("Alpha"), "EF71|F000");
    // Starting Beta's preview stops Alpha's, whose icon goes back to E1C4.
    PressIcon("Beta", false);
    EXPECT_EQ(Store().PreviewSongId(), 2);
    EXPECT_EQ(Icons("Alpha"), "E1C4|F000");
    EXPECT_EQ(Icons("Beta"), "EF71|F000");

    // A search that hides the previewed song stops it.
    TypeSearch("alp");
    // The search is matched without regard to case, and the row is dropped only after the search
    // delay, so the test waits.
    EXPECT_TRUE(WaitFor([&] { return Store().PreviewSongId() == 0; }));
    EXPECT_EQ(ShownTexts(Store(), 1), std::vector<std::string>{"Alpha"});
}

// A preview played to its end gives its row the preview icon back, and its
// output stops, which closes the sound device: nothing is written to it
// while the program rests.
TEST_F(PurchaseListViewTest, APreviewPlayedToItsEndOffersItselfAgainAndStopsItsOutput)
{
    // A quarter second of sound, so the preview ends within the wait.
    previewFrames = 44100 / 4;
    Store({{.id = 1, .title = "Alpha"}});
    Open();
    PressIcon("Alpha", false);
    ASSERT_EQ(Icons("Alpha"), "EF71|F000");
    // Playing has created the player's output.
    ASSERT_NE(ClsPreviewPlayer::Instance()->Output(), nullptr);
    // The player reports the end back to the list, which clears the previewed id.
    EXPECT_TRUE(WaitFor([&] { return Store().PreviewSongId() == 0; }));
    EXPECT_EQ(Icons("Alpha"), "E1C4|F000");
    EXPECT_FALSE(ClsPreviewPlayer::Instance()->Output()->IsPlaying());
    // Again.
    PressIcon("Alpha", false);
    EXPECT_EQ(Icons("Alpha"), "EF71|F000");
    EXPECT_TRUE(ClsPreviewPlayer::Instance()->Output()->IsPlaying());
}

TEST_F(PurchaseListViewTest, LeavingTheTabStopsThePreview)
{
    Store({{.id = 1, .title = "Alpha"}});
    Open();
    PressIcon("Alpha", false);
    ASSERT_EQ(Store().PreviewSongId(), 1);
    // The preview stops as part of the tab switch, without any wait.
    ShowTab(ClsDataView::playlistsTab);
    EXPECT_EQ(Store().PreviewSongId(), 0);
}

TEST_F(PurchaseListViewTest, TheGenreLayoutStopsThePreviewAndOpensACategory)
{
    TestSong rock{.id = 1, .title = "Loud"};
    // Genre comes from the song's facts; "Plain" has none.
    rock.facts = {{"Genre", "Rock"}};
    TestSong lower{.id = 2, .title = "Quiet"};
    lower.facts = {{"Genre", "soft rock"}};
    TestSong none{.id = 3, .title = "Plain"};
    Store({rock, lower, none});
    Open();
    PressIcon("Plain", false);
    ASSERT_EQ(Store().PreviewSongId(), 3);
    // Control row 1 picks the layout, one of five segments.
    ChooseSegment(1, ClsPurchaseListView::FieldGenre, 5);
    // The genre layout has two control rows, and the wait holds until the list is rebuilt.
    ASSERT_TRUE(WaitFor([&] { return Store().GetRowCount(0) == 2; }));
    EXPECT_EQ(Store().PreviewSongId(), 0);
    // Only genres that songs have are listed, each as written; the song without a genre adds no
    // row.
    EXPECT_EQ(ShownTexts(Store(), 1), (std::vector<std::string>{"Rock", "soft rock"}));
    // The list sits in a stack, and a chosen category is pushed onto it.
    ClsStackView& stack = *dynamic_cast<ClsStackView*>(Store().parent.Object());
    Press(*RowAt(Store(), 1, 0));
    Settle();
    auto* sub = dynamic_cast<ClsPurchaseListView*>(stack.TopPage());
    ASSERT_NE(sub, nullptr);
    // The Rock category holds both the "Rock" and the "soft rock" song, and its page again has two
    // control rows.
    EXPECT_EQ(Title(*sub), "Genre: Rock");
    EXPECT_EQ(sub->GetRowCount(0), 2u);
    EXPECT_EQ(ShownTexts(*sub, 1), (std::vector<std::string>{"Loud", "Quiet"}));
}

TEST_F(PurchaseListViewTest, MissingFilesOfADownloadedSongAreReportedAndItIsOfferedAgain)
{
    TestSong song{.id = 1, .title = "Gone", .composer = "Kept", .downloaded = true};
    Store({song});
    // The downloaded song loses its audio file before the list is opened.
    std::filesystem::remove(AudioFile(song, "track.ogg"));
    Open();
    Press(*SongRow("Gone"));
    harness->RunUntilIdle();
    EXPECT_NE(dynamic_cast<ClsMessageView*>(view->ActiveModal()), nullptr);
    // Choosing the song clears only its downloaded flag; other columns such as the composer are
    // kept.
    EXPECT_EQ(QueryInt("SELECT downloaded FROM Songs WHERE id = 1"), 0);
    EXPECT_EQ(QueryText("SELECT composer FROM Songs WHERE id = 1"), "Kept");
    EXPECT_EQ(Icons("Gone"), "E1C4|F000");
    EXPECT_FALSE(SongRow("Gone")->selectable);
}

TEST_F(PurchaseListViewTest, ChoosingADownloadedSongQueuesItAndBringsThePlayingPage)
{
    Store({{.id = 1, .title = "Ready", .downloaded = true}, {.id = 2, .title = "Remote"}});
    Open();
    ASSERT_FALSE(view->pager.IsRightPageShown());
    // A song not on this computer has nothing to play.
    Press(*SongRow("Remote"));
    Settle();
    EXPECT_FALSE(view->pager.IsRightPageShown());
    EXPECT_EQ(view->playingView.queueView.QueueLength(), 0u);

    // The downloaded song is queued and the pager shows the playing page, with no message.
    Press(*SongRow("Ready"));
    Settle();
    EXPECT_TRUE(view->pager.IsRightPageShown());
    EXPECT_EQ(view->playingView.queueView.QueueLength(), 1u);
    EXPECT_EQ(view->ActiveModal(), nullptr);
    // The list itself stays as it was.
    EXPECT_EQ(Icons("Ready"), "E1C4|E88E");

    // With the player stopped, the song chosen again replaces the queue.
    Press(*view->pager.LeftButton());
    Settle();
    Press(*SongRow("Ready"));
    Settle();
    EXPECT_TRUE(view->pager.IsRightPageShown());
    EXPECT_EQ(view->playingView.queueView.QueueLength(), 1u);
}

// A library of 5,000 songs, every tenth downloaded, every 500th with a
// subtitle.
TEST_F(PurchaseListViewTest, AFiveThousandSongCatalogue)
{
    std::vector<TestSong> songs = ManySongs(5000);
    for (TestSong& song : songs)
        if (song.id % 500 == 0) song.subtitle = "Live";
    Store(songs);
    Open();
    std::vector<std::string> shown = ShownTexts(Store(), 1);
    ASSERT_EQ(shown.size(), 5000u);
    // Titles are zero-padded ids, so title order is id order and index 499 is id 500.
    EXPECT_EQ(shown.front(), "Song 00001");
    EXPECT_EQ(shown[499], "Song 00500 (Live)");

    // Typed text filters once the field's and the list's delays have passed.
    ClsPointer<ClsTableRowView> searchRow = RowAt(Store(), 0, 2);
    // The field is empty, so there is nothing to select before typing.
    Press(dynamic_cast<ClsTableEditRowView&>(*searchRow).Edit());
    harness->Type("04999");
    harness->Advance(ClsPurchaseListView::editDelayMs);
    // The field's report comes through its timer's thread; the clock stays.
    const auto reported = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!Store().searchText.EqualsText("04999") && std::chrono::steady_clock::now() < reported)
    {
        harness->RunUntilIdle();
        std::this_thread::yield();
    }
    ASSERT_TRUE(Store().searchText.EqualsText("04999"));
    // One millisecond short of the search delay the list is still full; the last millisecond
    // applies the filter.
    harness->Advance(ClsPurchaseListView::searchDelayMs - 1);
    harness->RunUntilIdle();
    EXPECT_EQ(ShownTexts(Store(), 1).size(), 5000u);
    harness->Advance(1);
    EXPECT_TRUE(WaitFor([&] { return ShownTexts(Store(), 1) == std::vector<std::string>{"Song 04999"}; }));

    // A data change keeps the text being typed and the place scrolled to.
    harness->Command(Keys::commandSelectAll);
    harness->Key(Keys::keyBackspace);
    harness->Advance(ClsPurchaseListView::editDelayMs);
    ASSERT_TRUE(WaitFor([&] { return Store().searchText.IsEmpty(); }));
    ASSERT_TRUE(WaitFor([&] { return ShownTexts(Store(), 1).size() == 5000; }));
    // "Song 0" matches every title, so the list stays full while the text sits in the field.
    harness->Type("Song 0");
    for (int i = 0; i < 10; ++i)
        harness->Wheel(windowWidth / 2, windowHeight / 2, -120);
    harness->Advance(1000);
    harness->RunUntilIdle();
    const int32_t offset = Store().Scroll().ScrollOffset();
    ASSERT_GT(offset, 0);
    // A data change must keep the scroll offset and the typed text.
    ClsDataManager::Instance()->NotifyDataChanged();
    harness->RunUntilIdle();
    EXPECT_EQ(Store().Scroll().ScrollOffset(), offset);
    // The row is looked up again after the change.
    searchRow = RowAt(Store(), 0, 2);
    EXPECT_STREQ(dynamic_cast<ClsTableEditRowView&>(*searchRow).Edit().GetText().CStr(), "Song 0");

    // Latest puts the newest first; a key's sub-list keeps that order.
    for (int i = 0; i < 20; ++i)
        harness->Wheel(windowWidth / 2, windowHeight / 2, 120);
    harness->Advance(1000);
    harness->RunUntilIdle();
    ASSERT_EQ(Store().Scroll().ScrollOffset(), 0);
    ChooseSegment(0, ClsPurchaseListView::FilterLatest, 3);
    // Latest puts id 5000, which has a subtitle, first and id 1 last.
    ASSERT_TRUE(WaitFor([&] { return ShownTexts(Store(), 1).front() == "Song 05000 (Live)"; }));
    EXPECT_EQ(ShownTexts(Store(), 1).back(), "Song 00001");
    // The key layout, one of five segments in control row 1.
    ChooseSegment(1, ClsPurchaseListView::FieldKey, 5);
    ASSERT_TRUE(WaitFor([&] { return Store().GetRowCount(0) == 2; }));
    // Six keys occur among the generated songs, listed as categories.
    EXPECT_EQ(ShownTexts(Store(), 1), (std::vector<std::string>{"A", "Bb", "C", "D", "E", "G"}));
    ClsStackView& stack = *dynamic_cast<ClsStackView*>(Store().parent.Object());
    // Index 5 is G.
    Press(*RowAt(Store(), 1, 5));
    Settle();
    auto* sub = dynamic_cast<ClsPurchaseListView*>(stack.TopPage());
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(Title(*sub), "Key: G");
    shown = ShownTexts(*sub, 1);
    // 833 of the 5000 songs are in G, led by 04998, the highest id in that key, so the sub-list
    // keeps the newest-first order.
    EXPECT_EQ(shown.size(), 833u);
    EXPECT_EQ(shown.front(), "Song 04998");
}

// Each way a preview started from a 5,000-song list stops: the search hiding
// its row, a page pushed over the list, a tab switch.
TEST_F(PurchaseListViewTest, APreviewInAFiveThousandSongCatalogueStops)
{
    Store(ManySongs(5000));
    Open();
    // Song 00010 is downloaded: its right icon opens its information page.
    TypeSearch("Song 0001");
    ASSERT_TRUE(WaitFor([&] { return ShownTexts(Store(), 1).size() == 10; }));
    PressIcon("Song 00010", false);
    ASSERT_EQ(Store().PreviewSongId(), 10);
    ASSERT_EQ(Icons("Song 00010"), "EF71|E88E");
    // The narrower search hides id 10, and that stops its preview.
    TypeSearch("Song 00011");
    EXPECT_TRUE(WaitFor([&] { return Store().PreviewSongId() == 0; }));

    TypeSearch("Song 0001");
    ASSERT_TRUE(WaitFor([&] { return ShownTexts(Store(), 1).size() == 10; }));
    PressIcon("Song 00010", false);
    ASSERT_EQ(Store().PreviewSongId(), 10);
    // The right icon pushes the information page, and the push stops the preview.
    PressIcon("Song 00010", true);
    Settle();
    EXPECT_EQ(Store().PreviewSongId(), 0);
    // The first tab's content is the stack holding the list; its header button goes back.
    ClsStackView& stack = *dynamic_cast<ClsStackView*>(view->dataView.tabView.TabAt(0).content.Object());
    Press(stack.HeaderButton());
    Settle();
    ASSERT_EQ(stack.TopPage(), &Store());

    PressIcon("Song 00010", false);
    ASSERT_EQ(Store().PreviewSongId(), 10);
    ShowTab(ClsDataView::playlistsTab);
    EXPECT_EQ(Store().PreviewSongId(), 0);
}

TEST_F(PurchaseListViewTest, TheStoreListAtTwoWidths)
{
    TestSong changed{.id = 2, .title = "Changed", .subtitle = "Live", .composer = "Writer Two", .downloaded = true};
    Store({{.id = 1, .title = "Downloaded", .composer = "Writer One", .downloaded = true},
           changed,
           {.id = 3, .title = "Not downloaded", .composer = "Writer Three"},
           {.id = 4, .title = "Previewed"}});
    // Each width gets a freshly opened screen, which the loop body tears down again.
    for (int32_t width : {400, 320})
    {
        Open(width, 500);
        ClsSongSet stored;
        ASSERT_TRUE(stored.LoadWhere(Text("id = 2")));
        // Past what the catalogue, read when the list was built, holds.
        stored.First()->value->version = width;
        ASSERT_TRUE(stored.First()->value->Update());
        ClsDataManager::Instance()->NotifyDataChanged();
        // "Previewed" is rendered with its preview playing.
        PressIcon("Previewed", false);
        Settle();
        EXPECT_TRUE(MatchesGolden(harness->Render(), "screens/library/store-list-" + std::to_string(width)));
        // The view, pages, harness and both singletons are dropped before the next width opens a
        // new screen.
        view.reset();
        pages = ClsSongTabPages();
        harness.reset();
        ClsPreviewPlayer::DeleteInstance();
        ClsDataManager::DestroyInstance();
    }
}

// A preview that cannot play (no file on disk and no content server known
// to fetch it from) says so, and its row does not show it as playing.
TEST_F(PurchaseListViewTest, APreviewThatCannotPlaySaysSoAndShowsNothingPlaying)
{
    Store({{.id = 1, .title = "Alpha"}, {.id = 2, .title = "Beta"}});
    Open();
    PressIcon("Alpha", false);
    ASSERT_EQ(Store().PreviewSongId(), 1);
    // From here on no file is written, and no content server is known, so Beta's preview cannot
    // start.
    previewsOnDisk = false;
    PressIcon("Beta", false);
    EXPECT_NE(dynamic_cast<ClsMessageView*>(view->ActiveModal()), nullptr);
    // The failed start also stops Alpha's preview, and neither row shows as playing.
    EXPECT_EQ(Store().PreviewSongId(), 0);
    EXPECT_EQ(Icons("Alpha"), "E1C4|F000");
    EXPECT_EQ(Icons("Beta"), "E1C4|F000");
}

TEST_F(PurchaseListViewTest, APreviewIsRefusedWhileASongPlays)
{
    Store({{.id = 1, .title = "Alpha"}});
    Open();
    // The flag is set only for this press, then cleared at once, and the message it caused is
    // checked afterwards.
    ClsArrangementPlayer::Instance()->playing = true;
    PressIcon("Alpha", false);
    ClsArrangementPlayer::Instance()->playing = false;
    EXPECT_NE(dynamic_cast<ClsMessageView*>(view->ActiveModal()), nullptr);
    EXPECT_EQ(Store().PreviewSongId(), 0);
    EXPECT_EQ(Icons("Alpha"), "E1C4|F000");
}

} // namespace

// In a window so low that the list scrolls (and the scroll view claims every
// press for a drag), a press on the icons of a row scrolled into view is
// still the icons'.
TEST_F(PurchaseListViewTest, TheIconsOfARowTakeTheirPressInALowWindow)
{
    // Twelve songs, the first renamed and marked downloaded.
    std::vector<TestSong> songs = ManySongs(12);
    songs[0].title = "Alpha";
    songs[0].downloaded = true;
    Store(songs);
    // 300 pixels is low enough that the list scrolls, as asserted below.
    Open(windowWidth, 300);
    ASSERT_GT(Store().Scroll().MaxOffset(), 0);
    // The row is brought into view first so its icons are on screen for the press.
    Store().ScrollRowIntoView(SongRow("Alpha"));
    Settle();
    PressIcon("Alpha", false);
    EXPECT_EQ(Store().PreviewSongId(), 1);
    EXPECT_EQ(Icons("Alpha"), "EF71|E88E");
    // The right icon of a downloaded song pushes a page over the list.
    PressIcon("Alpha", true);
    Settle();
    ClsStackView& stack = *dynamic_cast<ClsStackView*>(view->dataView.tabView.TabAt(0).content.Object());
    EXPECT_NE(stack.TopPage(), &Store());
}
