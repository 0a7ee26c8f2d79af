#pragma once

#include "foundation/Pointer.h"
#include "foundation/String.h"
#include "graphics/Font.h"
#include "toolkit/View.h"

#include <cstdint>
#include <string>

// What the message and question dialogs share: a bold title over a regular
// message, both 16 pixels, inside a margin. Core thread only.
class ClsDialogView : public ClsView
{
public:
    static constexpr int32_t margin = 15;
    static constexpr int32_t titleY = 15;
    static constexpr int32_t messageY = 51;

    const ClsFontText& Title() const { return title; }
    const ClsFontText& Message() const { return message; }
    // The message as the dialog draws it, its long words broken into lines.
    const ClsString& ShownMessage() const { return shownMessage; }

    // Dialogs that take turns on the dialog host: one is shown at a time, the
    // others wait in the order they came, so that none hides under another.
    // Presents the dialog now when no dialog is shown or waiting in turn;
    // a dialog shown or waiting already keeps its place.
    static void ShowInTurn(const ClsPointer<ClsView>& dialog);
    // After a dialog shown in turn was dismissed: presents the next one.
    static void ShowNextInTurn();
    // At shutdown: the waiting dialogs are dropped unseen.
    static void DropWaiting();
    // Whether the dialog is shown or waits its turn.
    static bool InTurn(const ClsPointer<ClsView>& dialog);
    // The dialog shown in turn; empty when none is.
    static ClsPointer<ClsView> ShownInTurn();

private:
    int32_t TextWidth(const std::string& text) const;
    void AppendBroken(const std::string& word, int32_t width, std::string& shown) const;

protected:
    ClsDialogView();

    // The message as drawn at width: a word wider than that (a long path)
    // is broken after one of its '/', or else between two characters, so
    // that no part of it is cut off at the dialog's edges.
    ClsString BreakLongWords(const ClsString& text, int32_t width) const;

    ClsFontText title;
    ClsFontText message;
    // The message with its long words broken, set by the layout.
    ClsString shownMessage;
    ClsFont titleFont;
    ClsFont messageFont;
};
