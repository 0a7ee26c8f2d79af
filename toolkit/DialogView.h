#pragma once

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

protected:
    ClsDialogView();

    ClsFontText title;
    ClsFontText message;
    ClsFont titleFont;
    ClsFont messageFont;
};
