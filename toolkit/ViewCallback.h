#pragma once

#include "foundation/Pointer.h"
#include "toolkit/View.h"

// What a control calls when it fires: a plain function given the object the
// callback was registered with and the control as sender; its result becomes
// the control's own.
using ClsViewCallbackFunction = bool (*)(ClsView* target, const ClsPointer<ClsView>& sender);

// A target and a function. The target is held without a count, so that a
// dialog may be the target of its own buttons without keeping itself alive;
// whoever registers a target outlives the control or clears the callback.
struct ClsViewCallback
{
    bool IsSet() const { return !target.IsEmpty() && function != nullptr; }
    bool Equals(const ClsPointer<ClsView>& otherTarget, ClsViewCallbackFunction otherFunction) const
    {
        return target.Object() == otherTarget.Object() && function == otherFunction;
    }
    // False, calling nothing, unless both are set. Target and sender are held
    // by counted pointers during the call, so the function may drop every
    // other reference to either, or to the control that holds this callback.
    bool Call(const ClsPointer<ClsView>& sender) const;

    ClsWeakPointer<ClsView> target;
    ClsViewCallbackFunction function = nullptr;
};
