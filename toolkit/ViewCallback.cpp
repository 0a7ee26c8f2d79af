#include "toolkit/ViewCallback.h"

bool ClsViewCallback::Call(const ClsPointer<ClsView>& sender) const
{
    if (!IsSet()) return false;
    // Copied first: the call may free the control, and this callback with it.
    const ClsViewCallbackFunction called = function;
    const ClsPointer<ClsView> heldTarget = target.Lock();
    const ClsPointer<ClsView> heldSender = sender;
    return called(heldTarget.Object(), heldSender);
}
