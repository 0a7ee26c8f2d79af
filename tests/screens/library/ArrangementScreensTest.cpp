/*
 * Drives the library's arrangement screens through a drawing harness, on top of SongScreensTest.
 * Songs are stored, the arrangements tab is opened, rows are pressed and sliders dragged. Then the
 * Arrangements, ArrangementSections, Pages and Changes tables are queried to check what was kept.
 * Plain tests first check how the transpose, capo and tempo labels are formatted.
 * ArrangementEditRefusedTest runs each kind of edit while arrangement changes cannot be written
 * and requires the stored state to stay unchanged. ArrangementUploadTest starts a local HTTPS REST
 * server and a data-manager host to check when changes are sent.
 */
#include "SongScreensFixture.h"
#include "net/LocalServer.h"
#include "net/SocketPump.h"
#include "net/TestCertificates.h"
#include "net/TestHooks.h"
#include "support/DrawingHarness.h"

#include "accounts/Client.h"
#include "accounts/Session.h"
#include "data/CurrentUser.h"
#include "data/Database.h"
#include "data/Settings.h"
#include "foundation/Variant.h"
#include "library/ChangeLogSources.h"
#include "library/Playlist.h"
#include "net/DataManager.h"
#include "screens/library/ArrangementListView.h"
#include "screens/library/ArrangementView.h"
#include "screens/library/SectionView.h"
#include "toolkit/KeyboardManager.h"
#include "toolkit/MessageView.h"
#include "toolkit/QuestionView.h"
#include "toolkit/StackView.h"
#include "toolkit/TableButtonRowView.h"
#include "toolkit/TableControlRowView.h"
#include "toolkit/TableHeaderFooterView.h"
#include "toolkit/Theme.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace
{

// Matches the id inserted by SetUp and the idUser = 7 used in the queries below.
constexpr int64_t userId = 7;

// A song key, the transposition in semitones and the capo position, with the transpose and capo
// labels expected for them.
struct LabelCase
{
    const char* key;
    int32_t pitch;
    int32_t capo;
    const char* transpose;
    const char* capoLabel;
};

TEST(ArrangementLabels, NameTheKeyPlayedAndTheKeyShown)
{
    // C raised 2 becomes D, shown as "+2 [D]". With capo 2, the capo label names the key of the
    // shapes played, two below the sounding key, which is C. G lowered 3 becomes E, and capo 1
    // then gives D#, sharp as G's spelling asks.
    const LabelCase cases[] = {{"C", 2, 2, "+2 [D]", "2 [C]"},
                               {"C", 0, 0, "Original [C]", "0 [C]"},
                               // Spelt as the song's key is: C and G take sharps, F flats.
                               {"C", -2, 0, "-2 [A#]", "0 [A#]"},
                               {"G", -3, 1, "-3 [E]", "1 [D#]"},
                               {"F", 1, 3, "+1 [Gb]", "3 [Eb]"}};
    for (const LabelCase& c : cases)
    {
        const ClsString key = ClsString::FromText(c.key);
        EXPECT_STREQ(ClsArrangementView::FormatTransposeLabel(key, c.pitch).CStr(), c.transpose) << c.pitch;
        EXPECT_STREQ(ClsArrangementView::FormatCapoLabel(key, c.pitch, c.capo).CStr(), c.capoLabel) << c.pitch;
    }
}

TEST(ArrangementLabels, TempoPrintsNegativeValuesAsTheyAre)
{
    // Negative tempos keep their own sign, positive ones gain a plus, and 0 reads "Original".
    EXPECT_STREQ(ClsArrangementView::FormatTempoLabel(-2).CStr(), "-2%");
    EXPECT_STREQ(ClsArrangementView::FormatTempoLabel(10).CStr(), "+10%");
    EXPECT_STREQ(ClsArrangementView::FormatTempoLabel(0).CStr(), "Original");
}

TEST(ArrangementLabels, SliderValuesRoundHalfAwayFromZero)
{
    // Rounding at .5 goes away from zero on both sides, so -2.5 gives -3 and 2.5 gives 3; .4
    // rounds toward zero.
    const std::pair<double, int32_t> cases[] = {{2.4, 2}, {-2.5, -3}, {2.5, 3}, {-2.4, -2}, {0.0, 0}};
    for (const auto& [value, step] : cases) EXPECT_EQ(ClsArrangementView::RoundStep(value), step) << value;
}

class ArrangementScreensTest : public SongScreensTest
{
protected:
    // Tall enough that every row of the arrangement page fits on screen, as OpenTab's comment
    // says.
    static constexpr int32_t pageHeight = 1300;

    void SetUp() override
    {
        SongScreensTest::SetUp();
        // The user row must exist before the session points at id 7, because arrangements and
        // changes are recorded for that user.
        ASSERT_TRUE(ClsDatabase::Instance().Execute(
            Text("INSERT INTO Users(id, email, password, salt, name, stripeID, maxClients) "
                 "VALUES(7, 'a@example.org', '', '', 'Ann', '', 3)")));
        ClsSession session;
        session.idUser = userId;
        SetCurrentSession(session);
        // Connects the change-log sources after the session is set, so changes made in the tests
        // are recorded.
        ConnectChangeLogSources();
    }
    void TearDown() override
    {
        // Clears the session and the current-user source before the base teardown, so no later
        // test inherits user 7.
        SetCurrentSession(ClsSession());
        ClsCurrentUser::SetSource(nullptr);
        SongScreensTest::TearDown();
    }

    ClsArrangementListView& List() { return *pages.arrangements; }
    ClsStackView& TabStack()
    {
        // A reference dynamic_cast throws if the arrangements tab's content is not a stack view,
        // which fails the test at once.
        return dynamic_cast<ClsStackView&>(*view->dataView.tabView.TabAt(ClsDataView::arrangementsTab).content);
    }
    void PressRow(ClsSectionedTableView& table, int64_t section, int64_t index)
    {
        ClsPointer<ClsTableRowView> row;
        ASSERT_TRUE(table.GetRow(section, index, row));
        // Only scrolling tables are scrolled. RunUntilIdle lets the layout settle so the press
        // lands on the row's place on screen.
        if (auto* scrolled = dynamic_cast<ClsTableView*>(&table)) scrolled->ScrollRowIntoView(row.Object());
        harness->RunUntilIdle();
        Press(*row);
        Settle();
    }
    // nullptr when another page, such as a section or a picker, is on top of the tab's stack.
    ClsArrangementView* OpenedPage() { return dynamic_cast<ClsArrangementView*>(TabStack().TopPage()); }
    // The texts of the page's headers and footers that speak of semitones.
    static std::string FooterText(const ClsView& view)
    {
        std::string found;
        // Walks the view tree depth first and joins every matching footer text in child order.
        // Returns an empty string if none mentions semitones.
        if (const auto* footer = dynamic_cast<const ClsTableHeaderFooterView*>(&view))
            if (std::string(footer->Text().CStr()).find("semitone") != std::string::npos) found = footer->Text().CStr();
        for (const auto* node = view.children.head; node; node = node->next)
            if (!node->value.IsEmpty()) found += FooterText(*node->value);
        return found;
    }
    // Tall enough for every row of the arrangement page.
    void OpenTab()
    {
        Open(windowWidth, pageHeight);
        ShowTab(ClsDataView::arrangementsTab);
    }
    // "Create New Arrangement..." and the picker's first song.
    void CreateFromFirstSong()
    {
        // Row 0 of section 0 in the list opens the song picker on the main stack, where section 1
        // lists the songs.
        PressRow(List(), 0, 0);
        ASSERT_EQ(view->stackView.TopPage(), &List().Picker());
        PressRow(List().Picker(), 1, 0);
    }
    // Of a tone song (toneHertz) when its sections' words are wanted.
    ClsArrangementView& CreateArrangement(double toneHertz = 0)
    {
        // The stored song is C, downloaded, with the given tone, so the copy has the single Verse
        // section the tests expect.
        Store({{.id = 1, .title = "Amazing grace", .key = "C", .downloaded = true, .toneHertz = toneHertz}});
        OpenTab();
        CreateFromFirstSong();
        ClsArrangementView* page = OpenedPage();
        EXPECT_NE(page, nullptr);
        return *page;
    }
    // The row of the page with the tag.
    template <typename Row>
    Row& Tagged(ClsArrangementView& page, int32_t tag)
    {
        // Checks every row of every section for the tag and scrolls the found row into view so
        // presses reach it. If none matches, the test fails and a static default row is returned
        // so the caller can go on.
        for (uint64_t section = 0; section < page.SectionCount(); ++section)
            for (uint64_t index = 0; index < page.GetRowCount(int64_t(section)); ++index)
            {
                ClsPointer<ClsTableRowView> row;
                if (page.GetRow(int64_t(section), int64_t(index), row) && row->tag == tag)
                {
                    page.ScrollRowIntoView(row.Object());
                    harness->RunUntilIdle();
                    return dynamic_cast<Row&>(*row);
                }
            }
        ADD_FAILURE() << "no row tagged " << tag;
        static Row none;
        return none;
    }
    // Drags the slider's thumb from its place to the value.
    void DragSlider(ClsTableSliderRowView& row, double value)
    {
        const ClsSliderView& slider = row.Slider();
        const auto [sliderLeft, top] = Origin(slider);
        const int32_t left = sliderLeft;
        const int32_t thumb = Theme().sliderThumbSize;
        // Maps a slider value to the x of the thumb's centre. The value's fraction of the range
        // spans the track width less the thumb, offset by half a thumb. For example, Min 0, Max
        // 10, a width of 110, thumb 10, left 0: a value of 5 gives 5 + floor(0.5 * 100) = 55.
        const auto xOf = [&](double v)
        {
            const double fraction = (v - slider.Min()) / (slider.Max() - slider.Min());
            return left + thumb / 2 + int32_t(std::floor(fraction * (slider.FinalWidth() - thumb)));
        };
        const int32_t y = top + slider.FinalHeight() / 2;
        const int32_t fromX = xOf(slider.Value());
        const int32_t toX = xOf(value);
        harness->PointerDown(fromX, y);
        // Five moves, 200 ms apart, carry the thumb gradually from its place to the target instead
        // of in one jump.
        for (int32_t step = 1; step <= 5; ++step)
        {
            harness->Advance(200);
            harness->PointerMove(fromX + (toX - fromX) * step / 5, y);
        }
        harness->PointerUp(toX, y);
        harness->RunUntilIdle();
    }
    std::string Label(ClsTableSliderRowView& row) { return row.Label().Text().CStr(); }
    // The page of the arrangement's first section, opened from its page.
    ClsSectionView& OpenFirstSection(ClsArrangementView& page)
    {
        // Row 0 of section 2 on the arrangement page is its first section, here "Verse".
        PressRow(page, 2, 0);
        auto* section = dynamic_cast<ClsSectionView*>(TabStack().TopPage());
        EXPECT_NE(section, nullptr);
        return *section;
    }
    // The section page's row in its section: 0 the name, 1 the lyrics, 2 the
    // vocals, 3 the reset.
    template <typename Row> Row& SectionRow(ClsSectionView& section, int64_t part)
    {
        ClsPointer<ClsTableRowView> row;
        EXPECT_TRUE(section.GetRow(part, 0, row));
        return dynamic_cast<Row&>(*row);
    }
    // The first lyric row's editor opened, its text replaced, and back.
    void EditLyrics(ClsSectionView& section, const char* text)
    {
        PressRow(section, 1, 0);
        auto* editor = dynamic_cast<ClsLyricEditView*>(TabStack().TopPage());
        ASSERT_NE(editor, nullptr);
        Press(editor->Edit());
        // Select-all followed by paste replaces the lyric text rather than adding to it. The
        // header button then returns to the section page.
        harness->Command(ClsKeyboardManager::commandSelectAll);
        harness->Command(ClsKeyboardManager::commandPaste, text);
        Press(TabStack().HeaderButton());
        Settle();
    }
    void DismissMessage()
    {
        // Fails if no message view is the active modal; pressing OK closes it and lets the screens
        // settle.
        auto* message = dynamic_cast<ClsMessageView*>(view->ActiveModal());
        ASSERT_NE(message, nullptr);
        Press(message->OkButton());
        Settle();
    }
    int64_t Changes(const char* where)
    {
        // Counts change rows of table 3 that meet the given condition; callers pass "1 = 1" to
        // count them all.
        return QueryInt((std::string("SELECT COUNT(*) FROM Changes WHERE idTable = 3 AND ") + where).c_str());
    }
};

TEST_F(ArrangementScreensTest, CreateCopiesTheSongsArrangementRecordsItAndOpensItsPage)
{
    ClsArrangementView& page = CreateArrangement();
    EXPECT_EQ(QueryInt("SELECT COUNT(*) FROM Arrangements WHERE idUser = 7 AND idSong = 1"), 1);
    // The copy adds exactly one section row outside arrangement 1001.
    EXPECT_EQ(QueryInt("SELECT COUNT(*) FROM ArrangementSections WHERE idArrangement <> 1001"), 1);
    EXPECT_EQ(Changes("change = 1 AND idUser = 7"), 1);
    EXPECT_TRUE(page.Arrangement().userOwned);
    // The new page's section 2 lists the copied Verse section.
    EXPECT_EQ(ShownTexts(page, 2), std::vector<std::string>{"Verse"});
    // Listed once its page closes.
    Press(TabStack().HeaderButton());
    Settle();
    EXPECT_EQ(ShownTexts(List(), 1), std::vector<std::string>{"Amazing grace"});
}

TEST_F(ArrangementScreensTest, ACopyOfAnArrangementThatNoLongerLoadsStoresNothingAndSaysSo)
{
    Store({{.id = 1, .title = "Amazing grace", .downloaded = true}});
    OpenTab();
    PressRow(List(), 0, 0);
    // Gone since the picker listed it.
    ASSERT_TRUE(ClsDatabase::Instance().Execute(Text("DELETE FROM ArrangementSections")));
    ASSERT_TRUE(ClsDatabase::Instance().Execute(Text("DELETE FROM Arrangements")));
    ClsArrangement::Cache().Clear();
    PressRow(List().Picker(), 1, 0);
    EXPECT_EQ(QueryInt("SELECT COUNT(*) FROM Arrangements"), 0);
    EXPECT_EQ(QueryInt("SELECT COUNT(*) FROM Changes"), 0);
    // No arrangement or change is stored, a message is shown, and no arrangement page opens.
    EXPECT_NE(dynamic_cast<ClsMessageView*>(view->ActiveModal()), nullptr);
    EXPECT_EQ(OpenedPage(), nullptr);
}

// Without a client id no arrangement can be made here: the operator learns
// why, not only that it failed.
TEST_F(ArrangementScreensTest, ACopyRefusedToAComputerNotRegisteredSaysWhy)
{
    Store({{.id = 1, .title = "Amazing grace", .downloaded = true}});
    OpenTab();
    // Drops the stored client id after the tab opens, so the copy is refused when it is recorded.
    ClsDatabase::Instance().ForgetClientId();
    CreateFromFirstSong();
    EXPECT_EQ(ShownMessage(),
              "Failed to insert arrangement: this computer is not registered with the Lumivox server yet.");
    EXPECT_EQ(QueryInt("SELECT COUNT(*) FROM Arrangements WHERE idUser = 7"), 0);
    EXPECT_EQ(OpenedPage(), nullptr);
}

TEST_F(ArrangementScreensTest, ArrangementsAreListedBySongTitle)
{
    Store({{.id = 1, .title = "B song", .downloaded = true}, {.id = 2, .title = "A song", .downloaded = true}});
    OpenTab();
    EXPECT_TRUE(ShownTexts(List(), 1).empty());
    // The picker lists songs by title, so its first row is "A song" although that song's id is 2.
    CreateFromFirstSong(); // A song, first in the picker
    Press(TabStack().HeaderButton());
    Settle();
    PressRow(List(), 0, 0);
    // Row 1 of the picker is "B song", the second arrangement made.
    PressRow(List().Picker(), 1, 1);
    Press(TabStack().HeaderButton());
    Settle();
    // The list shows the titles in order, even though B was stored first.
    EXPECT_EQ(ShownTexts(List(), 1), (std::vector<std::string>{"A song", "B song"}));
}

TEST_F(ArrangementScreensTest, SynchronizeWithNothingToAskSaysSoAndLeavesTheListFree)
{
    OpenTab();
    // Row 1 of the list's first section asks for synchronizing; with no songs stored there is
    // nothing to ask.
    PressRow(List(), 0, 1);
    EXPECT_FALSE(List().Spinning());
    EXPECT_NE(dynamic_cast<ClsMessageView*>(view->ActiveModal()), nullptr);
}

// The operator's own picture, its path typed over the chooser, becomes the
// arrangement's background, and the arrangement's page comes back.
TEST_F(ArrangementScreensTest, AnOwnPictureTypedOverTheChooserBringsTheArrangementBack)
{
    ClsArrangementView& page = CreateArrangement();
    Press(Tagged<ClsTableRowView>(page, ClsArrangementView::tagBackground));
    Settle();
    // The typed path comes from a helper that fails the test if the import does not complete.
    ASSERT_NO_FATAL_FAILURE(ImportTypedPicture(TabStack()));
    EXPECT_EQ(TabStack().TopPage(), &page);
    // The stored background path starts with "User/", the folder given to the operator's own
    // pictures.
    EXPECT_EQ(QueryText("SELECT background FROM Arrangements WHERE idUser = 7").rfind("User/", 0), 0u);
}

// At any depth of the catalogue's folders.
TEST_F(ArrangementScreensTest, ABackgroundFromACatalogueFolderBringsTheArrangementBack)
{
    ServeCatalogue();
    ClsArrangementView& page = CreateArrangement();
    // The page count is taken before the pick, so each depth can show that every folder page
    // opened on the way has been closed again.
    const uint64_t pages = TabStack().PageCount();
    for (const int32_t depth : {1, 2})
    {
        SCOPED_TRACE(depth);
        ASSERT_NO_FATAL_FAILURE(PickGradientInFolder(
            Tagged<ClsTableRowView>(page, ClsArrangementView::tagBackground), TabStack(), depth));
        EXPECT_EQ(TabStack().TopPage(), &page);
        EXPECT_EQ(TabStack().PageCount(), pages);
        // The picked gradient's two colours are stored together in the arrangement row, joined by
        // a space for comparison.
        EXPECT_EQ(QueryText("SELECT colourFrom || ' ' || colourTo FROM Arrangements WHERE idUser = 7"),
                  std::to_string(pickedFrom) + " " + std::to_string(pickedTo));
    }
}

// The transposition footer names what the engine chosen in the audio
// settings lets the vocals do: "Fast" one semitone; back to "Auto", chosen
// while the page waits on its tab, two.
TEST_F(ArrangementScreensTest, TheTransposeFooterFollowsTheEngineChosenMeanwhile)
{
    ClsVariant fast = ClsVariant::FromInt(-1);
    ASSERT_TRUE(ClsSettings::Instance().Set(Text("pitchChoice"), fast));
    ClsArrangementView& page = CreateArrangement();
    EXPECT_NE(FooterText(page).find("one semitone either side"), std::string::npos) << FooterText(page);
    // The engine setting changes while another tab is showing, so the footer must update when the
    // arrangements tab comes back.
    ShowTab(ClsDataView::songsTab);
    ClsVariant automatic = ClsVariant::FromInt(0);
    ASSERT_TRUE(ClsSettings::Instance().Set(Text("pitchChoice"), automatic));
    ShowTab(ClsDataView::arrangementsTab);
    ASSERT_EQ(OpenedPage(), &page);
    EXPECT_NE(FooterText(page).find("two semitones either side"), std::string::npos) << FooterText(page);
}

TEST_F(ArrangementScreensTest, ANameTypedJustBeforeBackIsStoredWithItsChange)
{
    ClsArrangementView& page = CreateArrangement();
    auto& name = Tagged<ClsTableEditRowView>(page, ClsArrangementView::tagName);
    Press(name.Edit());
    harness->Type("Evening");
    // Back at once: the name's delay has not run out.
    Press(TabStack().HeaderButton());
    harness->RunUntilIdle();
    EXPECT_EQ(QueryText("SELECT name FROM Arrangements WHERE idUser = 7"), "Evening");
    // The name is stored with exactly one change that carries it.
    EXPECT_EQ(Changes("object LIKE '%Evening%'"), 1);
}

TEST_F(ArrangementScreensTest, ANameIsStoredAfterItsDelayAndWhenTheFieldLosesFocus)
{
    ClsArrangementView& page = CreateArrangement();
    auto& name = Tagged<ClsTableEditRowView>(page, ClsArrangementView::tagName);
    Press(name.Edit());
    harness->Type("Morning");
    // One millisecond short of the delay, nothing has been stored yet.
    harness->Advance(ClsArrangementView::nameDelayMs - 1);
    harness->RunUntilIdle();
    EXPECT_EQ(QueryText("SELECT name FROM Arrangements WHERE idUser = 7"), "");
    // WaitFor keeps going until the delayed store writes the name.
    ASSERT_TRUE(WaitFor([&] { return QueryText("SELECT name FROM Arrangements WHERE idUser = 7") == "Morning"; }));
    EXPECT_EQ(Title(page), "Morning");
    harness->Type(" service");
    // Pressing the capo's label moves the focus away before the delay.
    auto& capo = Tagged<ClsTableSliderRowView>(page, ClsArrangementView::tagCapo);
    const auto [left, top] = Origin(capo);
    // The click lands 20 pixels into the capo row, on its label, away from the slider.
    harness->Click(left + 20, top + capo.FinalHeight() / 2);
    harness->RunUntilIdle();
    EXPECT_EQ(QueryText("SELECT name FROM Arrangements WHERE idUser = 7"), "Morning service");
    // The longer name rewrites the same change row instead of adding another.
    EXPECT_EQ(Changes("change = 1 AND object LIKE '%Morning service%'"), 1);
}

TEST_F(ArrangementScreensTest, QuitStoresANameStillWaitingForItsDelay)
{
    ClsArrangementView& page = CreateArrangement();
    Press(Tagged<ClsTableEditRowView>(page, ClsArrangementView::tagName).Edit());
    harness->Type("Late");
    // What the program does as it stops, before the screens go.
    pages.StoreEdits();
    EXPECT_EQ(QueryText("SELECT name FROM Arrangements WHERE idUser = 7"), "Late");
    EXPECT_EQ(Changes("object LIKE '%Late%'"), 1);
}

TEST_F(ArrangementScreensTest, TheTransposeSliderStoresWholeStepsAndRelabelsTheCapo)
{
    ClsArrangementView& page = CreateArrangement();
    auto& transpose = Tagged<ClsTableSliderRowView>(page, ClsArrangementView::tagTranspose);
    // The drag ends at 2.4, which is stored as 2. The thumb snaps to 2.0 and the capo label
    // follows the new key, D.
    DragSlider(transpose, 2.4);
    EXPECT_EQ(page.Arrangement().pitchChange, 2);
    EXPECT_EQ(transpose.Slider().Value(), 2.0);
    EXPECT_EQ(Label(transpose), "+2 [D]");
    auto& capo = Tagged<ClsTableSliderRowView>(page, ClsArrangementView::tagCapo);
    EXPECT_EQ(Label(capo), "0 [D]");
    // Capo 2 under D is played in C shapes, as the label test above also shows.
    DragSlider(capo, 2.0);
    EXPECT_EQ(Label(capo), "2 [C]");
    // Both values are stored in the same arrangement row.
    EXPECT_EQ(QueryText("SELECT pitchChange || ',' || capoPosition FROM Arrangements WHERE idUser = 7"), "2,2");
    auto& tempo = Tagged<ClsTableSliderRowView>(page, ClsArrangementView::tagTempo);
    DragSlider(tempo, -2.0);
    EXPECT_EQ(Label(tempo), "-2%");
    EXPECT_EQ(QueryInt("SELECT tempoChange FROM Arrangements WHERE idUser = 7"), -2);
    // One row for the new arrangement, rewritten with each edit until uploaded.
    EXPECT_EQ(Changes("1 = 1"), 1);
}

TEST_F(ArrangementScreensTest, TheSectionsOpenTheirEditorsAndAnUnchangedOrderWritesNothing)
{
    ClsArrangementView& page = CreateArrangement();
    // The change's text is kept so that an unchanged section order can be shown to leave it
    // untouched.
    const std::string before = QueryText("SELECT object FROM Changes");
    PressRow(page, 2, 0);
    auto* section = dynamic_cast<ClsSectionView*>(TabStack().TopPage());
    ASSERT_NE(section, nullptr);
    EXPECT_EQ(Title(*section), "Verse");
    Press(TabStack().HeaderButton());
    Settle();
    ASSERT_EQ(OpenedPage(), &page);
    ASSERT_NE(page.SectionsHeader(), nullptr);
    Press(page.SectionsHeader()->Button());
    Settle();
    // The section editor opens on the main stack, not on the tab's stack.
    ASSERT_EQ(view->stackView.TopPage(), &page.SectionEditor());
    EXPECT_EQ(ShownTexts(page.SectionEditor(), 0), std::vector<std::string>{"Verse"});
    Press(view->stackView.HeaderButton());
    Settle();
    EXPECT_EQ(QueryText("SELECT object FROM Changes"), before);
    EXPECT_EQ(Changes("1 = 1"), 1);
}

TEST_F(ArrangementScreensTest, DeleteAsksThenRemovesTheArrangementAndRecordsIt)
{
    ClsArrangementView& page = CreateArrangement();
    Press(Tagged<ClsTableButtonRowView>(page, ClsArrangementView::tagDelete));
    Settle();
    // Answers the confirmation question, and fails the test if no question is shown.
    ASSERT_NO_FATAL_FAILURE(AnswerYes());
    EXPECT_EQ(QueryInt("SELECT COUNT(*) FROM Arrangements WHERE idUser = 7"), 0);
    EXPECT_EQ(Changes("change = -1"), 1);
    // After the deletion, the tab goes back to the list, which is now empty.
    EXPECT_EQ(TabStack().TopPage(), &List());
    EXPECT_TRUE(ShownTexts(List(), 1).empty());
}

// The deletion takes the arrangement out of the playlists that play it; when
// the change of such a playlist cannot be written (a full disk, say), nothing
// is deleted and the operator is told why.
TEST_F(ArrangementScreensTest, ADeletionWhosePlaylistChangeCannotBeWrittenDeletesNothingAndSaysWhy)
{
    ClsArrangementView& page = CreateArrangement();
    const int64_t created = QueryInt("SELECT id FROM Arrangements WHERE idUser = 7");
    ClsPlaylist playlist;
    playlist.idUser = userId;
    playlist.name = Text("Morning");
    auto item = ClsPointer<ClsPlaylistItem>::FromObject(new ClsPlaylistItem());
    item->idArrangement = created;
    playlist.items.Append(item);
    ASSERT_TRUE(playlist.Insert());
    const int64_t changesBefore = Changes("1 = 1");
    // Only playlist changes are refused, so the deletion itself could be written but must not be.
    ASSERT_NO_FATAL_FAILURE(RefuseChanges(ClsChange::TablePlaylists));
    Press(Tagged<ClsTableButtonRowView>(page, ClsArrangementView::tagDelete));
    Settle();
    ASSERT_NO_FATAL_FAILURE(AnswerYes());
    EXPECT_EQ(ShownMessage(), "Failed to delete Arrangement: database or disk is full.");
    EXPECT_EQ(QueryInt("SELECT COUNT(*) FROM Arrangements WHERE idUser = 7"), 1);
    const std::string items =
        "SELECT COUNT(*) FROM PlaylistItems WHERE idArrangement = " + std::to_string(created);
    EXPECT_EQ(QueryInt(items.c_str()), 1);
    // Neither the arrangement's delete change nor any change of table 4 is written.
    EXPECT_EQ(Changes("1 = 1"), changesBefore);
    EXPECT_EQ(Changes("change = -1"), 0);
    EXPECT_EQ(QueryInt("SELECT COUNT(*) FROM Changes WHERE idTable = 4"), 0);
    // The arrangement's page stays open.
    EXPECT_EQ(OpenedPage(), &page);
}

TEST_F(ArrangementScreensTest, TheArrangementPages)
{
    Store({{.id = 1, .title = "Amazing grace", .key = "C", .downloaded = true}});
    OpenTab();
    CreateFromFirstSong();
    Press(TabStack().HeaderButton());
    Settle();
    // Golden images are compared at each stage: the list, the page, and the page after all three
    // sliders have moved.
    EXPECT_TRUE(MatchesGolden(harness->Render(), "screens/library/arrangement-list"));
    PressRow(List(), 1, 0);
    EXPECT_TRUE(MatchesGolden(harness->Render(), "screens/library/arrangement-page"));
    ClsArrangementView* page = OpenedPage();
    ASSERT_NE(page, nullptr);
    DragSlider(Tagged<ClsTableSliderRowView>(*page, ClsArrangementView::tagTranspose), 2.0);
    DragSlider(Tagged<ClsTableSliderRowView>(*page, ClsArrangementView::tagCapo), 2.0);
    DragSlider(Tagged<ClsTableSliderRowView>(*page, ClsArrangementView::tagTempo), 10.0);
    Settle();
    EXPECT_TRUE(MatchesGolden(harness->Render(), "screens/library/arrangement-page-changed"));
}

class ArrangementEditRefusedTest : public ArrangementScreensTest,
                                   public testing::WithParamInterface<RefusedEdit<ArrangementEditRefusedTest>>
{
protected:
    // The user's arrangements, their sections with their names, vocals and
    // pages, and the changes, as stored.
    std::string Stored()
    {
        // Joins four parts with '/': the user's arrangements with their settings, their sections
        // in sequence, the lyrics of section pages, and the change objects. Any write shows up as
        // a different string.
        return QueryText(
            "SELECT (SELECT COUNT(*) || ':' || ifnull(group_concat(name || ',' || pitchChange || ',' || "
            "capoPosition || ',' || tempoChange), '') FROM Arrangements WHERE idUser = 7) || '/' || (SELECT "
            "ifnull(group_concat(idSection || ',' || name || ',' || playVocals), '') FROM (SELECT * FROM "
            "ArrangementSections WHERE idArrangement IN (SELECT id FROM Arrangements WHERE idUser = 7) ORDER BY "
            "sequence)) || '/' || (SELECT ifnull(group_concat(idArrangementSection || ',' || lyrics), '') FROM "
            "Pages WHERE idArrangementSection IS NOT NULL AND idArrangementSection <> 0) || '/' || (SELECT "
            "ifnull(group_concat(object), '') FROM Changes)");
    }
    void Refuse()
    {
        // The state is captured before refusing, so whatever the edit does after that must leave
        // it the same.
        before = Stored();
        ASSERT_NO_FATAL_FAILURE(RefuseChanges(ClsChange::TableArrangements));
    }

public:
    void Rename()
    {
        ClsArrangementView& page = CreateArrangement();
        ASSERT_NO_FATAL_FAILURE(Refuse());
        Press(Tagged<ClsTableEditRowView>(page, ClsArrangementView::tagName).Edit());
        harness->Type("Evening");
        Press(TabStack().HeaderButton());
        Settle();
    }
    void Transpose()
    {
        ClsArrangementView& page = CreateArrangement();
        ASSERT_NO_FATAL_FAILURE(Refuse());
        DragSlider(Tagged<ClsTableSliderRowView>(page, ClsArrangementView::tagTranspose), 2.0);
    }
    // Of Verse, End: the verse is taken out, the end alone plays.
    void SectionOrder()
    {
        // A tone song, so the sections carry words and the order editor has a section list to work
        // with.
        Store({{.id = 1, .title = "Amazing grace", .key = "C", .downloaded = true, .toneHertz = 440}});
        OpenTab();
        CreateFromFirstSong();
        ClsArrangementView* page = OpenedPage();
        ASSERT_NE(page, nullptr);
        ASSERT_NE(page->SectionsHeader(), nullptr);
        Press(page->SectionsHeader()->Button());
        Settle();
        ClsSectionListEditView& editor = page->SectionEditor();
        ASSERT_EQ(view->stackView.TopPage(), &editor);
        ASSERT_NO_FATAL_FAILURE(Refuse());
        ClsPointer<ClsTableRowView> available;
        ASSERT_TRUE(editor.GetRow(1, 1, available));
        // Drags row 0 of the used sections down to the middle of row 1 of the available ones,
        // which takes Verse out of the order.
        DragRow(editor, 0, 0, Origin(*available).second + available->FinalHeight() / 2);
        ASSERT_TRUE(editor.Modified());
        Press(view->stackView.HeaderButton());
        Settle();
    }
    void Create()
    {
        Store({{.id = 1, .title = "Amazing grace", .key = "C", .downloaded = true}});
        OpenTab();
        ASSERT_NO_FATAL_FAILURE(Refuse());
        CreateFromFirstSong();
        // Creating an arrangement while its change is refused leaves no arrangement page open.
        EXPECT_EQ(OpenedPage(), nullptr);
    }
    // Typed on the section's page just before Back.
    void SectionName()
    {
        ClsSectionView& section = OpenFirstSection(CreateArrangement(440));
        ASSERT_NO_FATAL_FAILURE(Refuse());
        Press(SectionRow<ClsTableEditRowView>(section, 0).Edit());
        harness->Type("Refrain");
        Press(TabStack().HeaderButton());
        Settle();
    }
    void SectionVocals()
    {
        ClsSectionView& section = OpenFirstSection(CreateArrangement(440));
        ASSERT_NO_FATAL_FAILURE(Refuse());
        ClsToggleView& toggle = SectionRow<ClsTableToggleRowView>(section, 2).Toggle();
        // Presses the toggle a quarter of the way across its width, which selects value 1.
        Press(toggle, 0.25);
        Settle();
        EXPECT_EQ(toggle.Selected(), 1);
    }
    void SectionLyrics()
    {
        ClsSectionView& section = OpenFirstSection(CreateArrangement(440));
        ASSERT_NO_FATAL_FAILURE(Refuse());
        EditLyrics(section, "[G]Own words");
        EXPECT_EQ(ShownTexts(section, 1), std::vector<std::string>{"Amazing grace"});
    }
    // Of a section with its own name, vocals and words.
    void SectionReset()
    {
        ClsSectionView& section = OpenFirstSection(CreateArrangement(440));
        Press(SectionRow<ClsTableEditRowView>(section, 0).Edit());
        harness->Type("Refrain");
        Press(SectionRow<ClsTableToggleRowView>(section, 2).Toggle(), 0.25);
        Settle();
        ASSERT_NO_FATAL_FAILURE(EditLyrics(section, "Own words"));
        // "(none)" means no message was shown, so these edits were written before the refusal
        // starts.
        ASSERT_EQ(ShownMessage(), "(none)");
        ASSERT_NO_FATAL_FAILURE(Refuse());
        Press(SectionRow<ClsTableButtonRowView>(section, 3));
        Settle();
        // The reset is refused, so the section keeps its own name ("Verse" with "Refrain" typed
        // after it) and its own words.
        EXPECT_EQ(Title(section), "VerseRefrain");
        EXPECT_EQ(ShownTexts(section, 1), std::vector<std::string>{"Own words"});
    }

    std::string before;
};

// An edit whose change cannot be written (a full disk, say) is not stored
// either: kept here alone, it would never reach the server nor the other
// computers. The operator is told why.
TEST_P(ArrangementEditRefusedTest, IsNotStoredAndSaysWhy)
{
    // Calls the parameter's member function on this fixture; a fatal failure inside it stops the
    // test.
    ASSERT_NO_FATAL_FAILURE((this->*GetParam().edit)());
    EXPECT_EQ(ShownMessage(), GetParam().message);
    EXPECT_EQ(Stored(), before);
}

using ArrangementEdit = RefusedEdit<ArrangementEditRefusedTest>;

// Each entry gives a test name suffix, the edit to perform and the message it must show.
INSTANTIATE_TEST_SUITE_P(
    Edits, ArrangementEditRefusedTest,
    testing::Values(
        ArrangementEdit{"Name", &ArrangementEditRefusedTest::Rename,
                        "Failed to record the arrangement's change: database or disk is full"},
        ArrangementEdit{"Transpose", &ArrangementEditRefusedTest::Transpose,
                        "Failed to record the arrangement's change: database or disk is full"},
        ArrangementEdit{"SectionOrder", &ArrangementEditRefusedTest::SectionOrder,
                        "Failed to record the arrangement's change: database or disk is full"},
        ArrangementEdit{"NewArrangement", &ArrangementEditRefusedTest::Create,
                        "Failed to record the new arrangement for upload: database or disk is full"},
        ArrangementEdit{"SectionName", &ArrangementEditRefusedTest::SectionName,
                        "Failed to record the arrangement's change: database or disk is full"},
        ArrangementEdit{"SectionVocals", &ArrangementEditRefusedTest::SectionVocals,
                        "Failed to record the arrangement's change: database or disk is full"},
        ArrangementEdit{"SectionLyrics", &ArrangementEditRefusedTest::SectionLyrics,
                        "Failed to record the arrangement's change: database or disk is full"},
        ArrangementEdit{"SectionReset", &ArrangementEditRefusedTest::SectionReset,
                        "Failed to record the arrangement's change: database or disk is full"}),
    RefusedEditName<ArrangementEditRefusedTest>);

// The same name stored again once changes can be written goes with its
// change: the refused one left nothing that takes it for recorded.
TEST_F(ArrangementScreensTest, ARefusedEditMadeAgainIsStoredWithItsChange)
{
    ClsArrangementView& page = CreateArrangement();
    ASSERT_NO_FATAL_FAILURE(RefuseChanges(ClsChange::TableArrangements));
    Press(Tagged<ClsTableEditRowView>(page, ClsArrangementView::tagName).Edit());
    harness->Type("Evening");
    // Storing the name while changes are refused shows the message and writes nothing.
    pages.StoreEdits();
    ASSERT_EQ(ShownMessage(), "Failed to record the arrangement's change: database or disk is full");
    ASSERT_NO_FATAL_FAILURE(AcceptChanges(ClsChange::TableArrangements));
    // Once changes are accepted, storing again writes the same name and records exactly one change
    // for it.
    pages.StoreEdits();
    EXPECT_EQ(QueryText("SELECT name FROM Arrangements WHERE idUser = 7"), "Evening");
    EXPECT_EQ(Changes("object LIKE '%Evening%'"), 1);
}

// The same holds for the section's page, opened over the arrangement's: the
// name refused there is stored with its change when it is stored again (at
// quit), and the words refused there are neither shown nor carried by the
// change of the next edit, which would send the server words this computer
// never kept.
TEST_F(ArrangementScreensTest, ARefusedSectionEditLeavesNothingForTheNextToCarry)
{
    ClsSectionView& section = OpenFirstSection(CreateArrangement(440));
    ASSERT_NO_FATAL_FAILURE(RefuseChanges(ClsChange::TableArrangements));
    ASSERT_NO_FATAL_FAILURE(EditLyrics(section, "Refused words"));
    ASSERT_NO_FATAL_FAILURE(DismissMessage());
    // Typing after the existing name gives "VerseRefrain", which is refused at first and stored
    // once changes are accepted.
    Press(SectionRow<ClsTableEditRowView>(section, 0).Edit());
    harness->Type("Refrain");
    pages.StoreEdits();
    ASSERT_EQ(ShownMessage(), "Failed to record the arrangement's change: database or disk is full");
    ASSERT_NO_FATAL_FAILURE(DismissMessage());
    EXPECT_EQ(Title(section), "Verse");
    EXPECT_EQ(ShownTexts(section, 1), std::vector<std::string>{"Amazing grace"});

    ASSERT_NO_FATAL_FAILURE(AcceptChanges(ClsChange::TableArrangements));
    pages.StoreEdits();
    EXPECT_EQ(ShownMessage(), "(none)");
    EXPECT_EQ(QueryText("SELECT name FROM ArrangementSections WHERE idArrangement IN "
                        "(SELECT id FROM Arrangements WHERE idUser = 7) ORDER BY sequence"),
              "VerseRefrain");
    EXPECT_EQ(Changes("object LIKE '%VerseRefrain%'"), 1);
    // The refused words reach neither a change nor the Pages table, even though a later edit of
    // the same section is recorded.
    EXPECT_EQ(Changes("object LIKE '%Refused words%'"), 0);
    EXPECT_EQ(QueryInt("SELECT COUNT(*) FROM Pages WHERE lyrics LIKE '%Refused words%'"), 0);
}

// The changes go to the REST test server once the page has closed: 3 s after
// the last close, and not while the player plays.
class ArrangementUploadTest : public ArrangementScreensTest
{
protected:
    void SetUp() override
    {
        // The test certificate authority must be trusted before the base SetUp runs and before the
        // server is started with its key and certificate.
        ASSERT_TRUE(ClsTestCertificates::Get().ok);
        ClsTestCertificates::Get().TrustTestCa();
        ArrangementScreensTest::SetUp();
        const ClsTestCertificates& certificates = ClsTestCertificates::Get();
        ASSERT_TRUE(server.Start("rest_server.py",
                                 {"--port", std::to_string(TestHttpsPort()), "--cert", certificates.Pem("server"),
                                  "--key", certificates.Key("server"), "--log", LogPath()}));
        // A registered installation: the upload goes alone.
        int32_t version = 0;
        ASSERT_TRUE(ClsSettings::Instance().GetInt(Text("version"), version));
        ClsClient client;
        client.id = 99;
        client.name = Text("Linux PC");
        client.buildVersion = ClsDataManager::buildVersion;
        client.databaseVersion = version;
        ASSERT_TRUE(client.Insert());
        ClsVariant since = ClsVariant::FromString(Text("2024-05-01 10:00:00"));
        ASSERT_TRUE(ClsSettings::Instance().Set(Text("changeLastSychronization"), since));
        ClsDataManagerHost host;
        host.hasInternetConnection = [] { return true; };
        // The host reads playerBusy from the fixture, so a test can start and stop the "player"
        // between timer ticks.
        host.playerBusy = [this] { return playerBusy; };
        host.showMessage = [](const ClsString&, const ClsString&) {};
        ClsDataManager::SetHost(host);
    }
    void TearDown() override
    {
        ArrangementScreensTest::TearDown();
        // Replaces the host with an empty one before the server stops, so no later test uses these
        // lambdas.
        ClsDataManager::SetHost(ClsDataManagerHost());
        server.Stop();
    }
    std::string LogPath() const { return folder.Path() + "requests.log"; }
    std::vector<std::string> Requests() const
    {
        std::vector<std::string> lines;
        std::ifstream file(LogPath());
        for (std::string line; std::getline(file, line);) lines.push_back(line);
        return lines;
    }
    // The upload timer's tick after the clock moved on.
    void TickAfter(uint64_t milliseconds)
    {
        harness->Advance(milliseconds);
        ClsDataManager::Instance()->OnMessage(0, 0);
    }
    bool UploadDone()
    {
        // Pumps sockets and idle work until the queue is empty and the server has logged at least
        // one request.
        return PumpSocketsUntil(
            [&]
            {
                harness->RunUntilIdle();
                return ClsDataManager::Instance()->Queue().count == 0 && !Requests().empty();
            });
    }

    ClsLocalServer server;
    bool playerBusy = false;
};

TEST_F(ArrangementUploadTest, ACreatedArrangementIsUploadedThreeSecondsAfterItsPageCloses)
{
    CreateArrangement();
    // The page tells the list as its slide begins.
    Press(TabStack().HeaderButton());
    harness->RunUntilIdle();
    // One millisecond short of the upload delay, nothing has been queued yet.
    TickAfter(ClsDataManager::uploadDelayMs - 1);
    EXPECT_EQ(ClsDataManager::Instance()->Queue().count, 0u);
    TickAfter(1);
    ASSERT_TRUE(UploadDone()) << Requests().size();
    const std::vector<std::string> requests = Requests();
    ASSERT_EQ(requests.size(), 1u);
    // The single request is a PATCH to /changes/ that carries the arrangement's change for table
    // 3.
    EXPECT_EQ(requests[0].rfind("PATCH\t/changes/", 0), 0u) << requests[0];
    EXPECT_NE(requests[0].find("\"idTable\":3"), std::string::npos) << requests[0];
    // Once uploaded, the change row is marked.
    EXPECT_EQ(Changes("uploaded IS NOT NULL"), 1);
}

TEST_F(ArrangementUploadTest, ASavedEditWaitsForThePlayerToStop)
{
    ClsArrangementView& page = CreateArrangement();
    DragSlider(Tagged<ClsTableSliderRowView>(page, ClsArrangementView::tagCapo), 3.0);
    EXPECT_EQ(Changes("1 = 1"), 1);
    Press(TabStack().HeaderButton());
    Settle();
    // A song starts before the delay is out.
    playerBusy = true;
    // Two full delays pass while the player is busy, and nothing is queued or sent.
    TickAfter(ClsDataManager::uploadDelayMs);
    TickAfter(ClsDataManager::uploadDelayMs);
    harness->RunUntilIdle();
    EXPECT_EQ(ClsDataManager::Instance()->Queue().count, 0u);
    EXPECT_TRUE(Requests().empty());
    playerBusy = false;
    // Once the player stops, the next tick after the delay sends the edit, with capo 3 in the
    // request body.
    TickAfter(ClsDataManager::uploadDelayMs);
    ASSERT_TRUE(UploadDone());
    ASSERT_EQ(Requests().size(), 1u);
    EXPECT_NE(Requests()[0].find("capoPosition\":3"), std::string::npos) << Requests()[0];
}

} // namespace
