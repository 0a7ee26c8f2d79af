/*
 * Screen tests for the playlist pages, each starting from the fixture's user 7 and from playlists
 * stored directly in the database. The tests press, type and drag through the harness, then
 * compare what the pages show with the Playlists, PlaylistItems and Changes tables. A typed name
 * is stored after a pause in the typing, when the field loses focus, or when the page is left. The
 * items editor holds its drags and drops until Done, quit, or opening the song picker. When
 * writing a change is refused, nothing is stored and the database's reason is shown; a
 * parameterised suite checks this for four edits.
 */
#include "PlaylistScreensFixture.h"
#include "support/DrawingHarness.h"

#include "playback/ArrangementPlayer.h"
#include "toolkit/KeyboardManager.h"
#include "toolkit/MessageView.h"
#include "toolkit/QuestionView.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

TEST_F(PlaylistScreensTest, ANameTypedJustBeforeBackIsStoredWithItsChange)
{
    StorePlaylist("Zed");
    ClsPlaylistView& page = CreatePlaylist();
    ClsPointer<ClsTableRowView> nameRow;
    ASSERT_TRUE(page.GetRow(1, 0, nameRow));
    // Pressing the name row's edit field gives it the focus, so the typed text goes there.
    Press(dynamic_cast<ClsTableEditRowView&>(*nameRow).Edit());
    harness->Type("Evening");
    // Back at once: the name's delay has not run out.
    Press(TabStack().HeaderButton());
    harness->RunUntilIdle();
    // The new playlist is the only one not named Zed.
    EXPECT_EQ(QueryText("SELECT name FROM Playlists WHERE name <> 'Zed'"), "Evening");
    Settle();
    // Exactly one change with change 1 carries the typed name, so the name went into the
    // creation's record instead of into a second change.
    EXPECT_EQ(QueryInt("SELECT COUNT(*) FROM Changes WHERE idTable = 4 AND change = 1 AND object LIKE '%Evening%'"),
              1);
    // Sorting puts the new "Evening" before "Zed".
    EXPECT_EQ(ListedNames(), (std::vector<std::string>{"Evening", "Zed"}));
}

TEST_F(PlaylistScreensTest, ANameIsStoredOnceTheTypingPausesAndTitlesThePage)
{
    StorePlaylist("Morning");
    ClsPlaylistView& page = OpenPlaylist(0);
    ClsPointer<ClsTableRowView> nameRow;
    ASSERT_TRUE(page.GetRow(1, 0, nameRow));
    ClsEditView& field = dynamic_cast<ClsTableEditRowView&>(*nameRow).Edit();
    Press(field);
    // keyEnd puts the caret after "Morning", so the typed text is appended.
    harness->Key(ClsKeyboardManager::keyEnd);
    harness->Type(" service");
    harness->RunUntilIdle();
    // Straight after typing, the old name is still stored; the store waits for the typing to
    // pause.
    EXPECT_EQ(QueryText("SELECT name FROM Playlists"), "Morning");
    // WaitFor polls until the delayed store has run.
    EXPECT_TRUE(WaitFor([&] { return QueryText("SELECT name FROM Playlists") == "Morning service"; }));
    EXPECT_EQ(Title(page), "Morning service");
    // The rename is recorded as a single change, not one per typed letter.
    EXPECT_EQ(QueryInt("SELECT COUNT(*) FROM Changes WHERE idTable = 4 AND change = 0"), 1);
}

TEST_F(PlaylistScreensTest, ANameIsStoredWhenTheFieldLosesTheFocus)
{
    StorePlaylist("Morning");
    ClsPlaylistView& page = OpenPlaylist(0);
    ClsPointer<ClsTableRowView> nameRow;
    ASSERT_TRUE(page.GetRow(1, 0, nameRow));
    Press(dynamic_cast<ClsTableEditRowView&>(*nameRow).Edit());
    harness->Key(ClsKeyboardManager::keyEnd);
    harness->Type(" prayer");
    // At once, before the delay ran out: the press moves the focus away.
    ClsPointer<ClsTableRowView> pauseRow;
    // Row 3 of section 3 adds a pause; pressing it takes the focus away from the name field.
    ASSERT_TRUE(page.GetRow(3, 3, pauseRow));
    Press(*pauseRow);
    harness->RunUntilIdle();
    EXPECT_EQ(QueryText("SELECT name FROM Playlists"), "Morning prayer");
    EXPECT_EQ(Title(page), "Morning prayer");
}

TEST_F(PlaylistScreensTest, ANewPlaylistWithoutANameSortsFirst)
{
    StorePlaylist("Zed");
    StorePlaylist("alpha");
    CreatePlaylist();
    Back();
    // The unnamed playlist comes first, and "Zed" sorts before "alpha", so the comparison is
    // case-sensitive.
    EXPECT_EQ(ListedNames(), (std::vector<std::string>{"", "Zed", "alpha"}));
    // Only the creation is recorded; leaving with no name typed adds no second change.
    EXPECT_EQ(QueryInt("SELECT COUNT(*) FROM Changes WHERE idTable = 4 AND change = 1"), 1);
}

TEST_F(PlaylistScreensTest, SynchronizeWithNothingToAskSaysSoAndLeavesTheListFree)
{
    StorePlaylist("Zed");
    Open();
    ShowTab(ClsDataView::playlistsTab);
    // Row 1 of section 0 is the synchronise row.
    PressRow(List(), 0, 1);
    // With nothing to ask, the list stops spinning at once and a message is shown instead.
    EXPECT_FALSE(List().Spinning());
    EXPECT_NE(dynamic_cast<ClsMessageView*>(view->ActiveModal()), nullptr);
}

TEST_F(PlaylistScreensTest, PausesAreStoredInOrderAndRecorded)
{
    ClsPlaylistView& page = CreatePlaylist();
    // Each press appends one pause at once, so the two get sequences 0 and 1 in press order.
    PressRow(page, 3, 3);
    PressRow(page, 3, 3);
    EXPECT_EQ(ShownTexts(page, 2), (std::vector<std::string>{"Pause", "Pause"}));
    EXPECT_EQ(QueryText("SELECT group_concat(sequence, ',') FROM (SELECT sequence FROM PlaylistItems ORDER BY "
                        "sequence)"),
              "0,1");
    // Both additions are folded into one recorded change whose object mentions the items.
    EXPECT_EQ(QueryInt("SELECT COUNT(*) FROM Changes WHERE idTable = 4 AND object LIKE '%items%'"), 1);
}

// Without a file dialog the operator types the picture's path on a page
// over the chooser: the picture is added once and the playlist's page
// comes back, with nothing left to import it again.
TEST_F(PlaylistScreensTest, AnOwnPictureTypedOverTheChooserIsAddedOnceAndThePlaylistComesBack)
{
    ClsPlaylistView& page = CreatePlaylist();
    // Row 2 of section 3 opens the picture chooser on the tab's stack.
    PressRow(page, 3, 2);
    // The fatal-failure check stops the test if the helper already failed inside.
    ASSERT_NO_FATAL_FAILURE(ImportTypedPicture(TabStack()));
    // A picture of the operator's own is stored with a background path under User/.
    EXPECT_EQ(QueryInt("SELECT COUNT(*) FROM PlaylistItems WHERE background LIKE 'User/%'"), 1);
    EXPECT_EQ(TabStack().TopPage(), &page);
}

// The same from the items editor: the editor comes back with the picture
// among its items, and Done stores it.
TEST_F(PlaylistScreensTest, AnOwnPictureTypedOverTheEditorsChooserBringsTheEditorBack)
{
    // With one pause, the editor starts with one item.
    StorePlaylist("Morning", {0});
    ClsPlaylistView& page = OpenPlaylist(0);
    ClsPlaylistItemListEditView& editor = OpenEditor(page);
    // In the editor, row 2 of section 1 opens the chooser on the window's stack.
    PressRow(editor, 1, 2);
    ASSERT_NO_FATAL_FAILURE(ImportTypedPicture(view->stackView));
    EXPECT_EQ(view->stackView.TopPage(), &editor);
    // Two items: the pause and the new picture.
    EXPECT_EQ(editor.GetRowCount(0), 2u);
    Done();
    // The picture reaches the database only after Done.
    EXPECT_EQ(QueryInt("SELECT COUNT(*) FROM PlaylistItems WHERE background LIKE 'User/%'"), 1);
}

// A background picked inside a catalogue folder, at any depth: one item per
// pick, and the page the chooser was opened on comes back with no chooser
// left over it.
TEST_F(PlaylistScreensTest, APictureFromACatalogueFolderIsAddedOnceAndThePlaylistComesBack)
{
    // ServeCatalogue supplies the folders that the chooser browses.
    ServeCatalogue();
    ClsPlaylistView& page = CreatePlaylist();
    std::string stored;
    // Both depths run on the same page, so the second pick has to add to the first and not replace
    // it.
    for (const int32_t depth : {1, 2})
    {
        SCOPED_TRACE(depth);
        ClsPointer<ClsTableRowView> addPicture;
        ASSERT_TRUE(page.GetRow(3, 2, addPicture));
        ASSERT_NO_FATAL_FAILURE(PickGradientInFolder(*addPicture, TabStack(), depth));
        EXPECT_EQ(TabStack().TopPage(), &page);
        // Two pages, the list and the playlist page; a chooser left behind would make the count
        // higher.
        EXPECT_EQ(TabStack().PageCount(), 2u);
        // stored builds the expected colours of every pick so far: with pickedFrom a and pickedTo
        // b, it reads "a b" after depth 1 and "a b,a b" after depth 2.
        stored += (stored.empty() ? "" : ",") + std::to_string(pickedFrom) + " " + std::to_string(pickedTo);
        EXPECT_EQ(QueryText("SELECT group_concat(colourFrom || ' ' || colourTo) FROM PlaylistItems"), stored);
    }
}

TEST_F(PlaylistScreensTest, APictureFromACatalogueFolderBringsTheItemsEditorBack)
{
    ServeCatalogue();
    StorePlaylist("Morning", {0});
    ClsPlaylistView& page = OpenPlaylist(0);
    ClsPlaylistItemListEditView& editor = OpenEditor(page);
    // The page count with the editor open; no pick may change it.
    const uint64_t pages = view->stackView.PageCount();
    for (const int32_t depth : {1, 2})
    {
        SCOPED_TRACE(depth);
        ClsPointer<ClsTableRowView> addPicture;
        ASSERT_TRUE(editor.GetRow(1, 2, addPicture));
        ASSERT_NO_FATAL_FAILURE(PickGradientInFolder(*addPicture, view->stackView, depth));
        EXPECT_EQ(view->stackView.TopPage(), &editor);
        EXPECT_EQ(view->stackView.PageCount(), pages);
        // One pause plus one picture per pick gives 2 after depth 1 and 3 after depth 2.
        EXPECT_EQ(editor.GetRowCount(0), 1u + static_cast<uint64_t>(depth));
    }
    Done();
    // Both picks carry pickedFrom, so two stored items match it.
    EXPECT_EQ(QueryInt(("SELECT COUNT(*) FROM PlaylistItems WHERE colourFrom = " + std::to_string(pickedFrom)).c_str()), 2);
}

// A sign-out, then a sign-in as another user, as the data manager tells
// them: the playlist's page and its items editor, both of the first user,
// close, and every tab shows its first page to the next.
TEST_F(PlaylistScreensTest, AChangeOfUserClosesEveryPageOfTheLastOne)
{
    StorePlaylist("Evening Prayer", {0});
    ClsPlaylistView& page = OpenPlaylist(0);
    OpenEditor(page);
    ASSERT_EQ(view->stackView.PageCount(), 2u);
    ASSERT_EQ(TabStack().PageCount(), 2u);
    // An empty session stands for the sign-out.
    SetCurrentSession(ClsSession());
    // This is how the data manager tells the screens that the user has changed.
    ClsDataManager::Instance()->NotifyDataChanged();
    // The items editor belongs to the playlist page: still sliding out when
    // the tab has freed that page, it would be drawn from freed memory.
    EXPECT_EQ(view->stackView.SlidingOutCount(), 0u);
    Settle();
    // Only the pager is left on the window's stack.
    EXPECT_EQ(view->stackView.TopPage(), &view->pager);
    EXPECT_EQ(view->stackView.PageCount(), 1u);
    EXPECT_EQ(TabStack().TopPage(), &List());
    EXPECT_EQ(TabStack().PageCount(), 1u);
    ClsSession other;
    other.idUser = 8;
    // User 8 owns no playlists, so the list must come up empty.
    SetCurrentSession(other);
    ClsDataManager::Instance()->NotifyDataChanged();
    Settle();
    EXPECT_EQ(TabStack().TopPage(), &List());
    EXPECT_TRUE(ListedNames().empty());
    // No dialog is left over from the previous user.
    EXPECT_EQ(view->ActiveModal(), nullptr);
}

TEST_F(PlaylistScreensTest, DeleteAsksThenRemovesThePlaylistAndRecordsIt)
{
    StorePlaylist("Morning");
    Open();
    ShowTab(ClsDataView::playlistsTab);
    ASSERT_EQ(ListedNames(), std::vector<std::string>{"Morning"});
    PressRow(List(), 1, 0);
    ClsPlaylistView& page = OpenedPage();
    // A pause is added first, so the deletion also has an item to remove.
    PressRow(page, 3, 3);
    // Row 0 of section 4 is the delete row, which asks before it acts.
    PressRow(page, 4, 0);
    auto* question = dynamic_cast<ClsQuestionView*>(view->ActiveModal());
    ASSERT_NE(question, nullptr);
    // Nothing is deleted while the question is still open.
    EXPECT_EQ(QueryInt("SELECT COUNT(*) FROM Playlists"), 1);
    // Button 1 confirms the deletion.
    Press(question->Button(1));
    Settle();
    // The playlist and its items are both gone.
    EXPECT_EQ(QueryInt("SELECT COUNT(*) FROM Playlists") + QueryInt("SELECT COUNT(*) FROM PlaylistItems"), 0);
    EXPECT_EQ(QueryInt("SELECT COUNT(*) FROM Changes WHERE idTable = 4 AND change = -1"), 1);
    EXPECT_TRUE(ListedNames().empty());
    EXPECT_EQ(TabStack().TopPage(), &List());
}

// The change that tells the server of the deletion cannot be written (a
// full disk, say): the playlist stays, here as on the server, and the
// operator is told why.
TEST_F(PlaylistScreensTest, ADeletionWhoseChangeCannotBeWrittenDeletesNothingAndSaysWhy)
{
    StorePlaylist("Morning", {0});
    Open();
    ShowTab(ClsDataView::playlistsTab);
    PressRow(List(), 1, 0);
    ClsPlaylistView& page = OpenedPage();
    // From here on, writing a playlists change fails with the full-disk error.
    ASSERT_NO_FATAL_FAILURE(RefuseChanges(ClsChange::TablePlaylists));
    PressRow(page, 4, 0);
    // AnswerYes confirms the question that the delete row raised.
    ASSERT_NO_FATAL_FAILURE(AnswerYes());
    EXPECT_EQ(ShownMessage(), "Failed to delete Playlist: database or disk is full.");
    EXPECT_EQ(QueryInt("SELECT COUNT(*) FROM Playlists"), 1);
    EXPECT_EQ(QueryInt("SELECT COUNT(*) FROM PlaylistItems"), 1);
    // No change was written, and the playlist and its item are left as they were.
    EXPECT_EQ(QueryInt("SELECT COUNT(*) FROM Changes"), 0);
}

// An edit whose change cannot be written is told with the database's
// reason, not with an empty one.
TEST_F(PlaylistScreensTest, AnEditWhoseChangeCannotBeWrittenSaysWhy)
{
    StorePlaylist("Morning");
    ClsPlaylistView& page = OpenPlaylist(0);
    ASSERT_NO_FATAL_FAILURE(RefuseChanges(ClsChange::TablePlaylists));
    // Adding a pause is the refused edit.
    PressRow(page, 3, 3);
    EXPECT_EQ(ShownMessage(), "Failed to record the playlist's change: database or disk is full");
    EXPECT_EQ(QueryInt("SELECT COUNT(*) FROM Changes"), 0);
    // The pause was not stored either.
    EXPECT_EQ(QueryInt("SELECT COUNT(*) FROM PlaylistItems"), 0);
}

// Each refused edit is a member function chosen by the test parameter. Each edit calls Refuse just
// before its own step, so that before holds the stored state that the edit must leave unchanged.
class PlaylistEditRefusedTest : public PlaylistScreensTest,
                                public testing::WithParamInterface<RefusedEdit<PlaylistEditRefusedTest>>
{
protected:
    // The playlists, their items and the changes, as stored.
    std::string Stored()
    {
        // Gives the playlist count and names, then every item's sequence:arrangement per playlist,
        // then every change object, joined by "/". ifnull keeps an empty table from turning the
        // whole string null. For Morning with items {1001, 0} and no changes, it reads
        // 1:Morning/0:1001,1:0/.
        return QueryText("SELECT (SELECT COUNT(*) || ':' || ifnull(group_concat(name), '') FROM Playlists) || '/' || "
                         "(SELECT ifnull(group_concat(sequence || ':' || ifnull(idArrangement, 0)), '') FROM "
                         "(SELECT * FROM PlaylistItems ORDER BY idPlaylist, sequence)) || '/' || (SELECT ifnull(group_concat(object), '') FROM Changes)");
    }
    void Refuse()
    {
        // The snapshot is taken after any page has opened and before the refusal, so only the edit
        // itself can change the state.
        before = Stored();
        ASSERT_NO_FATAL_FAILURE(RefuseChanges(ClsChange::TablePlaylists));
    }

public:
    void Rename()
    {
        ClsPlaylistView& page = OpenPlaylist(0);
        ClsPointer<ClsTableRowView> nameRow;
        // The row is fetched before the refusal, and Back then makes the page store the pending
        // name.
        ASSERT_TRUE(page.GetRow(1, 0, nameRow));
        ASSERT_NO_FATAL_FAILURE(Refuse());
        Press(dynamic_cast<ClsTableEditRowView&>(*nameRow).Edit());
        harness->Key(ClsKeyboardManager::keyEnd);
        harness->Type(" service");
        Back();
    }
    void AddSong()
    {
        ClsPlaylistView& page = OpenPlaylist(0);
        ASSERT_NO_FATAL_FAILURE(Refuse());
        // Row 0 of section 3 opens the song picker on the window's stack.
        PressRow(page, 3, 0);
        ASSERT_EQ(view->stackView.TopPage(), &page.Picker());
        // Picking the first song is the edit that gets refused.
        PressRow(page.Picker(), 1, 0);
    }
    void ReorderItems()
    {
        ClsPlaylistView& page = OpenPlaylist(0);
        ClsPlaylistItemListEditView& editor = OpenEditor(page);
        ASSERT_NO_FATAL_FAILURE(Refuse());
        // Drags the second item above the first; the store is tried at Done.
        DragRow(editor, 0, 1, RowTop(editor, 0, 0) + 5);
        Done();
    }
    void Create()
    {
        Open();
        ShowTab(ClsDataView::playlistsTab);
        ASSERT_NO_FATAL_FAILURE(Refuse());
        PressRow(List(), 0, 0);
        // The new playlist's page does not open when its creation cannot be recorded.
        EXPECT_EQ(TabStack().TopPage(), &List());
    }

    // Filled in by Refuse and compared with Stored() after the edit.
    std::string before;
};

// An edit whose change cannot be written (a full disk, say) is not stored
// either: kept here alone, it would never reach the server nor the other
// computers. The operator is told why.
TEST_P(PlaylistEditRefusedTest, IsNotStoredAndSaysWhy)
{
    Store({{.id = 1, .title = "Amazing", .downloaded = true}});
    StorePlaylist("Morning", {1001, 0});
    // Calls the member function named by the parameter on this fixture.
    ASSERT_NO_FATAL_FAILURE((this->*GetParam().edit)());
    EXPECT_EQ(ShownMessage(), GetParam().message);
    // Not a single playlist, item or change differs from the state before the edit.
    EXPECT_EQ(Stored(), before);
}

using PlaylistEdit = RefusedEdit<PlaylistEditRefusedTest>;

// Each entry gives a case name, the edit to run and the message expected; the message for creating
// a playlist differs from the one for the other three edits.
INSTANTIATE_TEST_SUITE_P(
    Edits, PlaylistEditRefusedTest,
    testing::Values(
        PlaylistEdit{"Name", &PlaylistEditRefusedTest::Rename,
                     "Failed to record the playlist's change: database or disk is full"},
        PlaylistEdit{"Song", &PlaylistEditRefusedTest::AddSong,
                     "Failed to record the playlist's change: database or disk is full"},
        PlaylistEdit{"ItemOrder", &PlaylistEditRefusedTest::ReorderItems,
                     "Failed to record the playlist's change: database or disk is full"},
        PlaylistEdit{"NewPlaylist", &PlaylistEditRefusedTest::Create,
                     "Failed to record the new playlist for upload: database or disk is full"}),
    RefusedEditName<PlaylistEditRefusedTest>);

// Without a client id no record can be made here: the operator learns why,
// not only that it failed.
TEST_F(PlaylistScreensTest, ANewPlaylistRefusedToAComputerNotRegisteredSaysWhy)
{
    Open();
    ShowTab(ClsDataView::playlistsTab);
    // With the client id forgotten, the new playlist cannot be recorded.
    ClsDatabase::Instance().ForgetClientId();
    PressRow(List(), 0, 0);
    EXPECT_EQ(ShownMessage(),
              "Failed to insert playlist: this computer is not registered with the Lumivox server yet.");
    // The refused creation leaves no playlist behind.
    EXPECT_EQ(QueryInt("SELECT COUNT(*) FROM Playlists"), 0);
}

TEST_F(PlaylistScreensTest, TheThirdItemDraggedToTheTopIsStoredFirstWhenTheEditorCloses)
{
    Store({{.id = 1, .title = "Amazing", .downloaded = true}, {.id = 2, .title = "Blessed", .downloaded = true}});
    StorePlaylist("Morning", {1001, 1002, 0});
    ClsPlaylistView& page = OpenPlaylist(0);
    ClsPlaylistItemListEditView& editor = OpenEditor(page);
    // Dropping 5 px below row 0's top puts the third item first.
    DragRow(editor, 0, 2, RowTop(editor, 0, 0) + 5);
    EXPECT_EQ(ShownTexts(editor, 0), (std::vector<std::string>{"Pause", "Amazing", "Blessed"}));
    // Nothing reaches the database while the page is open.
    EXPECT_EQ(StoredItems(), "0:1001:0,1:1002:0,2:0:0");
    Done();
    // After Done, the sequences are rewritten in the new order, with the pause at 0.
    EXPECT_EQ(StoredItems(), "0:0:0,1:1001:0,2:1002:0");
    EXPECT_EQ(ShownTexts(page, 2), (std::vector<std::string>{"Pause", "Amazing", "Blessed"}));
    // The reorder is recorded as one change.
    EXPECT_EQ(QueryInt("SELECT COUNT(*) FROM Changes WHERE idTable = 4 AND change = 0"), 1);
}

TEST_F(PlaylistScreensTest, AnItemDroppedBelowTheListSaysItWillGoAndIsDeletedOnClose)
{
    StorePlaylist("Morning", {0, -1});
    ClsPlaylistView& page = OpenPlaylist(0);
    ClsPlaylistItemListEditView& editor = OpenEditor(page);
    ClsPointer<ClsTableRowView> dropped;
    ASSERT_TRUE(editor.GetRow(0, 0, dropped));
    // The drop point, 10 px below the top of section 1's row 3, lies below the list; false keeps
    // the pointer down, so the row's state can be read before release.
    DragRow(editor, 0, 0, RowTop(editor, 1, 3) + 10, false);
    EXPECT_TRUE(dynamic_cast<ClsPlaylistItemRow&>(*dropped).IsDeleting());
    EXPECT_EQ(dynamic_cast<ClsTableTextRowView&>(*dropped).DetailText().Text().CStr(), std::string("Let go to delete"));
    // Releasing anywhere ends the drag, since the row is already marked for deletion.
    harness->PointerUp(1, 1);
    harness->RunUntilIdle();
    // Only the gradient is left in the editor.
    EXPECT_EQ(editor.GetRowCount(0), 1u);
    // Until Done, the database still holds the pause at 0 and the gradient at 1.
    EXPECT_EQ(StoredItems(), "0:0:0,1:0:270544896");
    Done();
    // After Done, only the gradient is left, renumbered to sequence 0.
    EXPECT_EQ(StoredItems(), "0:0:270544896");
}

// The trap kept on purpose: an item let go over "Add a song..." is deleted,
// and the row says so before it is let go; the picker does not open.
TEST_F(PlaylistScreensTest, AnItemDroppedOnAddASongSaysItWillGoAndGoes)
{
    StorePlaylist("Morning", {0, -1});
    ClsPlaylistView& page = OpenPlaylist(0);
    ClsPlaylistItemListEditView& editor = OpenEditor(page);
    ClsPointer<ClsTableRowView> dropped;
    ASSERT_TRUE(editor.GetRow(0, 0, dropped));
    // x lies in the middle of the drag handle at the row's right end.
    const int32_t x = Origin(*dropped).first + dropped->FinalWidth() - ClsTableEditView::handleWidth / 2;
    // Section 1's row 0 is "Add a song...".
    const int32_t toY = RowTop(editor, 1, 0) + 10;
    DragRow(editor, 0, 0, toY, false);
    EXPECT_TRUE(dynamic_cast<ClsPlaylistItemRow&>(*dropped).IsDeleting());
    harness->PointerUp(x, toY);
    Settle();
    // The editor stays on top because the picker never opened.
    EXPECT_EQ(view->stackView.TopPage(), &editor);
    EXPECT_EQ(editor.GetRowCount(0), 1u);
    Done();
    EXPECT_EQ(StoredItems(), "0:0:270544896");
}

TEST_F(PlaylistScreensTest, ClosingTheEditorWithoutChangesStoresNothing)
{
    StorePlaylist("Morning", {0});
    ClsPlaylistView& page = OpenPlaylist(0);
    OpenEditor(page);
    Done();
    // Closing the editor unchanged writes no change.
    EXPECT_EQ(QueryInt("SELECT COUNT(*) FROM Changes"), 0);
    Back();
    // Leaving the page unchanged writes none either.
    EXPECT_EQ(QueryInt("SELECT COUNT(*) FROM Changes"), 0);
}

TEST_F(PlaylistScreensTest, AddingASongStoresPendingEditsFirstAndTheSongOnClose)
{
    Store({{.id = 1, .title = "Amazing", .downloaded = true}});
    StorePlaylist("Morning", {0, -1});
    ClsPlaylistView& page = OpenPlaylist(0);
    ClsPlaylistItemListEditView& editor = OpenEditor(page);
    // Moves the gradient above the pause without storing anything yet.
    DragRow(editor, 0, 1, RowTop(editor, 0, 0) + 5);
    // Opening the picker stores the pending reorder first.
    PressRow(editor, 1, 0);
    ASSERT_EQ(view->stackView.TopPage(), &editor.ItemPicker());
    PressRow(editor.ItemPicker(), 1, 0);
    EXPECT_EQ(view->stackView.TopPage(), &editor);
    // The gradient is at 0 and the pause at 1; the picked song is not stored yet.
    EXPECT_EQ(StoredItems(), "0:0:270544896,1:0:0");
    EXPECT_EQ(ShownTexts(editor, 0), (std::vector<std::string>{"Pause", "Amazing"}));
    Done();
    // Done appends the song at sequence 2.
    EXPECT_EQ(StoredItems(), "0:0:270544896,1:0:0,2:1001:0");
}

TEST_F(PlaylistScreensTest, PlayQueuesThePlayableItemsAndReportsASongWithoutItsFiles)
{
    TestSong missing{.id = 2, .title = "Blessed", .downloaded = true};
    Store({{.id = 1, .title = "Amazing", .downloaded = true}, missing});
    // Removing the audio file leaves song 2 marked as downloaded but without its file.
    std::filesystem::remove(AudioFile(missing, "track.ogg"));
    StorePlaylist("Morning", {1001, 0, 1002, -1});
    ClsPlaylistView& page = OpenPlaylist(0);
    PressRow(page, 0, 0);
    auto* message = dynamic_cast<ClsMessageView*>(view->ActiveModal());
    ASSERT_NE(message, nullptr);
    // Three of the four items are queued; the song without its file is left out and reported.
    EXPECT_EQ(view->playingView.queueView.QueueLength(), 3u);
    // The missing file also clears song 2's downloaded flag, while song 1 keeps its flag.
    EXPECT_EQ(QueryInt("SELECT downloaded FROM Songs WHERE id = 2"), 0);
    EXPECT_EQ(QueryInt("SELECT downloaded FROM Songs WHERE id = 1"), 1);
}

TEST_F(PlaylistScreensTest, PlayAppendsWhileAPictureShowsAndReplacesWhenStopped)
{
    StorePlaylist("Morning", {0, -1});
    ClsPlaylistView& page = OpenPlaylist(0);
    // As the program starts: the playing screen drives the process-wide player.
    view->playingView.AttachToPlayer(*ClsArrangementPlayer::Instance());
    PressRow(page, 0, 0);
    // Play brings up the right page of the pager.
    EXPECT_TRUE(view->pager.IsRightPageShown());
    EXPECT_EQ(view->playingView.queueView.QueueLength(), 2u);
    BackToLibrary();
    PressRow(page, 0, 0);
    // While the player is not idle, a second Play leaves the queue at two items.
    EXPECT_EQ(view->playingView.queueView.QueueLength(), 2u);
    BackToLibrary();
    ClsArrangementPlayer::Instance()->idle = true;
    PressRow(page, 0, 0);
    // With idle set, Play brings the queue to four items.
    EXPECT_EQ(view->playingView.queueView.QueueLength(), 4u);
    // Clears the flag so the process-wide player does not carry it into later tests.
    ClsArrangementPlayer::Instance()->idle = false;
}

TEST_F(PlaylistScreensTest, QuitStoresTheOpenEditorsWork)
{
    StorePlaylist("Morning", {0, -1});
    ClsPlaylistView& page = OpenPlaylist(0);
    ClsPlaylistItemListEditView& editor = OpenEditor(page);
    DragRow(editor, 0, 1, RowTop(editor, 0, 0) + 5);
    // What the program does as it stops, before the screens go.
    pages.StoreEdits();
    // The dragged order is stored even though Done was never pressed.
    EXPECT_EQ(StoredItems(), "0:0:270544896,1:0:0");
    // The edit is recorded as one change.
    EXPECT_EQ(QueryInt("SELECT COUNT(*) FROM Changes WHERE idTable = 4"), 1);
}

// The hand shows over the right end of every item row of the editor, the
// handle by which it is dragged, whatever the item; nowhere else.
TEST_F(PlaylistScreensTest, TheHandShowsOverTheDragHandleOfTheEditorsItemRowsOnly)
{
    StoreWithAnotherUsersArrangement();
    StorePlaylist("Morning", {1001, 0, -1, 1002});
    ClsPlaylistView& page = OpenPlaylist(0);
    // Puts the cursor fromRight pixels left of the row's right end, halfway down the row.
    const auto cursorAt = [&](ClsSectionedTableView& table, int64_t section, int64_t index, int32_t fromRight)
    {
        ClsPointer<ClsTableRowView> row;
        EXPECT_TRUE(table.GetRow(section, index, row));
        const auto [left, top] = Origin(*row);
        return harness->Cursor(left + row->FinalWidth() - fromRight, top + row->FinalHeight() / 2);
    };
    // On the page the items are not dragged.
    for (int64_t index = 0; index < 4; ++index)
        EXPECT_NE(cursorAt(page, 2, index, 10), ClsView::cursorHand) << index;
    ClsPlaylistItemListEditView& editor = OpenEditor(page);
    struct Case
    {
        int32_t fromRight;
        bool hand;
    };
    // The hand covers 1 to handleWidth - 1 pixels from the right edge; at handleWidth and beyond,
    // the row shows no hand.
    const Case cases[] = {{1, true}, {ClsTableEditView::handleWidth - 1, true}, {ClsTableEditView::handleWidth, false},
                          {ClsTableEditView::handleWidth + 30, false}};
    for (int64_t index = 0; index < 4; ++index)
        for (const Case& test : cases)
            EXPECT_EQ(cursorAt(editor, 0, index, test.fromRight) == ClsView::cursorHand, test.hand)
                << "item " << index << ", " << test.fromRight << " px from the right";
    // The addition rows in section 1 cannot be dragged.
    for (int64_t index = 0; index < 4; ++index)
        EXPECT_NE(cursorAt(editor, 1, index, 10), ClsView::cursorHand) << "addition " << index;
}

// An item whose arrangement this user's library no longer holds stays in the
// playlist as "(Unavailable)", and is moved and deleted like any other.
TEST_F(PlaylistScreensTest, AnUnavailableSongIsShownAndEditedLikeTheOtherItems)
{
    StoreWithAnotherUsersArrangement();
    StorePlaylist("Morning", {1002, 1001, 0});
    ClsPlaylistView& page = OpenPlaylist(0);
    // Arrangement 1002 belongs to user 8, so it shows as "(Unavailable)" but keeps its place.
    EXPECT_EQ(ShownTexts(page, 2), (std::vector<std::string>{"(Unavailable)", "Amazing", "Pause"}));
    ClsPlaylistItemListEditView& editor = OpenEditor(page);
    EXPECT_EQ(ShownTexts(editor, 0), (std::vector<std::string>{"(Unavailable)", "Amazing", "Pause"}));
    DragRow(editor, 0, 0, RowTop(editor, 0, 1) + 5);
    EXPECT_EQ(ShownTexts(editor, 0), (std::vector<std::string>{"Amazing", "(Unavailable)", "Pause"}));
    Done();
    // The unavailable item keeps arrangement 1002 when stored.
    EXPECT_EQ(StoredItems(), "0:1001:0,1:1002:0,2:0:0");
    EXPECT_EQ(ShownTexts(page, 2), (std::vector<std::string>{"Amazing", "(Unavailable)", "Pause"}));
    ClsPlaylistItemListEditView& again = OpenEditor(page);
    // Dropping below the list deletes the unavailable item.
    DragRow(again, 0, 1, RowTop(again, 1, 3) + 10);
    Done();
    EXPECT_EQ(StoredItems(), "0:1001:0,1:0:0");
    EXPECT_EQ(ShownTexts(page, 2), (std::vector<std::string>{"Amazing", "Pause"}));
}

TEST_F(PlaylistScreensTest, ThePlaylistPages)
{
    Store({{.id = 1, .title = "Amazing grace", .subtitle = "Live", .downloaded = true},
           {.id = 2, .title = "Holy", .downloaded = false}});
    StorePlaylist("Evening", {1001, 0, -1});
    StorePlaylist("Morning", {1002});
    OpenPlaylist(0);
    Back();
    // Each render is compared with a stored golden image.
    EXPECT_TRUE(MatchesGolden(harness->Render(), "screens/library/playlist-list"));
    PressRow(List(), 1, 0);
    EXPECT_TRUE(MatchesGolden(harness->Render(), "screens/library/playlist-page"));
    ClsPlaylistItemListEditView& editor = OpenEditor(OpenedPage());
    EXPECT_TRUE(MatchesGolden(harness->Render(), "screens/library/playlist-items"));
    DragRow(editor, 0, 2, RowTop(editor, 1, 3) + 10, false);
    EXPECT_TRUE(MatchesGolden(harness->Render(), "screens/library/playlist-items-deleting"));
    // Releases the held drag so the test ends with the drag finished.
    harness->PointerUp(1, 1);
    harness->RunUntilIdle();
}

} // namespace
