/*
 * Exercises the Edit Songs page, reached from the store list filtered to downloaded songs. Each
 * row's remove button asks a two-button question: button 1 confirms and button 0 cancels. A
 * confirmed removal deletes the song's audio files and clears its downloaded flag in the Songs
 * table, and the checks read the database directly and look at the files on disk. A deletion that
 * fails is reported with a message after confirming. A song the player holds, or one on the
 * playing queue, gets a message and no question.
 */
#include "SongScreensFixture.h"

#include "library/State.h"
#include "playback/ArrangementPlayer.h"
#include "screens/library/PurchaseListView.h"
#include "screens/library/SongListEditView.h"
#include "toolkit/MessageView.h"
#include "toolkit/QuestionView.h"
#include "toolkit/TableControlRowView.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace
{

class SongListEditViewTest : public SongScreensTest
{
protected:
    // From the store list under Downloaded, "Edit..." opens "Edit Songs";
    // the window is opened first unless it is open.
    ClsSongListEditView& OpenEditor()
    {
        if (view == nullptr) Open();
        ClsPurchaseListView& store = *pages.store;
        ClsPointer<ClsTableRowView> filterRow;
        EXPECT_TRUE(store.GetRow(0, 0, filterRow));
        // The list's filter and the toggle's segment 2 are both set to Downloaded before the
        // change is reported. The reload that the report starts then lists downloaded songs.
        store.filter = ClsPurchaseListView::FilterDownloaded;
        dynamic_cast<ClsTableToggleRowView&>(*filterRow).Toggle().SetSelected(2);
        filterRow->ReportChange();
        harness->RunUntilIdle();
        auto* header = dynamic_cast<ClsTableHeaderButtonView*>(store.TrailerHeader());
        // The trailer header is read again on each poll, because the reload can replace it. The
        // wait ends once it exists and its button is enabled.
        EXPECT_TRUE(WaitFor([&] {
            header = dynamic_cast<ClsTableHeaderButtonView*>(store.TrailerHeader());
            return header != nullptr && header->Button().IsEnabled();
        }));
        Press(header->Button());
        Settle();
        // Pressing the header button pushes the store's song editor onto the window's stack.
        EXPECT_EQ(view->stackView.TopPage(), &store.SongEditor());
        return store.SongEditor();
    }

    ClsSongListEditRowView& EditRow(ClsSongListEditView& editor, int64_t index)
    {
        ClsPointer<ClsTableRowView> row;
        EXPECT_TRUE(editor.GetRow(0, index, row));
        return dynamic_cast<ClsSongListEditRowView&>(*row);
    }
    // Null unless the window's active modal is a question.
    ClsQuestionView* Question() { return dynamic_cast<ClsQuestionView*>(view->ActiveModal()); }
    std::string SongRow(int64_t id)
    {
        // The row's columns are joined with '|' so one string compares the whole row. downloaded
        // comes last, so a stored 1 is the string's final character.
        std::string sql = "SELECT lvxID || '|' || productID || '|' || directory || '|' || title || '|' || "
                          "subtitle || '|' || composer || '|' || version || '|' || key || '|' || downloaded "
                          "FROM Songs WHERE id = " +
                          std::to_string(id);
        return QueryText(sql.c_str());
    }
};

TEST_F(SongListEditViewTest, RemoveAsksFirstThenDeletesTheFilesAndClearsOnlyTheMark)
{
    TestSong kept{.id = 1, .title = "Kept", .downloaded = true};
    TestSong removed{.id = 2, .title = "Removed", .subtitle = "Live", .composer = "W", .key = "D",
                     .version = 7, .downloaded = true};
    removed.files = {"a.ogg", "b.ogg"};
    Store({kept, removed});
    // Taken before removal, so that only the downloaded flag may differ afterwards.
    const std::string before = SongRow(2);
    ClsSongListEditView& editor = OpenEditor();
    ASSERT_EQ(ShownTexts(editor, 0), (std::vector<std::string>{"Kept", "Removed"}));

    Press(EditRow(editor, 1).RemoveButton());
    ClsQuestionView* question = Question();
    ASSERT_NE(question, nullptr);
    ASSERT_EQ(question->ButtonCount(), 2);
    // Nothing is gone before the operator confirms.
    EXPECT_TRUE(std::filesystem::exists(AudioFile(removed, "a.ogg")));
    Press(question->Button(1));
    Settle();

    EXPECT_FALSE(std::filesystem::exists(AudioFile(removed, "a.ogg")));
    EXPECT_FALSE(std::filesystem::exists(AudioFile(removed, "b.ogg")));
    // The other song's default track is untouched.
    EXPECT_TRUE(std::filesystem::exists(AudioFile(kept, "track.ogg")));
    std::string expected = before;
    // The trailing downloaded 1 becomes 0. Every other column, from lvxID to key, must be
    // unchanged.
    expected.back() = '0';
    EXPECT_EQ(SongRow(2), expected);
    // The song's facts, states and arrangements stay in place: together they still number two.
    EXPECT_EQ(QueryInt("SELECT COUNT(*) FROM SongFacts WHERE idSong = 2") +
                  QueryInt("SELECT COUNT(*) FROM States WHERE idSong = 2") +
                  QueryInt("SELECT COUNT(*) FROM Arrangements WHERE idSong = 2"),
              2);
    EXPECT_EQ(ShownTexts(editor, 0), std::vector<std::string>{"Kept"});
}

TEST_F(SongListEditViewTest, CancelKeepsTheSong)
{
    TestSong song{.id = 1, .title = "Kept", .downloaded = true};
    Store({song});
    ClsSongListEditView& editor = OpenEditor();
    Press(EditRow(editor, 0).RemoveButton());
    ASSERT_NE(Question(), nullptr);
    // Button 0 declines the removal.
    Press(Question()->Button(0));
    Settle();
    EXPECT_TRUE(std::filesystem::exists(AudioFile(song, "track.ogg")));
    EXPECT_EQ(QueryInt("SELECT downloaded FROM Songs WHERE id = 1"), 1);
}

TEST_F(SongListEditViewTest, AFailedDeletionIsReportedAndKeepsTheMark)
{
    // A file name that may not become part of a path: the song's files are
    // refused as a whole.
    TestSong song{.id = 1, .title = "Locked", .downloaded = true};
    song.files = {"track.ogg", "odd\\name.ogg"};
    Store({song});
    ClsSongListEditView& editor = OpenEditor();
    Press(EditRow(editor, 0).RemoveButton());
    ASSERT_NE(Question(), nullptr);
    Press(Question()->Button(1));
    Settle();
    // Even track.ogg, whose name is valid, is kept.
    EXPECT_TRUE(std::filesystem::exists(AudioFile(song, "track.ogg")));
    auto* message = dynamic_cast<ClsMessageView*>(view->ActiveModal());
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(QueryInt("SELECT downloaded FROM Songs WHERE id = 1"), 1);
    EXPECT_EQ(ShownTexts(editor, 0), std::vector<std::string>{"Locked"});
}

TEST_F(SongListEditViewTest, ASongThatPlaysIsNotRemoved)
{
    TestSong song{.id = 1, .title = "Playing", .downloaded = true};
    Store({song});
    ClsSongListEditView& editor = OpenEditor();
    // The player holds one of the song's states, as while it plays.
    ClsArrangementPlayer& player = *ClsArrangementPlayer::Instance();
    // The player gets a state carrying this song's id and is marked as playing.
    player.currentState = ClsPointer<ClsState>::FromObject(new ClsState());
    player.currentState->idSong = song.id;
    player.playing = true;
    Press(EditRow(editor, 0).RemoveButton());
    // Reset right after the press, so the shared player instance does not carry this state into
    // the later checks or other tests.
    player.playing = false;
    player.currentState.Release();
    // The refusal comes before any question is asked.
    EXPECT_EQ(Question(), nullptr);
    auto* message = dynamic_cast<ClsMessageView*>(view->ActiveModal());
    ASSERT_NE(message, nullptr);
    EXPECT_TRUE(std::filesystem::exists(AudioFile(song, "track.ogg")));
    EXPECT_EQ(QueryInt("SELECT downloaded FROM Songs WHERE id = 1"), 1);
}

TEST_F(SongListEditViewTest, ASongOnThePlayingQueueIsNotRemoved)
{
    TestSong song{.id = 1, .title = "Queued", .downloaded = true};
    Store({song});
    Open();
    // Chosen in the store list, it is queued for the service.
    ClsPointer<ClsTableRowView> row;
    // Section 1, row 0 is the song in the store list. Pressing it queues the song, as the length
    // check confirms.
    ASSERT_TRUE(pages.store->GetRow(1, 0, row));
    Press(*row);
    Settle();
    ASSERT_EQ(view->playingView.queueView.QueueLength(), 1u);
    Press(*view->pager.LeftButton());
    Settle();
    // OpenEditor skips Open here because the window is already open.
    ClsSongListEditView& editor = OpenEditor();
    Press(EditRow(editor, 0).RemoveButton());
    EXPECT_EQ(Question(), nullptr);
    auto* message = dynamic_cast<ClsMessageView*>(view->ActiveModal());
    ASSERT_NE(message, nullptr);
    EXPECT_TRUE(std::filesystem::exists(AudioFile(song, "track.ogg")));
    EXPECT_EQ(QueryInt("SELECT downloaded FROM Songs WHERE id = 1"), 1);
}

} // namespace
