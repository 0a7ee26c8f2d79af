#pragma once

#include "foundation/Pointer.h"
#include "toolkit/StackView.h"
#include "toolkit/TabView.h"
#include "toolkit/View.h"

#include <cstdint>

// The library side of the operator's window: a tab view with the tabs
// "Songs", "Arrangements", "Playlists" and "Settings" along the bottom, each
// showing a stack view whose first page is the tab's screen, so that the
// screen can push detail pages. Of the screens only the settings page is
// built: each other stack holds an empty page in its place. Core thread only.
class ClsDataView : public ClsView
{
public:
    static constexpr int64_t songsTab = 0;
    static constexpr int64_t arrangementsTab = 1;
    static constexpr int64_t playlistsTab = 2;
    static constexpr int64_t settingsTab = 3;

    ClsDataView();

    // Once, by the main view's set-up: adds the four tabs and selects the first.
    bool SetUp();
    bool Layout(int32_t newWidth, int32_t newHeight) override;

    // Other screens switch the tab through it.
    ClsTabView tabView;
    // The first page of the "Settings" tab, from the library screens above
    // this layer; set by the program entry before the set-up. Without it the
    // tab holds an empty page.
    ClsPointer<ClsStackableView> (*makeSettingsPage)() = nullptr;
};
