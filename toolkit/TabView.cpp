/*
 * Builds a bottom tab bar. Each tab button holds a white-tinted icon and a caption, and fades a
 * white overlay in while the pointer is over it. The tab view sizes the buttons by weight in
 * Layout. SelectTab attaches only the chosen tab's content and slides the marker under it. A click
 * on the bar is mapped back to a tab through the buttons' positions.
 */
#include "toolkit/TabView.h"

#include "graphics/Draw.h"
#include "graphics/FontDraw.h"
#include "graphics/PictureDraw.h"
#include "graphics/ShapeDraw.h"
#include "toolkit/Theme.h"

#include <cmath>
#include <utility>

namespace
{
// Used both for the hover fade and as the easing factor of the marker slide.
constexpr int32_t fadeMs = 200;
constexpr double fadeFactor = 1.2;

// Clearing the segments stops any running animation, so the value jumps straight to target.
void SetAtOnce(ClsAnimatedValue& value, double target)
{
    value.segments.Clear();
    value.value = target;
}

// Every device pixel takes the colour's bytes; the alpha byte is kept, so
// the picture's shape stays as it was drawn.
void Tint(ClsSurface& surface, const ClsColour& colour)
{
    // Bounds are in logical units and scaled to device pixels, so left 0, right 24 at scale 2
    // covers x 0 to 47.
    const int32_t scale = surface.scale;
    for (int64_t y = int64_t(surface.top) * scale; y < int64_t(surface.bottom) * scale; ++y)
        for (int64_t x = int64_t(surface.left) * scale; x < int64_t(surface.right) * scale; ++x)
        {
            uint8_t* pixel = surface.DevicePixel(x, y);
            pixel[0] = ValueByte(colour.red);
            pixel[1] = ValueByte(colour.green);
            pixel[2] = ValueByte(colour.blue);
        }
}
} // namespace

// Starts with an empty surface, so that Draw always has an icon to read even when no picture ever
// loads.
ClsTabButtonView::ClsTabButtonView() : icon(ClsPointer<const ClsSurface>::FromObject(new ClsSurface())) {}

bool ClsTabButtonView::SetIconAndCaption(ClsPictureLoader loader, const ClsString& iconPath,
                                         const ClsString& text)
{
    ClsSurface loaded;
    // A missing or failing loader returns before the icon, font or caption are touched.
    if (loader == nullptr || !loader(iconPath, loaded)) return false;
    const ClsTheme& theme = Theme();
    Tint(loaded, theme.white);
    icon = ClsPointer<const ClsSurface>::FromObject(new ClsSurface(std::move(loaded)));
    captionFont.Acquire(ThemeFontPath(theme.regularFont), captionSize);
    caption.SetText(text);
    caption.SetFont(&captionFont);
    return true;
}

bool ClsTabButtonView::Draw(ClsViewDraw* node)
{
    const int32_t viewWidth = FinalWidth();
    const int32_t viewHeight = FinalHeight();
    // View 100 by 70 with a 24 by 24 icon puts it at (38, 18), raised 5 from centre.
    const int32_t iconWidth = icon->right - icon->left;
    const int32_t iconHeight = icon->bottom - icon->top;
    node->AddDraw(new ClsSurfaceDraw(icon, (viewWidth - iconWidth) / 2,
                                     (viewHeight - iconHeight) / 2 - iconRaise, false));
    // A caption as wide as the button or wider is left out rather than clipped.
    if (caption.Width() < viewWidth)
        node->AddDraw(
            new ClsFontDraw(captionFont, caption.Text(), ClsAnimatedValue((viewWidth - caption.Width()) / 2),
                            viewHeight - captionFromBottom, Theme().white, ClsAnimatedValue(255), 0, 0));
    return false;
}

bool ClsTabButtonView::DrawOverlay(ClsViewDraw* node)
{
    hoverAlpha.Update();
    node->AddDraw(new ClsRectDraw(ClsAnimatedValue(0), 0, ClsAnimatedValue(FinalWidth()), FinalHeight(),
                                  Theme().white, hoverAlpha));
    // True while the hover fade is still moving.
    return hoverAlpha.IsAnimating();
}

void ClsTabButtonView::OnPointerEnter(int32_t, int32_t)
{
    // The overlay rises to 64 of 255, a faint light.
    hoverAlpha.AnimateTo(hoverTarget, fadeMs, ClsAnimatedValue::easeExponentialOut, fadeFactor);
    SetDirty(true);
}

void ClsTabButtonView::OnPointerLeave(int32_t, int32_t)
{
    hoverAlpha.AnimateTo(0, fadeMs, ClsAnimatedValue::easeExponentialOut, fadeFactor);
    SetDirty(true);
}

ClsTabView::ClsTabView(ClsPictureLoader newIconLoader) : iconLoader(newIconLoader) {}

bool ClsTabView::AddTab(const ClsString& iconPath, const ClsString& caption,
                        const ClsPointer<ClsView>& content, double weight)
{
    Tab tab;
    tab.button = ClsPointer<ClsTabButtonView>::FromObject(new ClsTabButtonView());
    tab.content = content;
    tab.weight = weight;
    // A tab without its picture still works: only its icon and caption are missing.
    tab.button->SetIconAndCaption(iconLoader, iconPath, caption);
    // On a failed append the new button is dropped and totalWeight keeps its old sum.
    if (!tabs.Append(tab)) return false;
    totalWeight += weight;
    // A new weight changes every tab's share of the bar, so all buttons are placed again.
    Layout(FinalWidth(), FinalHeight());
    // Only the button joins the tree; the content waits for SelectTab.
    AddChild(tab.button);
    SetDirty(true);
    return true;
}

int32_t ClsTabView::TabWidth(const Tab& tab, int32_t barWidth) const
{
    // Weights that sum to nothing give no widths rather than a division by 0.
    if (!(totalWeight > 0)) return 0;
    // Bar 300 with weights 1, 1, 1 gives 100 each; bar 301 with weights 1, 2 gives 100 and 201.
    return static_cast<int32_t>(std::lround(barWidth * tab.weight / totalWeight));
}

void ClsTabView::SelectTab(int64_t index)
{
    int32_t tabX = 0;
    // Widths are summed exactly as in Layout, so the marker's target matches the button edges.
    for (uint64_t i = 0; i < tabs.count; ++i)
    {
        Tab& tab = tabs.items[i];
        const int32_t tabWidth = TabWidth(tab, FinalWidth());
        tab.button->selected = int64_t(i) == index;
        if (tab.button->selected)
        {
            AddChild(tab.content);
            markerLeft.AnimateTo(tabX, slideMs, ClsAnimatedValue::easeExponentialOut, fadeFactor);
            markerRight.AnimateTo(tabX + tabWidth, slideMs, ClsAnimatedValue::easeExponentialOut, fadeFactor);
        }
        else
            RemoveChild(tab.content);
        tabX += tabWidth;
    }
    SetDirty(true);
}

// Content views fill the whole area above the bar; buttons sit in the bar.
bool ClsTabView::Layout(int32_t newWidth, int32_t newHeight)
{
    const int32_t barTop = newHeight - barHeight;
    int32_t tabX = 0;
    for (uint64_t i = 0; i < tabs.count; ++i)
    {
        Tab& tab = tabs.items[i];
        const int32_t tabWidth = TabWidth(tab, newWidth);
        tab.button->SetPosition(tabX, barTop, 0, 0, 0);
        tab.button->SetSize(tabWidth, barHeight, 0, 0, 0);
        tab.content->SetPosition(0, 0, 0, 0, 0);
        tab.content->SetSize(newWidth, barTop, 0, 0, 0);
        if (tab.button->selected)
        {
            // After a resize the marker jumps to the selected tab instead of sliding there.
            SetAtOnce(markerLeft, tabX);
            SetAtOnce(markerRight, tabX + tabWidth);
        }
        tabX += tabWidth;
    }
    return true;
}

bool ClsTabView::Draw(ClsViewDraw* node)
{
    // Both edges move on before the marker rectangle takes them; the result is true while either
    // still moves.
    markerLeft.Update();
    markerRight.Update();
    const ClsTheme& theme = Theme();
    const int32_t barTop = BarTop();
    node->AddDraw(new ClsRectDraw(ClsAnimatedValue(0), barTop, ClsAnimatedValue(FinalWidth()), FinalHeight(),
                                  theme.accent, ClsAnimatedValue(255)));
    node->AddDraw(new ClsRectDraw(markerLeft, barTop, markerRight, barTop + markerHeight, theme.white,
                                  ClsAnimatedValue(255)));
    return markerLeft.IsAnimating() || markerRight.IsAnimating();
}

int64_t ClsTabView::TabAtPoint(int32_t pointX, int32_t pointY) const
{
    // The bar starts below BarTop, so a point at BarTop itself is not on a tab.
    if (pointY <= BarTop()) return -1;
    for (uint64_t i = 0; i < tabs.count; ++i)
    {
        const ClsTabButtonView& button = *tabs.items[i].button;
        // The interval is half-open, so the pixel where two buttons meet belongs to the right-hand
        // one.
        const int32_t left = RoundedValue(button.x);
        if (left <= pointX && pointX < left + button.FinalWidth()) return int64_t(i);
    }
    return -1;
}

bool ClsTabView::ClaimPress(int32_t pointX, int32_t pointY)
{
    // Claims only presses that land on a tab button.
    return TabAtPoint(pointX, pointY) >= 0;
}

bool ClsTabView::OnClick(int32_t pointX, int32_t pointY)
{
    const int64_t index = TabAtPoint(pointX, pointY);
    // A click off every tab changes nothing but still counts as handled.
    if (index >= 0) SelectTab(index);
    return true;
}
