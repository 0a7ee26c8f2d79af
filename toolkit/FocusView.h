#pragma once

#include "toolkit/KeyboardManager.h"
#include "toolkit/View.h"

#include <cstdint>

// A view that can hold the keyboard focus. While focused it is registered
// with the keyboard manager; focus views form a doubly linked chain that Tab
// and Shift+Tab walk, wrapping at its ends. Core thread only.
class ClsFocusView : public ClsView, public ClsKeyboardTarget
{
public:
    ClsFocusView() = default;
    ~ClsFocusView() override;

    // Makes view the Tab successor; false, changing nothing, when the chain
    // would close into a ring or view already comes before this one.
    bool SetNext(const ClsPointer<ClsFocusView>& view);
    bool Focus();
    // Takes the focus from whichever view holds it.
    static void ClearFocus();
    static ClsFocusView* Focused();

    ClsPointer<ClsFocusView> Next() const { return next; }
    ClsFocusView* Previous() const { return previous; }

    virtual void OnFocusGained() {}
    virtual bool OnFocusLost() { return true; }

    // A focus view takes every press inside it, and the click focuses it.
    bool ClaimPress(int32_t x, int32_t y) override;
    bool OnClick(int32_t x, int32_t y) override;
    bool OnText(ClsString* text) override;
    bool OnKey(int32_t code, bool shift, bool ctrl) override;
    // Takes every editing command and does nothing with it, so that a focused
    // view without text swallows cut, copy and paste.
    bool OnCommand(int32_t command, ClsString* data) override;

private:
    bool Follows(const ClsFocusView* view) const;
    bool Precedes(const ClsFocusView* view) const;

    ClsPointer<ClsFocusView> next;
    // Not counted: a view clears its neighbours' links as it goes.
    ClsFocusView* previous = nullptr;
};
