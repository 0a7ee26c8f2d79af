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
    const ClsPointer<ClsView> host = ViewPointerState().dialogHost.Lock();
    if (host.IsEmpty()) return;
    Turns().shown = dialog;
    host->PresentModal(dialog);
}
} // namespace

void ClsDialogView::ShowInTurn(const ClsPointer<ClsView>& dialog)
{
    TurnState& turns = Turns();
    if (Presented(dialog) || Waiting(dialog.Object())) return;
    if (Presented(turns.shown) || turns.waiting.count > 0)
        turns.waiting.Append(dialog);
    else
        Present(dialog);
}

void ClsDialogView::ShowNextInTurn()
{
    TurnState& turns = Turns();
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
    turns.shown.Release();
}

ClsDialogView::ClsDialogView()
{
    const ClsTheme& theme = Theme();
    titleFont.Acquire(ThemeFontPath(theme.boldFont), fontSize);
    messageFont.Acquire(ThemeFontPath(theme.regularFont), fontSize);
    title.SetFont(&titleFont);
    message.SetFont(&messageFont);
}
