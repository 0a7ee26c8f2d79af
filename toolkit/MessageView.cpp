#include "toolkit/MessageView.h"

#include "foundation/Log.h"
#include "platform/Launcher.h"
#include "graphics/FontDraw.h"
#include "graphics/ShapeDraw.h"
#include "toolkit/Theme.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

namespace
{
constexpr int32_t chromeHeight = 126;
constexpr int32_t okWidth = 100;
constexpr int32_t okHeight = 40;
constexpr int32_t okBottomGap = 55;

ClsPointer<ClsMessageView>& SharedDialog()
{
    static ClsPointer<ClsMessageView> dialog;
    return dialog;
}

// The bytes a UTF-8 sequence starting with lead takes; 1 for a byte that
// cannot start one, so that broken text is cut no further.
uint64_t SequenceLength(uint8_t lead)
{
    if ((lead & 0xE0) == 0xC0) return 2;
    if ((lead & 0xF0) == 0xE0) return 3;
    if ((lead & 0xF8) == 0xF0) return 4;
    return 1;
}
} // namespace

uint64_t Utf8CutLength(const char* text, uint64_t length, uint64_t maxBytes)
{
    if (length <= maxBytes) return length;
    uint64_t lead = maxBytes;
    // Back over the continuation bytes of the last sequence to its lead byte.
    while (lead > 0 && maxBytes - lead < 3 && (static_cast<uint8_t>(text[lead - 1]) & 0xC0) == 0x80)
        --lead;
    if (lead == 0) return maxBytes;
    --lead;
    return lead + SequenceLength(static_cast<uint8_t>(text[lead])) > maxBytes ? lead : maxBytes;
}

ClsMessageView::ClsMessageView()
{
    okButton.LoadFonts();
    okButton.SetText(ClsString::FromText("OK"));
    okButton.SetSize(okWidth, okHeight, 0, 0, 0);
    okButton.SetBackgroundColour(Theme().accent);
    okButton.SetCallback(Self(), OnOk);
    AddChild(ClsPointer<ClsView>::FromUnowned(&okButton));
}

void ClsMessageView::Show(const char* titleText, const char* format, ...)
{
    // One byte more than the text may take, so that a cut is seen as one.
    char buffer[maxTextBytes + 2];
    va_list args;
    va_start(args, format);
    const int written = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    const uint64_t length =
        written < 0 ? 0 : Utf8CutLength(buffer, std::min<uint64_t>(written, maxTextBytes + 1), maxTextBytes);
    buffer[length] = '\0';
    // Written whole: a formatted log line would lose the end of a long text.
    ClsString line = ClsString::FromText("ClsMessageView::Show(\"");
    line.AppendText(buffer);
    line.AppendText("\")\n");
    ClsLog::Write(line.CStr());
    if (length == 0) return;
    ClsPointer<ClsMessageView>& shared = SharedDialog();
    // A new text never replaces one that is shown or waiting to be: it gets
    // a dialog of its own, which waits its turn. The same text again (a
    // failure met at every try) is the message already there.
    if (shared.IsEmpty() || (InTurn(shared) && !shared->message.Text().EqualsText(buffer)))
    {
        auto next = ClsPointer<ClsMessageView>::FromObject(new ClsMessageView());
        next->self = next;
        if (!shared.IsEmpty()) next->link = shared->link;
        shared = next;
    }
    shared->Update(titleText, buffer);
}

void ClsMessageView::Update(const char* newTitle, const char* formatted)
{
    ClsPointer<ClsView> host = Parent();
    const bool presentedBefore = !host.IsEmpty();
    if (!presentedBefore)
    {
        host = ViewPointerState().dialogHost.Lock();
        ShowInTurn(SharedDialog());
    }
    const ClsString titleString = ClsString::FromText(newTitle);
    if (titleString.NotEquals(title.Text()))
    {
        title.SetText(titleString);
        // Drawn anew, so that the shown title is never an earlier message's.
        SetDirty(true);
    }
    const ClsString text = ClsString::FromText(formatted);
    // A dialog presented only now is laid out even for the text it held:
    // stored while no host existed, that text was never measured against one.
    if (text == message.Text() && presentedBefore) return;
    message.SetText(text);
    if (!host.IsEmpty()) LayOut(*host);
}

void ClsMessageView::LayOut(const ClsView& host)
{
    const int32_t hostWidth = host.FinalWidth();
    const int32_t hostHeight = host.FinalHeight();
    const int32_t wanted = message.Width() + 2 * margin;
    const int32_t fitting = wanted < hostWidth - 2 * margin ? wanted : hostWidth - 2 * margin;
    const int32_t dialogWidth = std::clamp(fitting, minWidth, maxWidth);
    shownMessage = BreakLongWords(message.Text(), dialogWidth - 2 * margin);
    const int32_t dialogHeight =
        messageFont.GetWrappedHeight(shownMessage, dialogWidth - 2 * margin) + chromeHeight;
    SetSize(dialogWidth, dialogHeight, 0, 0, 0);
    SetPosition((hostWidth - dialogWidth) / 2, (hostHeight - dialogHeight) / 2, 0, 0, 0);
    okButton.SetPosition((dialogWidth - okWidth) / 2, dialogHeight - okBottomGap, 0, 0, 0);
    SetDirty(true);
}

ClsPointer<ClsMessageView> ClsMessageView::Instance()
{
    return SharedDialog();
}

void ClsMessageView::SetLink(const ClsString& address)
{
    if (!SharedDialog().IsEmpty()) SharedDialog()->link = address;
}

void ClsMessageView::ReleaseShared()
{
    ClsPointer<ClsMessageView>& shared = SharedDialog();
    // The message shown may be an earlier one than the shared dialog, which
    // then waits behind it.
    const ClsPointer<ClsView> shown = ShownInTurn();
    const ClsPointer<ClsView> host = shown.IsEmpty() ? ClsPointer<ClsView>() : shown->Parent();
    if (!host.IsEmpty() && host->ActiveModal() == shown.Object() &&
        dynamic_cast<ClsMessageView*>(shown.Object()))
        host->DismissModal();
    DropWaiting();
    shared.Release();
}

bool ClsMessageView::OnOk(ClsView* target, const ClsPointer<ClsView>&)
{
    const ClsPointer<ClsView> host = target->Parent();
    if (!host.IsEmpty()) host->DismissModal();
    ShowNextInTurn();
    return true;
}

bool ClsMessageView::Draw(ClsViewDraw* node)
{
    const ClsTheme& theme = Theme();
    const int32_t dialogWidth = FinalWidth();
    node->AddDraw(new ClsRectDraw(ClsAnimatedValue(0), 0, ClsAnimatedValue(dialogWidth), FinalHeight(),
                                  theme.background, ClsAnimatedValue(255)));
    node->AddDraw(new ClsFontDraw(titleFont, title.Text(),
                                  ClsAnimatedValue((dialogWidth - title.Width()) / 2), titleY, theme.accent,
                                  ClsAnimatedValue(255), 0, 0));
    node->AddDraw(new ClsFontWrappedDraw(messageFont, shownMessage, margin, messageY, theme.white,
                                         ClsAnimatedValue(255), dialogWidth - 2 * margin, 0));
    return false;
}

void ClsMessageView::OpenWebPage(const ClsString& address)
{
    if (OpenInShell(address.CStr())) return;
    ClsLog::Printf("Error: the browser could not be started for %s\n", address.CStr());
    Show("Error", "The browser could not be started. The page is %s", address.CStr());
}

bool ClsMessageView::ClaimPress(int32_t, int32_t)
{
    return OffersLink();
}

bool ClsMessageView::OnClick(int32_t, int32_t)
{
    if (!OffersLink()) return false;
    if (!OpenInShell(link.CStr())) ClsLog::Printf("Could not open %s\n", link.CStr());
    return true;
}

bool ClsMessageView::GetCursor(int32_t, int32_t, int32_t* kind)
{
    if (!OffersLink())
    {
        *kind = cursorArrow;
        return false;
    }
    *kind = cursorHand;
    return true;
}
