#pragma once

#include "foundation/Array.h"
#include "foundation/Pointer.h"
#include "foundation/String.h"
#include "graphics/AnimatedValue.h"
#include "graphics/Font.h"
#include "graphics/Surface.h"
#include "toolkit/View.h"

#include <cstdint>

// Reads a picture file into an RGBA surface at scale 1. The picture readers
// sit above the toolkit, so whoever makes a tab view hands it the reader.
using ClsPictureLoader = bool (*)(const ClsString& path, ClsSurface& surface);

// One tab of a tab view's bar: its icon as a white silhouette above its
// caption, lit while the pointer is over it. It draws the same whether
// selected or not: the tab view's marker shows the selection.
class ClsTabButtonView : public ClsView
{
public:
    static constexpr int32_t captionSize = 12;
    static constexpr int32_t iconRaise = 5;
    static constexpr int32_t captionFromBottom = 25;
    static constexpr double hoverTarget = 64;

    ClsTabButtonView();

    // False, changing nothing, when the picture does not load. Otherwise the
    // icon keeps its alpha and takes the theme's white for its colour.
    bool SetIconAndCaption(ClsPictureLoader loader, const ClsString& iconPath, const ClsString& text);

    bool Draw(ClsViewDraw* node) override;
    bool DrawOverlay(ClsViewDraw* node) override;
    void OnPointerEnter(int32_t x, int32_t y) override;
    void OnPointerLeave(int32_t x, int32_t y) override;

    const ClsSurface& Icon() const { return *icon; }
    const ClsFontText& Caption() const { return caption; }

    // 0..255.
    ClsAnimatedValue hoverAlpha;
    bool selected = false;

private:
    // Shared with the display lists, which never see it change: a new icon
    // replaces the pointer, never the pixels.
    ClsPointer<const ClsSurface> icon;
    ClsFont captionFont;
    ClsFontText caption;
};

// A bar of tabs along the bottom, each with a content view above the bar.
// Tab widths follow the tabs' weights; a white marker slides to the selected
// tab, and only the selected tab's content view is attached. Tabs are only
// added, never removed.
class ClsTabView : public ClsView
{
public:
    static constexpr int32_t barHeight = 70;
    static constexpr int32_t markerHeight = 6;
    static constexpr int32_t slideMs = 200;

    explicit ClsTabView(ClsPictureLoader newIconLoader);

    // A tab whose icon does not load is added all the same, without icon and
    // caption. The content view is attached only when the tab is selected.
    bool AddTab(const ClsString& iconPath, const ClsString& caption, const ClsPointer<ClsView>& content,
                double weight);
    // An index outside the tabs leaves none selected.
    void SelectTab(int64_t index);

    bool Draw(ClsViewDraw* node) override;
    bool Layout(int32_t newWidth, int32_t newHeight) override;
    bool ClaimPress(int32_t x, int32_t y) override;
    bool OnClick(int32_t x, int32_t y) override;

    struct Tab
    {
        ClsPointer<ClsTabButtonView> button;
        ClsPointer<ClsView> content;
        double weight = 0;
    };

    uint64_t TabCount() const { return tabs.count; }
    const Tab& TabAt(uint64_t index) const { return tabs.items[index]; }
    int32_t BarTop() const { return FinalHeight() - barHeight; }

    ClsAnimatedValue markerLeft;
    ClsAnimatedValue markerRight;

private:
    // Rounded per tab, so the widths need not fill the bar exactly.
    int32_t TabWidth(const Tab& tab, int32_t barWidth) const;
    // The tab whose button holds x on the bar, or -1.
    int64_t TabAtPoint(int32_t x, int32_t y) const;

    ClsPictureLoader iconLoader = nullptr;
    ClsArray<Tab> tabs;
    double totalWeight = 0;
};
