#pragma once

#include "graphics/AnimatedValue.h"
#include "graphics/Colour.h"
#include "toolkit/View.h"

#include <cstdint>

class ClsFont;
class ClsTableViewBase;

// The base of every table row: a filled background, a white hover highlight
// on selectable rows, a separator line above the next row of its section, and
// a press that reports to the table holding the row. The table sets section
// and row as it adds the row; screens number their rows with tag and read it
// back in their handlers. Core thread only.
class ClsTableRowView : public ClsView
{
public:
    static constexpr int32_t minHeight = 50;
    static constexpr int32_t fadeMs = 200;
    static constexpr double hoverTarget = 32;
    static constexpr int32_t separatorInset = 15;

    ClsTableRowView();

    // Sets the width at once, keeping the height of at least minHeight; kinds
    // that measure their content override it.
    virtual bool SetWidth(int32_t newWidth);
    // Glides the background to colour's hue, saturation and value.
    void SetBackgroundColour(const ClsColour& colour);
    // Marks the row dirty when the flag changes.
    void SetSeparator(bool newSeparator);

    // The table the row is shown in: the row's parent is the content of a
    // scroll view that a table holds. Null for a row outside such a table.
    ClsTableViewBase* FindTable() const;
    // Tells the table that a control of the row changed; false outside a table.
    bool ReportChange();

    bool Draw(ClsViewDraw* node) override;
    bool DrawOverlay(ClsViewDraw* node) override;
    void OnPointerEnter(int32_t x, int32_t y) override;
    void OnPointerLeave(int32_t x, int32_t y) override;
    // Every press inside a row is the row's.
    bool ClaimPress(int32_t x, int32_t y) override;
    // Reports the press first and, when the table's handler leaves it and the
    // row is selectable, a selection; false outside a table.
    bool OnClick(int32_t x, int32_t y) override;

    // White shifted towards the middle: the labels and texts of the rows.
    static ClsColour LabelColour();

    int64_t section = 0;
    int64_t row = 0;
    int64_t column = 0;
    int32_t tag = 0;
    ClsColour backgroundColour;
    // 0..255.
    ClsAnimatedValue hoverAlpha;
    bool selectable = false;
    bool separator = false;

protected:
    static constexpr uint32_t forwardGlyph = 0xE00B;
    static constexpr uint32_t secondGlyph = 0xE01B;
    static constexpr uint32_t largeGlyph = 0xE013;
    static constexpr int32_t glyphSize = 18;
    static constexpr int32_t largeGlyphSize = 28;

    // An accessory glyph at the row's right end, centred on its height; the
    // large glyph stands further in.
    void DrawAccessory(ClsViewDraw* node, const ClsFont& font, uint32_t glyph, const ClsColour& colour) const;

private:
    void FadeHover(double target);
};
