#include "screens/library/SongTabPages.h"


void ClsSongTabPages::StoreEdits()
{
    if (!playlists.IsEmpty()) playlists->StoreOpenEdits();
}

bool ClsSongTabPages::Install(ClsDataView& dataView)
{
    store = ClsPointer<ClsPurchaseListView>::FromObject(new ClsPurchaseListView());
    store->SetTitle(ClsString::FromText("Songs"));
    store->BuildRows();
    store->Init();
    songs = ClsPointer<ClsSongListView>::FromObject(new ClsSongListView());
    songs->SetTitle(ClsString::FromText("Choose song..."));
    songs->BuildRows();
    songs->Init();
    playlists = ClsPointer<ClsPlaylistListView>::FromObject(new ClsPlaylistListView());
    playlists->SetTitle(ClsString::FromText("Playlists"));
    playlists->BuildRows();
    playlists->Init();
    return dataView.SetFirstPage(ClsDataView::songsTab, store) &&
           dataView.SetFirstPage(ClsDataView::arrangementsTab, songs) &&
           dataView.SetFirstPage(ClsDataView::playlistsTab, playlists);
}
