#pragma once

#include "foundation/String.h"
#include "graphics/Colour.h"
#include "graphics/Font.h"
#include "toolkit/TableRowView.h"

// A selectable row showing one centred caption, used as a button in a list
// ("Add Song", "Log Out").
class ClsTableButtonRowView : public ClsTableRowView
{
public:
    ClsTableButtonRowView();

    void SetText(const ClsString& text);

    bool Draw(ClsViewDraw* node) override;

    const ClsFontText& Caption() const { return caption; }

    ClsColour captionColour;

private:
    ClsFont captionFont;
    ClsFontText caption;
};
