#pragma once

#include "foundation/String.h"
#include "graphics/Colour.h"
#include "graphics/Font.h"
#include "toolkit/ScrollView.h"
#include "toolkit/TableViewBase.h"

#include <cstdint>

// What every table shows: a scroll view holding the rows, under an optional
// 40-pixel title bar with the title centred on the accent colour. Core
// thread only.
class ClsTitledTableView : public ClsTableViewBase
{
public:
    static constexpr int32_t titleBarHeight = 40;
    static constexpr int32_t titleSize = 18;

    // Acquires the title font and puts the scroll view in place; each screen
    // calls it once while it sets itself up.
    void Init();

    bool HasTitleBar() const { return titleBar; }
    const ClsFontText& Title() const { return title; }
    const ClsScrollView& Scroll() const { return scroll; }
    ClsScrollView& Scroll() { return scroll; }

protected:
    explicit ClsTitledTableView(bool withTitleBar);
    ~ClsTitledTableView() override;

    // Stores the title and shows the bar or takes it away, moving the scroll
    // view under it or to the top at once.
    void SetTitleAndBar(const ClsString& text, bool shown);
    // Sizes the scroll view to the table less the bar; its content follows
    // the width.
    void SizeScrollView(int32_t newWidth, int32_t newHeight);
    // The bar with the title, then the theme's background from top down.
    void DrawTitleBar(ClsViewDraw* node) const;
    void DrawBackground(ClsViewDraw* node, int32_t top) const;

    ClsFont titleFont;
    ClsColour titleBarColour;
    ClsColour titleTextColour;
    ClsScrollView scroll;
    ClsFontText title;

private:
    bool titleBar = false;
};
