#pragma once

#include "screens/operator/EmptyView.h"
#include "toolkit/View.h"

#include <cstdint>

// The playing screen, the right page of the operator's pager. Its queue,
// lyric preview and controls are not built yet: until then the page shows
// the welcome panel, as it will whenever nothing is queued. Core thread only.
class ClsPlayingView : public ClsView
{
public:
    // Once, by the main view's set-up.
    bool SetUp();
    bool Layout(int32_t newWidth, int32_t newHeight) override;

    ClsEmptyView emptyView;
};
