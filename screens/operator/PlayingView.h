#pragma once

#include "screens/operator/EmptyView.h"
#include "screens/operator/PlayingListView.h"
#include "toolkit/View.h"

#include <cstdint>

// The playing screen, the right page of the operator's pager: the playing
// queue over the whole page, or the welcome panel in its place while nothing
// is queued. Its lyric preview and controls are still to come. Core thread
// only.
class ClsPlayingView : public ClsView
{
public:
    // Once, by the main view's set-up.
    bool SetUp();
    bool Layout(int32_t newWidth, int32_t newHeight) override;
    // Shows the queue when it holds an item, else the welcome panel.
    void ShowQueueOrWelcome();

    ClsEmptyView emptyView;
    ClsPlayingListView queueView;
};
