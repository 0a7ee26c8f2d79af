#pragma once

#include "foundation/Pointer.h"
#include "screens/library/ArrangementListView.h"
#include "screens/library/PlaylistListView.h"
#include "screens/library/PurchaseListView.h"
#include "screens/operator/DataView.h"

// The song screens of the library tabs: the store list on "Songs", the
// user's arrangements on "Arrangements" and the playlists on "Playlists".
// Core thread only.
class ClsSongTabPages
{
public:
    // Once, with the database open, before the main view's set-up.
    bool Install(ClsDataView& dataView);
    // At quit, while the database is still open: stores what the open
    // pages hold unstored.
    void StoreEdits();

    ClsPointer<ClsPurchaseListView> store;
    ClsPointer<ClsArrangementListView> arrangements;
    ClsPointer<ClsPlaylistListView> playlists;
};
