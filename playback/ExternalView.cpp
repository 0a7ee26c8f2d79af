/*
 * Places the lyrics view and the logo inside a centred area of zoom times the window's size, and
 * masks the rest with black. SetUp attaches the lyrics view live to the player, hooks this view
 * into the player, adds both views as unowned children and reads the zoom and display settings.
 * Layout and Draw each derive the same area from ZoomedArea: Layout places the children in it, and
 * Draw covers the border around it.
 */
#include "playback/ExternalView.h"

#include "data/Settings.h"
#include "playback/ArrangementPlayer.h"
#include "playback/ArrangementSettings.h"
#include "graphics/Draw.h"
#include "graphics/ShapeDraw.h"

namespace
{
constexpr double easeFactor = 1.2;

// Adds an opaque (alpha 255) black rectangle from left, top to right, bottom.
void Band(ClsViewDraw* node, int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    ClsColour black;
    black.FromRgb(0, 0, 0);
    node->AddDraw(new ClsRectDraw(ClsAnimatedValue(left), top, ClsAnimatedValue(right), bottom, black,
                                  ClsAnimatedValue(255)));
}
} // namespace

ClsExternalView::~ClsExternalView()
{
    ClsArrangementPlayer* player = lyricsView.Player();
    // Clears the player's pointer only while it still names this view, so a view set up later
    // keeps its registration.
    if (player != nullptr && player->externalView == this) player->externalView = nullptr;
}

void ClsExternalView::SetUp(ClsArrangementPlayer& player)
{
    lyricsView.AttachToPlayer(player, true);
    player.externalView = this;
    logoView.showBackground = false;
    AddChild(ClsPointer<ClsView>::FromUnowned(&lyricsView));
    AddChild(ClsPointer<ClsView>::FromUnowned(&logoView));
    double storedZoom = zoom;
    // Zoom keeps its current value unless the setting exists.
    if (ClsSettings::Instance().GetDouble(ClsString::FromText("zoom"), storedZoom)) zoom = storedZoom;
    // Before the window is first placed, which reads them.
    monitorSelection = IntSetting("monitorSelection", 1);
    fullScreen = IntSetting("monitorFullScreen", 1) != 0;
    lyricsView.SetLyricsVisible(IntSetting("showLyrics", 1) != 0);
    lyricsView.SetChordsVisible(IntSetting("showChordsExternal", 0) != 0);
    lyricsView.SetBackgroundBrightness(DoubleSetting("brightnessExternal", 1.0));
}

ClsRect ClsExternalView::ZoomedArea(int32_t windowWidth, int32_t windowHeight) const
{
    // The casts truncate: a 1920 by 1080 window at zoom 0.9 gives 1728 by 972, with left 96 and
    // top 54, so the area runs from 96, 54 to 1824, 1026.
    const auto zoomedWidth = static_cast<int32_t>(windowWidth * zoom);
    const auto zoomedHeight = static_cast<int32_t>(windowHeight * zoom);
    const int32_t left = (windowWidth - zoomedWidth) / 2;
    const int32_t top = (windowHeight - zoomedHeight) / 2;
    return {left, top, left + zoomedWidth, top + zoomedHeight};
}

bool ClsExternalView::Layout(int32_t newWidth, int32_t newHeight)
{
    const ClsRect area = ZoomedArea(newWidth, newHeight);
    lyricsView.SetPosition(area.left, area.top, 0, ClsAnimatedValue::easeExponentialOut, easeFactor);
    lyricsView.SetSize(area.right - area.left, area.bottom - area.top, 0, ClsAnimatedValue::easeExponentialOut,
                       easeFactor);
    // The logo's top sits 115 above the area's bottom and the logo is 100 tall, so its bottom
    // stays 15 above the area's bottom, matching the 15 inset from the left.
    logoView.SetPosition(area.left + logoInset, area.bottom - logoRise, 0, ClsAnimatedValue::easeExponentialOut,
                         easeFactor);
    logoView.SetSize(logoSize, logoSize, 0, ClsAnimatedValue::easeExponentialOut, easeFactor);
    return true;
}

bool ClsExternalView::Draw(ClsViewDraw* node)
{
    const int32_t width = FinalWidth();
    const int32_t height = FinalHeight();
    const ClsRect area = ZoomedArea(width, height);
    // At zoom 1.0 or more the area covers the window, and no band is drawn.
    if (area.right - area.left >= width && area.bottom - area.top >= height) return true;
    // Each band reaches the window's edge; the right and bottom ones start
    // where the centred area ends, counted from that edge.
    const int32_t rightEdge = width - (width - (area.right - area.left)) / 2;
    const int32_t bottomEdge = height - (height - (area.bottom - area.top)) / 2;
    // The top and bottom bands span the full width; the side bands only fill the space between
    // them.
    Band(node, 0, 0, width, area.top);
    Band(node, 0, area.top, area.left, bottomEdge);
    Band(node, rightEdge, area.top, width, bottomEdge);
    Band(node, 0, bottomEdge, width, height);
    return true;
}
