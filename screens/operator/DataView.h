#pragma once

#include "foundation/Pointer.h"
#include "toolkit/StackView.h"
#include "toolkit/TabView.h"
#include "toolkit/View.h"

#include <cstdint>

// The library side of the operator's window: a tab view with the tabs
// "Songs", "Arrangements", "Playlists" and "Settings" along the bottom, each
// showing a stack view whose first page is the tab's screen, so that the
// screen can push detail pages. A tab whose screen was not given before the
// set-up shows an empty page. Core thread only.
class ClsDataView : public ClsView
{
public:
    static constexpr int64_t songsTab = 0;
    static constexpr int64_t arrangementsTab = 1;
    static constexpr int64_t playlistsTab = 2;
    static constexpr int64_t settingsTab = 3;

    static constexpr int64_t tabCount = 4;

    ClsDataView();

    // The tab's screen, given before SetUp; false for another tab or after it.
    bool SetFirstPage(int64_t tab, const ClsPointer<ClsStackableView>& page);

    // Once, by the main view's set-up: adds the four tabs and selects the first.
    void SetUp();
    bool Layout(int32_t newWidth, int32_t newHeight) override;
    // Every tab's stack back to the tab's screen, the pages above it closed
    // as Back closes them.
    void ReturnToFirstPages();

    // Other screens switch the tab through it.
    ClsTabView tabView;

private:
    ClsPointer<ClsStackableView> firstPages[tabCount];
};
