#include "screens/operator/PlayingView.h"

bool ClsPlayingView::SetUp()
{
    const bool ok = emptyView.SetUp();
    if (emptyView.Parent().Object() != this) AddChild(ClsPointer<ClsView>::FromUnowned(&emptyView));
    Layout(FinalWidth(), FinalHeight());
    return ok;
}

bool ClsPlayingView::Layout(int32_t newWidth, int32_t newHeight)
{
    emptyView.SetPosition(0, 0, 0, 0, 0);
    emptyView.SetSize(newWidth, newHeight, 0, 0, 0);
    return true;
}
