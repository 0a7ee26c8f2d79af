/*
 * Sets up and draws a table's title bar and places the scroll view below it. The constructor
 * copies the bar and text colours from the theme, so the theme must be set up before a table is
 * built. Init loads the bold font, sizes the scroll view and adds it as a child. SetTitleAndBar
 * sizes the scroll view again only when the bar's presence changes.
 */
#include "toolkit/TitledTableView.h"

#include "graphics/Draw.h"
#include "graphics/FontDraw.h"
#include "graphics/ShapeDraw.h"
#include "toolkit/Theme.h"

#include <algorithm>

namespace
{
constexpr double lineHeightFactor = 1.2;
} // namespace

ClsTitledTableView::ClsTitledTableView(bool withTitleBar)
    : titleBarColour(Theme().accent), titleTextColour(Theme().white), titleBar(withTitleBar)
{
}

ClsTitledTableView::~ClsTitledTableView()
{
    // Releases the font that Init acquired.
    titleFont.Release();
}

void ClsTitledTableView::Init()
{
    titleFont.Acquire(ThemeFontPath(Theme().boldFont), titleSize);
    title.SetFont(&titleFont);
    SizeScrollView(FinalWidth(), FinalHeight());
    // The scroll view is a member of this object, so it is handed over as an unowned pointer.
    AddChild(ClsPointer<ClsView>::FromUnowned(&scroll));
}

void ClsTitledTableView::SetTitleAndBar(const ClsString& text, bool shown)
{
    title.SetText(text);
    if (shown != titleBar)
    {
        titleBar = shown;
        SizeScrollView(FinalWidth(), FinalHeight());
    }
    SetDirty(true);
}

void ClsTitledTableView::SizeScrollView(int32_t newWidth, int32_t newHeight)
{
    // For example, a table 300 pixels tall with the bar gets its scroll view at y 40 and 260
    // pixels high; without the bar it sits at y 0 and is 300 high.
    const int32_t top = titleBar ? titleBarHeight : 0;
    scroll.SetPosition(0, top, 0, 0, 0);
    // Before the table's first layout its height may be below the bar's.
    scroll.SetSize(newWidth, std::max(newHeight - top, 0), 0, 0, 0);
    scroll.contentWidth = newWidth;
}

void ClsTitledTableView::DrawTitleBar(ClsViewDraw* node) const
{
    const int32_t viewWidth = FinalWidth();
    node->AddDraw(new ClsRectDraw(ClsAnimatedValue(0), 0, ClsAnimatedValue(viewWidth), titleBarHeight,
                                  titleBarColour, ClsAnimatedValue(255)));
    // Centres one line height, 1.2 times the pixel size. An 18-pixel font gives a 21-pixel line
    // and textY = (40 - 21) / 2 = 9.
    const int32_t textY =
        (titleBarHeight - static_cast<int32_t>(titleFont.PixelSize() * lineHeightFactor)) / 2;
    // Centred horizontally by the title's measured width: in a 300-pixel view, a 100-pixel title
    // starts at x 100.
    node->AddDraw(new ClsFontDraw(titleFont, title.Text(), ClsAnimatedValue((viewWidth - title.Width()) / 2),
                                  textY, titleTextColour, ClsAnimatedValue(255), 0, 0));
}

void ClsTitledTableView::DrawBackground(ClsViewDraw* node, int32_t top) const
{
    node->AddDraw(new ClsRectDraw(ClsAnimatedValue(0), top, ClsAnimatedValue(FinalWidth()), FinalHeight(),
                                  Theme().background, ClsAnimatedValue(255)));
}
