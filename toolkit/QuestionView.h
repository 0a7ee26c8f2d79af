#pragma once

#include "foundation/Array.h"
#include "foundation/Pointer.h"
#include "foundation/String.h"
#include "toolkit/ButtonView.h"
#include "toolkit/DialogView.h"
#include "toolkit/View.h"
#include "toolkit/ViewCallback.h"

#include <cstdint>
#include <initializer_list>

// A modal dialog with a title, a message and a row of buttons, each bound to
// a callback. A button dismisses the dialog first and then calls its
// callback, which may show another dialog or drop the last reference to this
// one. The caller makes it with new, wraps it in a ClsPointer stored as its
// self pointer, configures it and shows it; the host's modal list keeps it
// alive until a button dismisses it. Core thread only.
class ClsQuestionView : public ClsDialogView
{
public:
    static constexpr int32_t buttonGap = 10;
    static constexpr int32_t buttonHeight = 40;
    static constexpr int32_t minButtonWidth = 100;

    void SetTitle(const ClsString& text);
    void SetMessage(const ClsString& text);
    void SetMaxWidth(int32_t newMaxWidth);
    // Negative: lines left-aligned; 0: centred; positive: right-aligned.
    void SetMessageAlignment(int32_t alignment);
    // A primary button has the accent colour. False when the button could
    // not be stored.
    bool AddButton(const ClsString& caption, const ClsPointer<ClsView>& target,
                   ClsViewCallbackFunction function, bool primary);
    // Presents the dialog on the dialog host, unless it is presented already.
    void Show();
    // Every button's own callback: target is the dialog, sender the button.
    static bool OnButton(ClsView* target, const ClsPointer<ClsView>& sender);

    bool Draw(ClsViewDraw* node) override;

    int32_t ButtonCount() const { return static_cast<int32_t>(buttons.count); }
    ClsButtonView& Button(int32_t index) const { return *buttons.items[index].button; }

private:
    struct Entry
    {
        ClsPointer<ClsButtonView> button;
        ClsViewCallback callback;
    };

    void UpdateLayout();

    int32_t maxWidth = 300;
    int32_t messageAlignment = 0;
    ClsArray<Entry> buttons;
};

// One button of a question put through AskOperator.
struct ClsAnswer
{
    const char* caption;
    ClsViewCallbackFunction action;
    bool primary;
};

// A question put to the operator on the dialog host, in turn with the other
// questions and messages, whose buttons act on the host; it is also logged,
// so that it is on record whatever the operator answers. Core thread only.
void AskOperator(const char* title, const ClsString& message, std::initializer_list<ClsAnswer> answers);
