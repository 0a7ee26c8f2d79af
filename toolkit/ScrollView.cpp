// ClsScrollView invariants, all on the core thread:
// - content is the only child the scroll view adds besides the thumb, both
//   by uncounted pointers since the scroll view owns them;
// - thumbShown is set exactly while the thumb is a child;
// - the content's y always moves towards -scrollOffset;
// - while shown, the keyboard part is registered with the keyboard manager.
#include "toolkit/ScrollView.h"

#include "graphics/ShapeDraw.h"
#include "toolkit/Theme.h"

#include <algorithm>
#include <cmath>

namespace
{
// Every move of the content and the thumb eases out with this curve.
constexpr int32_t easing = ClsAnimatedValue::easeExponentialOut;
constexpr float trackDarkening = 0.05f;
constexpr float thumbShift = 0.6f;
constexpr int32_t thumbOpacity = 50;
constexpr int32_t trackOpacity = 255;

// A solid rectangle with fixed edges and opacity, wrapped in the animated values ClsRectDraw
// takes.
ClsRectDraw* FilledRect(int32_t left, int32_t top, int32_t right, int32_t bottom, const ClsColour& colour,
                        int32_t opacity)
{
    return new ClsRectDraw(ClsAnimatedValue(left), top, ClsAnimatedValue(right), bottom, colour,
                           ClsAnimatedValue(opacity));
}
} // namespace

bool ClsScrollBarView::Draw(ClsViewDraw* node)
{
    ClsColour colour;
    // The thumb is the theme background shifted in value, drawn faintly at opacity 50 over the
    // track.
    ClsColour::ShiftValue(Theme().background, colour, thumbShift);
    node->AddDraw(FilledRect(0, 0, FinalWidth(), FinalHeight(), colour, thumbOpacity));
    return true;
}

ClsScrollView::ClsScrollView()
{
    // The content is a member, so it is added as an unowned child.
    AddChild(ClsPointer<ClsView>::FromUnowned(&content));
}

ClsScrollView::~ClsScrollView()
{
    // Unregisters from the keyboard manager while still shown, so the manager keeps no pointer to
    // a destroyed target.
    Detach();
    if (shown) OnShow(false);
}

int32_t ClsScrollView::MaxOffset() const
{
    // Content 1000 tall in a 400 view gives 600; content that fits gives 0.
    return std::max(contentHeight - FinalHeight(), 0);
}

int32_t ClsScrollView::Clamped(int64_t offset) const
{
    // Takes a 64-bit offset so callers can pass sums such as an offset less a drag distance
    // without overflow.
    return static_cast<int32_t>(std::clamp<int64_t>(offset, 0, MaxOffset()));
}

int32_t ClsScrollView::OffsetAtHeight(int32_t pointY) const
{
    const int64_t viewHeight = FinalHeight();
    const int64_t height = std::clamp<int64_t>(pointY, 0, viewHeight);
    // Maps the pointer's height proportionally onto the scroll range: view 400, content 1000,
    // pointer at 100 gives 600 * 100 / 400 = 150. The divisor is at least 1 so a zero-height view
    // does not divide by zero.
    return Clamped((contentHeight - viewHeight) * height / std::max<int64_t>(viewHeight, 1));
}

int32_t ClsScrollView::ThumbHeight(int32_t viewHeight) const
{
    // The thumb's share of the view is the visible share of the content: view 400, content 1000
    // gives 160; content 2000 would give 80, raised to the 100 minimum. Empty content gets the
    // minimum.
    const double visible = contentHeight <= 0 ? 0 : std::min(double(viewHeight) / contentHeight, 1.0);
    return std::max(static_cast<int32_t>(viewHeight * visible), minThumbHeight);
}

int32_t ClsScrollView::ThumbTop(int32_t viewHeight, int32_t thumbHeight) const
{
    // With offset 300, content 1000, view 400 and thumb 160, the ratio is 0.5 and the thumb top is
    // 240 * 0.5 = 120; a ratio above 1 pins the thumb at the bottom.
    double ratio = double(scrollOffset) / double(contentHeight - viewHeight);
    // 0 / 0 when the content is exactly as tall as the view.
    if (std::isnan(ratio) || ratio > 1) ratio = 1;
    return static_cast<int32_t>((viewHeight - thumbHeight) * ratio);
}

void ClsScrollView::PlaceThumb(int32_t viewWidth, int32_t viewHeight)
{
    const int32_t thumbHeight = ThumbHeight(viewHeight);
    thumb.SetSize(ClsScrollBarView::thumbWidth, thumbHeight, 0, 0, 0);
    thumb.SetPosition(viewWidth - thumbInset, ThumbTop(viewHeight, thumbHeight), 0, 0, 0);
}

void ClsScrollView::AnimateToOffset(int32_t durationMs)
{
    // Only a changed target starts a new animation, so repeated calls during a drag do not restart
    // the easing.
    if (content.y.Target() != -scrollOffset)
        content.y.AnimateTo(-scrollOffset, durationMs, easing, moveFactor);
    const int32_t thumbX = FinalWidth() - thumbInset;
    const int32_t thumbY = ThumbTop(FinalHeight(), thumb.FinalHeight());
    if (thumb.x.Target() != thumbX || thumb.y.Target() != thumbY)
    {
        thumb.x.AnimateTo(thumbX, durationMs, easing, moveFactor);
        thumb.y.AnimateTo(thumbY, durationMs, easing, moveFactor);
    }
    SetDirty(true);
}

bool ClsScrollView::AddContentView(const ClsPointer<ClsView>& view)
{
    // Adding content leaves contentHeight alone; the owner sets it and calls UpdateContentLayout.
    const bool added = content.AddChild(view);
    SetDirty(true);
    return added;
}

bool ClsScrollView::RemoveContentView(const ClsPointer<ClsView>& view)
{
    const bool removed = content.RemoveChild(view);
    SetDirty(true);
    return removed;
}

void ClsScrollView::ClearContent()
{
    // Empty entries are skipped in the walk and pruned after it.
    for (auto* node = content.children.head; node; node = node->next)
        if (!node->value.IsEmpty()) content.RemoveChild(node->value);
    content.PruneEmptyChildren();
    content.SetDirty(true);
    SetDirty(true);
}

void ClsScrollView::UpdateContentLayout()
{
    const int32_t viewHeight = FinalHeight();
    const bool scrolls = contentHeight > viewHeight;
    // A scrolling list gives up the track's width: content 500 wide becomes 482.
    const int32_t width = scrolls ? std::max(contentWidth - trackWidth, 0) : contentWidth;
    content.SetSize(width, contentHeight, 0, 0, 0);
    // The thumb is sized and placed before it is shown, so it appears where it belongs.
    PlaceThumb(FinalWidth(), viewHeight);
    if (scrolls)
        ShowScrollBar();
    else
        HideScrollBar();
}

void ClsScrollView::SetScrollOffset(int32_t offset)
{
    scrollOffset = Clamped(offset);
    AnimateToOffset(moveMs);
}

void ClsScrollView::RestoreScrollOffset(int32_t offset)
{
    scrollOffset = Clamped(offset);
    AnimateToOffset(0);
}

void ClsScrollView::ShowScrollBar()
{
    // Only content taller than the view has a thumb; the flag follows the
    // thumb, so that a later layout that makes the content scroll shows it.
    if (thumbShown || contentHeight <= FinalHeight()) return;
    thumbShown = true;
    AddChild(ClsPointer<ClsView>::FromUnowned(&thumb));
    SetDirty(true);
}

void ClsScrollView::HideScrollBar()
{
    if (!thumbShown) return;
    thumbShown = false;
    RemoveChild(ClsPointer<ClsView>::FromUnowned(&thumb));
    SetDirty(true);
}

bool ClsScrollView::Layout(int32_t newWidth, int32_t newHeight)
{
    // A taller content keeps the offset, cut to the new range: offset 600, content 1000 and a new
    // height of 500 give 500. Otherwise the offset returns to 0, and when it is 0 already nothing
    // moves.
    if (scrollingEnabled && contentHeight > newHeight)
        scrollOffset = std::min(scrollOffset, contentHeight - newHeight);
    else if (scrollOffset == 0)
        return true;
    else
        scrollOffset = 0;
    // Moves the content at once, keeping its x target.
    content.SetPosition(static_cast<int32_t>(content.x.Target()), -scrollOffset, 0, 0, 0);
    PlaceThumb(newWidth, newHeight);
    SetDirty(true);
    return true;
}

bool ClsScrollView::ClaimDrag(int32_t pointX, int32_t pointY)
{
    const int32_t viewWidth = FinalWidth();
    // Refusing the drag lets it go to other targets when scrolling is off or the content fits.
    if (!scrollingEnabled || contentHeight <= FinalHeight()) return false;
    // Brings the animated value up to now before asking whether it is still moving.
    content.y.Update();
    if (content.y.IsAnimating())
    {
        // A press stops a settling list where it stands and is no click on
        // the row that happens to be under it.
        scrollOffset = Clamped(-static_cast<int64_t>(content.y.value));
        content.y.segments.Clear();
        PlaceThumb(viewWidth, FinalHeight());
        ViewPointerState().pressTarget.Release();
    }
    // In the 50-pixel zone along the right edge a press shows the thumb, and within the 18-pixel
    // track it also jumps to the pointer's height.
    if (pointX > viewWidth - thumbZoneWidth)
    {
        if (pointX > viewWidth - trackWidth)
        {
            scrollOffset = OffsetAtHeight(pointY);
            AnimateToOffset(moveMs);
        }
        ShowScrollBar();
    }
    else
    {
        // OnDrag subtracts dy from this start offset, so dy is taken as the distance from the
        // press.
        dragStartOffset = scrollOffset;
    }
    SetDirty(true);
    return true;
}

bool ClsScrollView::OnDrag(int32_t pointX, int32_t pointY, int32_t dx, int32_t dy)
{
    // Chosen by where the drag started: in a 400-wide view, a drag starting at x 360 is past 350
    // and moves the thumb.
    thumbDragMode = pointX - dx > FinalWidth() - thumbZoneWidth;
    scrollOffset =
        thumbDragMode ? OffsetAtHeight(pointY) : Clamped(static_cast<int64_t>(dragStartOffset) - dy);
    AnimateToOffset(moveMs);
    ShowScrollBar();
    return true;
}

bool ClsScrollView::OnDragEnd(int32_t, int32_t, float, float vy)
{
    if (thumbDragMode) return true;
    // A throw moves the offset by -vy * 500 * 0.4: a release velocity of -2 carries it 400
    // further, then clamped. Thumb drags end without a throw.
    scrollOffset = Clamped(scrollOffset + static_cast<int64_t>(-vy * throwReachMs * throwShare));
    AnimateToOffset(throwMs);
    return true;
}

void ClsScrollView::ScrollTo(int64_t offset)
{
    const int32_t clamped = Clamped(offset);
    // An offset already in place starts no animation and does not show the thumb.
    if (clamped == scrollOffset) return;
    scrollOffset = clamped;
    AnimateToOffset(moveMs);
    ShowScrollBar();
}

bool ClsScrollView::OnWheel(int32_t delta)
{
    // A positive wheel delta moves the offset towards 0.
    ScrollTo(static_cast<int64_t>(scrollOffset) - delta);
    return true;
}

bool ClsScrollView::OnKey(int32_t code, bool, bool)
{
    const int64_t offset = scrollOffset;
    const int64_t page = FinalHeight();
    int64_t target = 0;
    switch (code)
    {
    case ClsKeyboardManager::keyUp:
        if (!arrowKeysScroll) return false;
        target = offset - keyStep;
        break;
    case ClsKeyboardManager::keyDown:
        if (!arrowKeysScroll) return false;
        target = offset + keyStep;
        break;
    case ClsKeyboardManager::keyEnd:
        // End aims at the content height, which Clamped cuts to MaxOffset.
        target = contentHeight;
        break;
    case ClsKeyboardManager::keyHome:
        target = 0;
        break;
    case ClsKeyboardManager::keyPageUp:
        target = offset - page;
        break;
    case ClsKeyboardManager::keyPageDown:
        target = offset + page;
        break;
    default:
        return false;
    }
    // A list that fits has nothing to scroll: the keys stay with the targets
    // below it, whose shortcuts they are.
    if (contentHeight <= FinalHeight()) return false;
    ScrollTo(target);
    return true;
}

bool ClsScrollView::OnShow(bool nowShown)
{
    ClsKeyboardManager* manager = ClsKeyboardManager::Get();
    // Already in the wanted state counts as success, so repeated shows or hides do not register
    // twice.
    if (nowShown == manager->IsRegistered(this)) return true;
    return nowShown ? manager->AddTarget(this, false) : manager->RemoveTarget(this, false);
}

bool ClsScrollView::Draw(ClsViewDraw* node)
{
    const int32_t viewWidth = FinalWidth();
    const int32_t viewHeight = FinalHeight();
    // Content that fits gets no track.
    if (contentHeight <= viewHeight) return true;
    ClsColour colour;
    ClsColour::Darken(Theme().background, colour, trackDarkening);
    node->AddDraw(FilledRect(viewWidth - trackWidth, 0, viewWidth, viewHeight, colour, trackOpacity));
    return true;
}

bool ClsScrollView::OnMessage(int32_t message, uint64_t)
{
    // Any other message is ignored, but every message reports true.
    if (message == hideMessage) HideScrollBar();
    if (message == showMessage) ShowScrollBar();
    return true;
}
