#pragma once

#include "foundation/Pointer.h"
#include "toolkit/View.h"

// Views that a view holds as its own members: the pointers that place them in
// the tree never delete them.
template <class T> ClsPointer<T> Unowned(T& view)
{
    return ClsPointer<T>::FromUnowned(&view);
}

inline bool IsChild(const ClsView& parent, const ClsView& view)
{
    return view.Parent().Object() == &parent;
}
