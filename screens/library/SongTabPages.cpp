/*
 * Builds the three library list screens and hands each to the data view as a tab's first page.
 * Each screen is titled, given its rows and initialised before it is handed over. StoreEdits later
 * flushes what the two editing pages hold unstored.
 */
#include "screens/library/SongTabPages.h"


void ClsSongTabPages::StoreEdits()
{
    // Either page is empty when Install never ran.
    if (!arrangements.IsEmpty()) arrangements->StoreOpenEdits();
    if (!playlists.IsEmpty()) playlists->StoreOpenEdits();
}

bool ClsSongTabPages::Install(ClsDataView& dataView)
{
    store = ClsPointer<ClsPurchaseListView>::FromObject(new ClsPurchaseListView());
    store->SetTitle(ClsString::FromText("Songs"));
    store->BuildRows();
    store->Init();
    arrangements = ClsPointer<ClsArrangementListView>::FromObject(new ClsArrangementListView());
    arrangements->SetTitle(ClsString::FromText("Arrangements"));
    arrangements->BuildRows();
    arrangements->Init();
    playlists = ClsPointer<ClsPlaylistListView>::FromObject(new ClsPlaylistListView());
    playlists->SetTitle(ClsString::FromText("Playlists"));
    playlists->BuildRows();
    playlists->Init();
    // This must run before ClsDataView::SetUp, which makes SetFirstPage refuse. The && chain stops
    // at the first refusal, so the later tabs are left unset.
    return dataView.SetFirstPage(ClsDataView::songsTab, store) &&
           dataView.SetFirstPage(ClsDataView::arrangementsTab, arrangements) &&
           dataView.SetFirstPage(ClsDataView::playlistsTab, playlists);
}
