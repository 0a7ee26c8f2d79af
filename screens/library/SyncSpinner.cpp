/*
 * Starts a cloud exchange and lays a spinner over the list. Shown walks the list's children, so
 * Start and Hide add or remove the spinner at most once.
 */
#include "screens/library/SyncSpinner.h"

#include "net/DataManager.h"
#include "platform/TickClock.h"
#include "toolkit/MessageView.h"

bool ClsSyncSpinner::Start(ClsView& list)
{
    if (!ClsDataManager::Instance()->ScheduleChangesSync(false, true))
    {
        ClsMessageView::Show("Synchronize with cloud",
                             "Cannot synchronize now: this computer is offline or a service is running.");
        return false;
    }
    // Each Start restarts the spinner's animation clock, and Fit makes it cover the whole list,
    // even when it is already shown.
    spinner.startTick = TickCountMs();
    Fit(list.FinalWidth(), list.FinalHeight());
    if (!Shown(list)) list.AddChild(ClsPointer<ClsView>::FromUnowned(&spinner));
    list.SetDirty(true);
    return true;
}

void ClsSyncSpinner::Hide(ClsView& list)
{
    if (Shown(list)) list.RemoveChild(ClsPointer<ClsView>::FromUnowned(&spinner));
}

bool ClsSyncSpinner::Shown(const ClsView& list) const
{
    for (auto* node = list.children.head; node; node = node->next)
        if (node->value.Object() == &spinner) return true;
    return false;
}
