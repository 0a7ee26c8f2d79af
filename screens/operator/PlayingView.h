#pragma once

#include "screens/operator/PlayingListView.h"
#include "toolkit/View.h"

#include <cstdint>

// The playing screen, the right page of the operator's pager. For now it
// shows the playing queue over the whole page; its lyric preview and
// controls are still to come.
class ClsPlayingView : public ClsView
{
public:
    // Once, from the main view's set-up.
    bool SetUp();
    bool Layout(int32_t newWidth, int32_t newHeight) override;

    ClsPlayingListView queueView;
};
