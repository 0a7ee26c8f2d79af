#include "toolkit/DialogView.h"

#include "toolkit/Theme.h"

#include "foundation/List.h"

namespace
{
constexpr int32_t fontSize = 16;

struct TurnState
{
    ClsPointer<ClsView> shown;
    ClsList<ClsPointer<ClsView>> waiting;
};

TurnState& Turns()
{
    static TurnState turns;
    return turns;
}

bool Presented(const ClsPointer<ClsView>& dialog)
{
    // A dialog counts as presented while it has a parent.
    return !dialog.IsEmpty() && !dialog->Parent().IsEmpty();
}

bool Waiting(const ClsView* dialog)
{
    for (const auto* node = Turns().waiting.head; node; node = node->next)
        if (node->value.Object() == dialog) return true;
    return false;
}

void Present(const ClsPointer<ClsView>& dialog)
{
    // Without a live host nothing is presented and the dialog is not queued either.
    const ClsPointer<ClsView> host = ViewPointerState().dialogHost.Lock();
    if (host.IsEmpty()) return;
    Turns().shown = dialog;
    host->PresentModal(dialog);
}
} // namespace

void ClsDialogView::ShowInTurn(const ClsPointer<ClsView>& dialog)
{
    TurnState& turns = Turns();
    // A dialog already presented or waiting is not added again.
    if (InTurn(dialog)) return;
    // Queueing while others wait, even if none is shown, keeps the order of arrival.
    if (Presented(turns.shown) || turns.waiting.count > 0)
        turns.waiting.Append(dialog);
    else
        Present(dialog);
}

void ClsDialogView::ShowNextInTurn()
{
    TurnState& turns = Turns();
    // While the shown dialog is still up nothing moves; otherwise the reference to it is released
    // before the next one is taken.
    if (Presented(turns.shown)) return;
    turns.shown.Release();
    if (turns.waiting.head == nullptr) return;
    const ClsPointer<ClsView> next = turns.waiting.head->value;
    turns.waiting.Remove(next);
    Present(next);
}

void ClsDialogView::DropWaiting()
{
    TurnState& turns = Turns();
    while (turns.waiting.head != nullptr)
        turns.waiting.Remove(turns.waiting.head->value);
    // The shown dialog is forgotten, not dismissed.
    turns.shown.Release();
}

bool ClsDialogView::InTurn(const ClsPointer<ClsView>& dialog)
{
    return Presented(dialog) || Waiting(dialog.Object());
}

ClsPointer<ClsView> ClsDialogView::ShownInTurn()
{
    return Presented(Turns().shown) ? Turns().shown : ClsPointer<ClsView>();
}

namespace
{
bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool StartsCharacter(char c)
{
    // UTF-8 continuation bytes have the form 10xxxxxx; every other byte begins a character.
    return (static_cast<uint8_t>(c) & 0xC0) != 0x80;
}
} // namespace

ClsString ClsDialogView::BreakLongWords(const ClsString& text, int32_t width) const
{
    const std::string source = text.CStr();
    std::string shown;
    size_t at = 0;
    while (at < source.size())
    {
        if (IsSpace(source[at]))
        {
            shown += source[at++];
            continue;
        }
        size_t end = at;
        while (end < source.size() && !IsSpace(source[end]))
            ++end;
        // Each run of non-space bytes is one word, and the spaces between words are copied
        // unchanged.
        AppendBroken(source.substr(at, end - at), width, shown);
        at = end;
    }
    return ClsString::FromText(shown.c_str());
}

int32_t ClsDialogView::TextWidth(const std::string& text) const
{
    return messageFont.GetTextWidth(ClsString::FromText(text.c_str()));
}

void ClsDialogView::AppendBroken(const std::string& word, int32_t width, std::string& shown) const
{
    size_t start = 0;
    while (TextWidth(word.substr(start)) > width)
    {
        // The longest piece that fits, and within it the end of its last folder.
        size_t fits = start;
        size_t folderEnd = start;
        for (size_t end = start + 1; end <= word.size(); ++end)
        {
            // Pieces may end only on character boundaries, so the search skips ends inside a
            // character.
            if (end < word.size() && !StartsCharacter(word[end])) continue;
            if (TextWidth(word.substr(start, end - start)) > width) break;
            fits = end;
            if (word[end - 1] == '/') folderEnd = end;
        }
        // For example, if "abc/defgh" is too wide and "abc/de" is the longest piece that fits, the
        // cut comes after "abc/" and "defgh" goes on the next line.
        size_t cut = folderEnd > start ? folderEnd : fits;
        // A character wider than the line still takes one line of its own.
        if (cut == start)
            for (++cut; cut < word.size() && !StartsCharacter(word[cut]);)
                ++cut;
        // Every piece but the last ends with a line break.
        shown += word.substr(start, cut - start) + "\n";
        start = cut;
    }
    shown += word.substr(start);
}

ClsDialogView::ClsDialogView()
{
    const ClsTheme& theme = Theme();
    titleFont.Acquire(ThemeFontPath(theme.boldFont), fontSize);
    messageFont.Acquire(ThemeFontPath(theme.regularFont), fontSize);
    title.SetFont(&titleFont);
    message.SetFont(&messageFont);
}
