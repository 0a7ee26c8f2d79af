/*
 * Presents a modal question: a title, a wrapped message and a centred row of buttons. The setters
 * store the new text or width and call UpdateLayout, which sizes the dialog from the button row
 * and the capped text widths and places every button on one baseline near the bottom. Each button
 * added by AddButton reports to the static OnButton, which finds its entry, dismisses the dialog
 * from its host, runs the entry's stored callback and then calls ShowNextInTurn. AskOperator logs
 * the question, sets the self pointer, adds buttons aimed at the dialog host and queues the dialog
 * with ShowInTurn.
 */
#include "toolkit/QuestionView.h"

#include "foundation/Log.h"

#include "graphics/FontDraw.h"
#include "graphics/ShapeDraw.h"
#include "toolkit/Theme.h"

#include <algorithm>

namespace
{
// The part of the dialog's height that is not wrapped text: UpdateLayout adds it to the title and
// message heights.
constexpr int32_t questionChromeHeight = 110;
// The buttons' top edge sits this far above the dialog's bottom; with a buttonHeight of 40 that
// leaves 15 pixels below them.
constexpr int32_t buttonBottomGap = 55;
constexpr float plainButtonValue = 0.7f;
constexpr float plainCaptionValue = 0.3f;

// Builds a colour with the theme accent's hue and the given value through ApplyHsv; AddButton uses
// it for a plain button's background (0.7) and caption (0.3).
ClsColour GreyColour(float value)
{
    ClsColour colour;
    colour.hue = Theme().accent.hue;
    colour.value = value;
    colour.ApplyHsv(0);
    return colour;
}
} // namespace

void ClsQuestionView::SetTitle(const ClsString& text)
{
    // An unchanged title skips the relayout and redraw.
    if (text == title.Text()) return;
    title.SetText(text);
    UpdateLayout();
}

void ClsQuestionView::SetMessage(const ClsString& text)
{
    if (text == message.Text()) return;
    message.SetText(text);
    UpdateLayout();
}

void ClsQuestionView::SetMaxWidth(int32_t newMaxWidth)
{
    if (newMaxWidth == maxWidth) return;
    maxWidth = newMaxWidth;
    UpdateLayout();
}

void ClsQuestionView::SetMessageAlignment(int32_t alignment)
{
    // Alignment only changes how Draw wraps the message, not any size, so it marks the view dirty
    // without a relayout.
    if (alignment == messageAlignment) return;
    messageAlignment = alignment;
    SetDirty(true);
}

bool ClsQuestionView::AddButton(const ClsString& caption, const ClsPointer<ClsView>& target,
                                ClsViewCallbackFunction function, bool primary)
{
    const ClsTheme& theme = Theme();
    Entry entry;
    entry.button = ClsPointer<ClsButtonView>::FromObject(new ClsButtonView());
    ClsButtonView& button = *entry.button;
    button.LoadFonts();
    button.SetText(caption);
    // Width is the larger of 100 and the caption plus the theme margin: with a margin of 20, a
    // caption 60 wide gets 100 and one 150 wide gets 170.
    button.SetSize(std::max(minButtonWidth, button.Caption().Width() + theme.dialogButtonMargin),
                   buttonHeight, 0, 0, 0);
    button.SetBackgroundColour(primary ? theme.accent : GreyColour(plainButtonValue));
    button.SetCaptionColour(primary ? theme.white : GreyColour(plainCaptionValue));
    // Self() must already be set here, which is why AskOperator assigns self before adding
    // buttons; the caller's own target and function go into the entry and only run from OnButton.
    button.SetCallback(Self(), OnButton);
    entry.callback.target = target;
    entry.callback.function = function;
    // On a failed insert the button is never made a child and the layout is left as it was.
    if (!buttons.Insert(buttons.count, entry)) return false;
    AddChild(entry.button);
    UpdateLayout();
    return true;
}

void ClsQuestionView::Show()
{
    // A set parent means the dialog is already presented; with no live dialog host nothing
    // happens.
    if (!parent.IsEmpty()) return;
    const ClsPointer<ClsView> host = ViewPointerState().dialogHost.Lock();
    if (!host.IsEmpty()) host->PresentModal(Self());
}

bool ClsQuestionView::OnButton(ClsView* target, const ClsPointer<ClsView>& sender)
{
    // Held through the dismissal and the call: the host's modal entry may
    // have been the last reference, and the callback may drop the caller's.
    const ClsPointer<ClsView> dialog = target->Self();
    // The cast holds because only AddButton registers OnButton, always with a question dialog as
    // the target.
    const auto& question = static_cast<const ClsQuestionView&>(*dialog);
    const Entry* pressed = nullptr;
    for (uint64_t i = 0; i < question.buttons.count; ++i)
        if (question.buttons.items[i].button == sender) pressed = &question.buttons.items[i];
    // A sender that is not one of this dialog's buttons is refused.
    if (pressed == nullptr) return false;
    // Copied out of the entry before the dismissal and the call, so the call does not read through
    // a pointer into the buttons array.
    const ClsViewCallback callback = pressed->callback;
    const ClsPointer<ClsView> host = dialog->Parent();
    if (!host.IsEmpty()) host->DismissModal();
    callback.Call(dialog);
    // Runs after the callback, so whatever the callback queued takes its place in turn.
    ShowNextInTurn();
    return true;
}

void ClsQuestionView::UpdateLayout()
{
    int32_t buttonsWidth = 0;
    for (uint64_t i = 0; i < buttons.count; ++i)
        buttonsWidth += buttons.items[i].button->FinalWidth() + (i > 0 ? buttonGap : 0);
    // Text wider than maxWidth is capped and wraps; a wider button row widens the dialog. Example:
    // buttons 100 and 120 give 230 with the 10 gap, a 500-wide message caps at 300, a 180-wide
    // title stays, so content is 300.
    const int32_t content =
        std::max({buttonsWidth, std::min(message.Width(), maxWidth), std::min(title.Width(), maxWidth)});
    const int32_t dialogWidth = content + 2 * margin;
    // Over-long words are broken at the content width, and Draw shows this broken text, so the
    // measured height matches what is drawn.
    shownMessage = BreakLongWords(message.Text(), content);
    const int32_t dialogHeight = titleFont.GetWrappedHeight(title.Text(), content) +
                                 messageFont.GetWrappedHeight(shownMessage, content) + questionChromeHeight;
    SetSize(dialogWidth, dialogHeight, 0, 0, 0);
    // Centres the row: with the example above and a margin of 20, the dialog is 340 wide and the
    // row starts at (340 - 230) / 2 = 55.
    int32_t buttonX = (dialogWidth - buttonsWidth) / 2;
    for (uint64_t i = 0; i < buttons.count; ++i)
    {
        ClsButtonView& button = *buttons.items[i].button;
        button.SetPosition(buttonX, dialogHeight - buttonBottomGap, 0, 0, 0);
        buttonX += button.FinalWidth() + buttonGap;
    }
    SetDirty(true);
}

bool ClsQuestionView::Draw(ClsViewDraw* node)
{
    const ClsTheme& theme = Theme();
    const int32_t dialogWidth = FinalWidth();
    node->AddDraw(new ClsRectDraw(ClsAnimatedValue(0), 0, ClsAnimatedValue(dialogWidth), FinalHeight(),
                                  theme.dialogBackground, ClsAnimatedValue(255)));
    // The wrap width, dialogWidth less both margins, equals the content width UpdateLayout
    // measured the heights at.
    node->AddDraw(new ClsFontWrappedDraw(titleFont, title.Text(), margin, titleY, theme.accent,
                                         ClsAnimatedValue(255), dialogWidth - 2 * margin, 0));
    node->AddDraw(new ClsFontWrappedDraw(messageFont, shownMessage, margin, messageY, theme.white,
                                         ClsAnimatedValue(255), dialogWidth - 2 * margin, messageAlignment));
    return false;
}

void AskOperator(const char* title, const ClsString& message, std::initializer_list<ClsAnswer> answers)
{
    ClsLog::Printf("%s: %s\n", title, message.CStr());
    const ClsPointer<ClsView> host = ViewPointerState().dialogHost.Lock();
    auto question = ClsPointer<ClsQuestionView>::FromObject(new ClsQuestionView());
    // Must come before AddButton, whose SetCallback takes Self().
    question->self = question;
    question->SetTitle(ClsString::FromText(title));
    question->SetMessage(message);
    for (const ClsAnswer& answer : answers)
        if (!question->AddButton(ClsString::FromText(answer.caption), host, answer.action, answer.primary))
            ClsLog::Printf("Error: Failed to add the button %s to %s\n", answer.caption, title);
    ClsDialogView::ShowInTurn(question);
}
