#pragma once

#include "toolkit/View.h"

// The playing screen, the right page of the operator's pager. Its queue,
// lyric preview and controls are not built yet: until then it is an empty
// page.
class ClsPlayingView : public ClsView
{
};
