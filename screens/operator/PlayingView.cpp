#include "screens/operator/PlayingView.h"

bool ClsPlayingView::SetUp()
{
    const bool ok = emptyView.SetUp();
    queueView.SetUpTable();
    ShowQueueOrWelcome();
    return ok;
}

void ClsPlayingView::ShowQueueOrWelcome()
{
    const bool queued = queueView.QueueLength() != 0;
    ClsView& shown = queued ? static_cast<ClsView&>(queueView) : static_cast<ClsView&>(emptyView);
    ClsView& hidden = queued ? static_cast<ClsView&>(emptyView) : static_cast<ClsView&>(queueView);
    if (hidden.Parent().Object() == this) RemoveChild(ClsPointer<ClsView>::FromUnowned(&hidden));
    if (shown.Parent().Object() != this) AddChild(ClsPointer<ClsView>::FromUnowned(&shown));
    Layout(FinalWidth(), FinalHeight());
}

bool ClsPlayingView::Layout(int32_t newWidth, int32_t newHeight)
{
    for (ClsView* page : {static_cast<ClsView*>(&emptyView), static_cast<ClsView*>(&queueView)})
    {
        page->SetPosition(0, 0, 0, 0, 0);
        page->SetSize(newWidth, newHeight, 0, 0, 0);
    }
    return true;
}
