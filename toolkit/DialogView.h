#pragma once

#include "foundation/Pointer.h"
#include "foundation/String.h"
#include "graphics/Font.h"
#include "toolkit/View.h"

#include <cstdint>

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

    // Dialogs that take turns on the dialog host: one is shown at a time, the
    // others wait in the order they came, so that none hides under another.
    // Presents the dialog now when no dialog is shown or waiting in turn;
    // a dialog shown or waiting already keeps its place.
    static void ShowInTurn(const ClsPointer<ClsView>& dialog);
    // After a dialog shown in turn was dismissed: presents the next one.
    static void ShowNextInTurn();
    // At shutdown: the waiting dialogs are dropped unseen.
    static void DropWaiting();

protected:
    ClsDialogView();

    ClsFontText title;
    ClsFontText message;
    ClsFont titleFont;
    ClsFont messageFont;
};
