/*
 * A fixture that extends the song-screens fixture to drive the playlists tab as user 7. SetUp
 * inserts that user's row, makes it the current session and connects the change-log sources.
 * TearDown undoes both before the base tears down. Tests put playlists straight into the database,
 * then reach the pages through real presses on the list, the playlist page and the items editor,
 * each press followed by Settle. They check the outcome by reading the PlaylistItems table and the
 * list's names back as plain strings.
 */
#pragma once

#include "SongScreensFixture.h"

#include "accounts/Session.h"
#include "data/CurrentUser.h"
#include "data/Database.h"
#include "library/ChangeLogSources.h"
#include "library/Playlist.h"
#include "screens/library/PlaylistItemRows.h"
#include "screens/library/PlaylistListView.h"
#include "screens/library/PlaylistView.h"
#include "toolkit/StackView.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

// The playlist screens in their library tab, for user 7 signed in: stored
// playlists, and the presses and drags that open, edit and close them.
class PlaylistScreensTest : public SongScreensTest
{
protected:
    // Matches the id of the Users row SetUp inserts; the session and every playlist StorePlaylist
    // writes use it.
    static constexpr int64_t userId = 7;

    void SetUp() override
    {
        // Runs the base setup before anything here touches the database.
        SongScreensTest::SetUp();
        // If the insert fails, the assertion prints the database's own error text.
        ASSERT_TRUE(ClsDatabase::Instance().Execute(
            Text("INSERT INTO Users(id, email, password, salt, name, stripeID, maxClients) "
                 "VALUES(7, "
                 "'a@example.org', '', '', 'Ann', '', 3)")))
            << ClsDatabase::Instance().Error().CStr();
        ClsSession session;
        session.idUser = userId;
        SetCurrentSession(session);
        // Connected only once the session already names user 7.
        ConnectChangeLogSources();
    }
    void TearDown() override
    {
        // Runs in the reverse of SetUp's order: an empty session and no current-user source, then
        // the base teardown.
        SetCurrentSession(ClsSession());
        ClsCurrentUser::SetSource(nullptr);
        SongScreensTest::TearDown();
    }

    // Items: an arrangement id, 0 for a pause, -1 for a gradient.
    void StorePlaylist(const char* name, const std::vector<int64_t>& items = {})
    {
        ClsPlaylist playlist;
        playlist.idUser = userId;
        playlist.name = Text(name);
        for (int64_t content : items)
        {
            auto item = ClsPointer<ClsPlaylistItem>::FromObject(new ClsPlaylistItem());
            // std::max turns -1 into 0, so pauses and gradients both store arrangement 0, while
            // real ids pass through.
            item->idArrangement = std::max<int64_t>(content, 0);
            // Only gradients get colours; StoredItems shows this colourFrom in decimal, as
            // 270544896.
            if (content < 0)
            {
                item->colourFrom = 0x10203000;
                item->colourTo = 0x40506000;
            }
            playlist.items.Append(item);
        }
        // Items are stored with sequence numbers in the vector's order: {1001, 0} stores as 0:1001
        // and 1:0.
        ASSERT_TRUE(playlist.Insert());
    }
    // Song 1 "Amazing" with its arrangement 1001, and arrangement 1002 of
    // song 2, which belongs to another user: stored, but not this user's.
    void StoreWithAnotherUsersArrangement()
    {
        Store({{.id = 1, .title = "Amazing", .downloaded = true}, {.id = 2, .title = "Blessed", .downloaded = true}});
        ASSERT_TRUE(ClsDatabase::Instance().Execute(
            Text("INSERT INTO Users(id, email, password, salt, name, stripeID, maxClients) "
                 "VALUES(8, 'b@example.org', '', '', 'Ben', '', 3)")));
        // Arrangement 1002 stays in the database but leaves user 7's library, so its playlist item
        // shows as "(Unavailable)".
        ASSERT_TRUE(ClsDatabase::Instance().Execute(Text("UPDATE Arrangements SET idUser = 8 WHERE id = 1002")));
    }
    ClsPlaylistView& OpenPlaylist(int64_t index)
    {
        Open();
        ShowTab(ClsDataView::playlistsTab);
        // Section 1 lists the stored playlists in the list's sort order; section 0 holds the
        // create and synchronise rows.
        PressRow(List(), 1, index);
        return OpenedPage();
    }
    ClsPlaylistItemListEditView& OpenEditor(ClsPlaylistView& page)
    {
        // The items section's header button opens the editor on the window's stack, not on the
        // tab's.
        ClsTableHeaderButtonView* header = page.ItemsHeader();
        EXPECT_NE(header, nullptr);
        Press(header->Button());
        Settle();
        EXPECT_EQ(view->stackView.TopPage(), &page.ItemEditor());
        return page.ItemEditor();
    }
    int32_t RowTop(ClsTableEditView& editor, int64_t section, int64_t index)
    {
        ClsPointer<ClsTableRowView> row;
        EXPECT_TRUE(editor.GetRow(section, index, row));
        // Only the top of Origin's (left, top) is kept, so drags can aim a few pixels below a
        // row's top edge.
        return Origin(*row).second;
    }
    void BackToLibrary()
    {
        // The pager's left button returns from the playing screen to the library.
        Press(*view->pager.LeftButton());
        Settle();
    }
    void Done()
    {
        // The window stack's header button closes the items editor, which is when its edits reach
        // the database.
        Press(view->stackView.HeaderButton());
        Settle();
    }
    std::string StoredItems()
    {
        // One sequence:arrangement:colourFrom entry per item, comma-joined in sequence order, with
        // a null arrangement read as 0; for example, a pause then a gradient reads
        // 0:0:0,1:0:270544896.
        return QueryText("SELECT group_concat(sequence || ':' || ifnull(idArrangement, 0) || ':' || colourFrom, ',') FROM "
                         "(SELECT * FROM PlaylistItems ORDER BY sequence)");
    }
    ClsPlaylistListView& List() { return *pages.playlists; }
    ClsStackView& TabStack()
    {
        // The reference dynamic_cast throws if the tab's content is not a stack.
        return dynamic_cast<ClsStackView&>(*view->dataView.tabView.TabAt(ClsDataView::playlistsTab).content);
    }
    void PressRow(ClsSectionedTableView& table, int64_t section, int64_t index)
    {
        ClsPointer<ClsTableRowView> row;
        ASSERT_TRUE(table.GetRow(section, index, row));
        // Only scrolling tables are scrolled, so the press lands on a visible row; RunUntilIdle
        // lets the scroll finish first.
        if (auto* scrolled = dynamic_cast<ClsTableView*>(&table)) scrolled->ScrollRowIntoView(row.Object());
        harness->RunUntilIdle();
        Press(*row);
        Settle();
    }
    ClsPlaylistView& OpenedPage()
    {
        // A failed expectation here means the press did not open a playlist page.
        auto* page = dynamic_cast<ClsPlaylistView*>(TabStack().TopPage());
        EXPECT_NE(page, nullptr);
        return *page;
    }
    ClsPlaylistView& CreatePlaylist()
    {
        Open();
        ShowTab(ClsDataView::playlistsTab);
        // Row 0 of section 0 creates a new playlist.
        PressRow(List(), 0, 0);
        return OpenedPage();
    }
    void Back()
    {
        Press(TabStack().HeaderButton());
        Settle();
    }
    std::vector<std::string> ListedNames()
    {
        std::vector<std::string> names;
        // Names are kept in the list's own order, so tests can check the sorting.
        for (uint64_t i = 0; i < List().Playlists().count; ++i)
            names.push_back(List().Playlists().items[i]->name.CStr());
        return names;
    }
};
