#pragma once

#include "foundation/Pointer.h"
#include "foundation/String.h"
#include "toolkit/ButtonView.h"
#include "toolkit/DialogView.h"
#include "toolkit/View.h"

#include <cstdint>

// The modal message dialog through which every screen reports errors and
// notices. A message that arrives while another is shown or waiting gets a
// dialog of its own and waits its turn, as the operator's questions do, so
// that every message is seen; only its OK button dismisses it. The shared
// dialog is the newest message's. When a link is set, a click on the dialog
// outside the button opens it in the browser; the link stays until the next
// SetLink, whatever messages follow. Core thread only.
class ClsMessageView : public ClsDialogView
{
public:
    // The formatted text is cut to this many bytes, at a character boundary.
    static constexpr int32_t maxTextBytes = 1023;
    static constexpr int32_t minWidth = 300;
    static constexpr int32_t maxWidth = 600;

    ClsMessageView();

    // Formats, logs, and shows the text on the dialog host in its turn (the
    // same text as the newest message only updates its title). Outside text
    // (a server's message, a file name) goes in as an argument, never as
    // the format. An empty text only logs.
    static void Show(const char* title, const char* format, ...) __attribute__((format(printf, 2, 3)));
    // The newest message's dialog; a blank one before the first message.
    static ClsPointer<ClsMessageView> Instance();
    static void SetLink(const ClsString& address);
    // Opens a web page in the browser; when no browser can be started, says
    // so with the page's address, which the operator can then type.
    static void OpenWebPage(const ClsString& address);
    // At shutdown: dismissed when shown, then released.
    static void ReleaseShared();
    static bool OnOk(ClsView* target, const ClsPointer<ClsView>& sender);

    bool Draw(ClsViewDraw* node) override;
    bool ClaimPress(int32_t x, int32_t y) override;
    bool OnClick(int32_t x, int32_t y) override;
    bool GetCursor(int32_t x, int32_t y, int32_t* kind) override;

    const ClsString& Link() const { return link; }
    ClsButtonView& OkButton() { return okButton; }

private:
    // Shows the formatted text on the host, if any.
    void Update(const char* newTitle, const char* formatted);
    void LayOut(const ClsView& host);
    bool OffersLink() const { return !link.IsEmpty() && !okButton.hover; }

    ClsString link;
    ClsButtonView okButton;
};

// The length of text cut to at most maxBytes bytes without splitting a UTF-8
// sequence: a sequence that would not fit whole is left out.
uint64_t Utf8CutLength(const char* text, uint64_t length, uint64_t maxBytes);
