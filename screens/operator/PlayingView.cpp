#include "screens/operator/PlayingView.h"

bool ClsPlayingView::SetUp()
{
    queueView.SetUpTable();
    AddChild(ClsPointer<ClsView>::FromUnowned(&queueView));
    Layout(FinalWidth(), FinalHeight());
    return true;
}

bool ClsPlayingView::Layout(int32_t newWidth, int32_t newHeight)
{
    queueView.SetPosition(0, 0, 0, 0, 0);
    queueView.SetSize(newWidth, newHeight, 0, 0, 0);
    return true;
}
