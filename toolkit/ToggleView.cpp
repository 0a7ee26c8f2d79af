/*
 * Implements a segmented toggle whose segments share the width in proportion to their label
 * widths. Every change to the labels, the selection or the width goes through UpdateSelection.
 * That call recomputes scale, the toggle pixels per label pixel, and the marker's left and right
 * edges. Draw reads scale to place the labels, and OnClick reads it to map a click's x to a
 * segment. Init acquires the font before adding segments, because the labels are measured with it.
 */
#include "toolkit/ToggleView.h"

#include "graphics/Draw.h"
#include "graphics/FontDraw.h"
#include "graphics/ShapeDraw.h"
#include "toolkit/Theme.h"

namespace
{
constexpr int32_t markerInset = 2;
constexpr int32_t labelRaise = 2;
constexpr int32_t otherLabelGrey = 192;
constexpr double markerFactor = 1.2;
} // namespace

ClsToggleView::~ClsToggleView()
{
    // Drops the callback's hold on its target before the toggle goes away.
    callback.target.Clear();
}

void ClsToggleView::Init()
{
    font.Acquire(ThemeFontPath(Theme().regularFont), fontSize);
    SetSegment(0, ClsString::FromText("On"), Theme().accent);
    SetSegment(1, ClsString::FromText("Off"), Theme().accent);
    // The SetSegment calls above already placed the marker under segment 0, the default selection.
    // This places it under "Off" at once, with no glide.
    selected = 1;
    UpdateSelection(FinalWidth(), false);
}

bool ClsToggleView::SetSegment(int64_t index, const ClsString& label, const ClsColour& markerColour)
{
    if (index < 0) return false;
    // Grows only when index is past the end. If Resize fails, nothing is set and false is
    // returned.
    if (uint64_t(index) >= segments.count && !segments.Resize(uint64_t(index) + 1)) return false;
    Segment& segment = segments.items[index];
    segment.label.SetFont(&font);
    segment.label.SetText(label);
    segment.markerColour = markerColour;
    segment.labelColour = Theme().white;
    UpdateSelection(FinalWidth(), false);
    SetDirty(true);
    return true;
}

void ClsToggleView::SetSelected(int64_t index)
{
    if (index == selected) return;
    selected = index;
    UpdateSelection(FinalWidth(), true);
    SetDirty(true);
}

void ClsToggleView::SetCallback(const ClsPointer<ClsView>& target, ClsViewCallbackFunction function)
{
    callback.target = target;
    callback.function = function;
}

int32_t ClsToggleView::LabelWidthSum() const
{
    int32_t sum = 0;
    for (uint64_t i = 0; i < segments.count; ++i)
        sum += segments.items[i].label.Width();
    return sum;
}

void ClsToggleView::UpdateSelection(int32_t newWidth, bool animate)
{
    const int32_t sum = LabelWidthSum();
    // Without any label width no segment has a place to mark.
    if (sum <= 0) return;
    // For example, a 200-pixel toggle with labels 30 and 70 wide has sum 100 and scale 2.
    scale = double(newWidth) / double(sum);
    // An out-of-range selection keeps the new scale but leaves the marker where it was.
    if (selected < 0 || uint64_t(selected) >= segments.count) return;
    double left = 0;
    for (int64_t i = 0; i < selected; ++i)
        left += segments.items[i].label.Width() * scale;
    const double width = segments.items[selected].label.Width() * scale;
    // Continuing the example, selecting segment 1 gives left 60 and width 140. The marker runs
    // from 62 to 198, truncated to whole pixels.
    const double newLeft = static_cast<int32_t>(left + markerInset);
    const double newRight = static_cast<int32_t>(left + width - markerInset);
    if (animate)
    {
        markerLeft.AnimateTo(newLeft, markerMoveMs, ClsAnimatedValue::easeExponentialOut, markerFactor);
        markerRight.AnimateTo(newRight, markerMoveMs, ClsAnimatedValue::easeExponentialOut, markerFactor);
        return;
    }
    // Dropping the queued moves stops a glide that is still running, so the marker does not keep
    // heading for an old target after being set at once.
    for (ClsAnimatedValue* edge : {&markerLeft, &markerRight})
        edge->segments.Clear();
    markerLeft.value = newLeft;
    markerRight.value = newRight;
}

bool ClsToggleView::Layout(int32_t newWidth, int32_t)
{
    UpdateSelection(newWidth, false);
    SetDirty(true);
    return true;
}

bool ClsToggleView::Draw(ClsViewDraw* node)
{
    const ClsTheme& theme = Theme();
    const int32_t h = FinalHeight();
    node->AddDraw(new ClsRoundedRectDraw(ClsAnimatedValue(0), ClsAnimatedValue(0), ClsAnimatedValue(FinalWidth()),
                                         ClsAnimatedValue(h), ThemeControlBackground(), ClsAnimatedValue(255),
                                         theme.toggleBackgroundRadius));
    ClsColour otherLabel;
    otherLabel.FromRgb(otherLabelGrey, otherLabelGrey, otherLabelGrey);
    // For a height of 40: (40 - 18) / 2 - 2 = 9.
    const int32_t labelY = (h - fontSize) / 2 - labelRaise;
    bool animating = markerLeft.IsAnimating() || markerRight.IsAnimating();
    double leftEdge = 0;
    for (uint64_t i = 0; i < segments.count; ++i)
    {
        const Segment& segment = segments.items[i];
        const double width = segment.label.Width() * scale;
        // Centres the label inside its scaled segment. A 30-pixel label at scale 2 gets a 60-pixel
        // segment and starts 15 pixels into it.
        const int32_t labelX = static_cast<int32_t>((width - segment.label.Width()) * 0.5 + leftEdge);
        leftEdge += width;
        const bool isSelected = int64_t(i) == selected;
        if (isSelected)
        {
            node->AddDraw(new ClsRoundedRectDraw(markerLeft, ClsAnimatedValue(markerInset), markerRight,
                                                 ClsAnimatedValue(h - markerInset), segment.markerColour,
                                                 ClsAnimatedValue(255), theme.toggleMarkerRadius));
            // The result stays true while the marker edges or the selected segment's colours are
            // still animating.
            animating = animating || segment.markerColour.IsAnimating() || segment.labelColour.IsAnimating();
        }
        node->AddDraw(new ClsFontDraw(font, segment.label.Text(), ClsAnimatedValue(labelX), labelY,
                                      isSelected ? segment.labelColour : otherLabel, ClsAnimatedValue(255), 0, 0));
    }
    return animating;
}

bool ClsToggleView::ClaimPress(int32_t, int32_t)
{
    return true;
}

bool ClsToggleView::OnClick(int32_t pointX, int32_t)
{
    int32_t end = 0;
    int64_t hit = -1;
    for (uint64_t i = 0; i < segments.count && hit < 0; ++i)
    {
        // Segment ends are truncated to whole pixels. With labels 30 and 70 at scale 2, x 59 hits
        // segment 0 and x 60 hits segment 1.
        end += static_cast<int32_t>(segments.items[i].label.Width() * scale);
        if (end > pointX) hit = int64_t(i);
    }
    // A click beyond the last segment's end selects nothing but still counts as taken.
    if (hit < 0) return true;
    SetSelected(hit);
    if (!callback.IsSet()) return true;
    // The callback's result becomes the click's result.
    return callback.Call(Self());
}
