#pragma once

#include "foundation/String.h"
#include "graphics/Font.h"
#include "toolkit/EditView.h"
#include "toolkit/TableRowView.h"

// A row holding a text field, with an optional label at its left. Every change
// the field reports reaches the table as a change of the row.
class ClsTableEditRowView : public ClsTableRowView
{
public:
    ClsTableEditRowView();

    void SetLabel(const ClsString& text);
    void SetPlaceholder(const ClsString& text);

    bool Layout(int32_t newWidth, int32_t newHeight) override;
    bool Draw(ClsViewDraw* node) override;

    ClsEditView& Edit() { return edit; }
    const ClsFontText& Label() const { return label; }

private:
    static bool OnEditChanged(const ClsPointer<ClsView>& target, const ClsPointer<ClsView>& sender);

    ClsFont labelFont;
    ClsFontText label;
    ClsEditView edit;
};
