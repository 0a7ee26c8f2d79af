#include "screens/library/SongTabPages.h"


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
    return dataView.SetFirstPage(ClsDataView::songsTab, store) &&
           dataView.SetFirstPage(ClsDataView::arrangementsTab, songs);
}
