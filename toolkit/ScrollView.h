#pragma once

#include "foundation/MessageLoop.h"
#include "toolkit/KeyboardManager.h"
#include "toolkit/View.h"

#include <cstdint>

// The thumb at a scroll view's right edge: a faint bar over the track.
class ClsScrollBarView : public ClsView
{
public:
    static constexpr int32_t thumbWidth = 12;

    bool Draw(ClsViewDraw* node) override;
};

// The vertical scroll container of the tables. It holds one content view,
// which its owner fills with rows and whose size the owner tells it, and moves
// that view up by the scroll offset. It scrolls by dragging the content (with
// a throw on release), by pressing or dragging in the thumb zone along the
// right edge, by the wheel and by the cursor keys; every move is eased.
//
// The offset is kept within 0 .. max(content height - view height, 0) by
// every operation that moves it. Core thread only. Message 0 hides the thumb,
// message 1 shows it.
class ClsScrollView : public ClsView, public ClsMessageTarget, public ClsKeyboardTarget
{
public:
    static constexpr int32_t trackWidth = 18;
    static constexpr int32_t thumbZoneWidth = 50;
    // From the right edge to the thumb's left side.
    static constexpr int32_t thumbInset = 15;
    static constexpr int32_t minThumbHeight = 100;
    static constexpr int32_t moveMs = 400;
    static constexpr int32_t throwMs = 1000;
    static constexpr double moveFactor = 1.6;
    // A throw travels this many milliseconds of the release velocity, scaled.
    static constexpr double throwReachMs = 500;
    static constexpr double throwShare = 0.4;
    static constexpr int32_t keyStep = 40;
    static constexpr int32_t hideMessage = 0;
    static constexpr int32_t showMessage = 1;

    ClsScrollView();
    ~ClsScrollView() override;

    bool AddContentView(const ClsPointer<ClsView>& view);
    bool RemoveContentView(const ClsPointer<ClsView>& view);
    void ClearContent();
    // Applies contentWidth and contentHeight, which the owner sets first.
    void UpdateContentLayout();
    // Scrolls, eased, to the offset brought into range.
    void SetScrollOffset(int32_t offset);
    // At once: puts back an offset kept across a rebuild of the content.
    void RestoreScrollOffset(int32_t offset);
    void ShowScrollBar();
    void HideScrollBar();

    int32_t ScrollOffset() const { return scrollOffset; }
    int32_t MaxOffset() const;
    const ClsView& Content() const { return content; }
    const ClsScrollBarView& Thumb() const { return thumb; }
    bool IsThumbShown() const { return thumbShown; }

    bool ClaimDrag(int32_t pointX, int32_t pointY) override;
    bool OnShow(bool nowShown) override;
    bool Draw(ClsViewDraw* node) override;
    bool Layout(int32_t newWidth, int32_t newHeight) override;
    bool OnDrag(int32_t pointX, int32_t pointY, int32_t dx, int32_t dy) override;
    bool OnDragEnd(int32_t pointX, int32_t pointY, float vx, float vy) override;
    bool OnWheel(int32_t delta) override;
    bool OnKey(int32_t code, bool shift, bool ctrl) override;
    bool OnMessage(int32_t message, uint64_t param) override;

    int32_t contentWidth = 0;
    int32_t contentHeight = 0;
    // Cleared by an owner while something else follows the pointer.
    bool scrollingEnabled = true;
    // Cleared by an owner whose screen gives Up and Down a meaning of its
    // own, which a list taller than its page must not take from it.
    bool arrowKeysScroll = true;

private:
    int32_t Clamped(int64_t offset) const;
    // The offset whose thumb stands at the pointer's height.
    int32_t OffsetAtHeight(int32_t pointY) const;
    int32_t ThumbHeight(int32_t viewHeight) const;
    int32_t ThumbTop(int32_t viewHeight, int32_t thumbHeight) const;
    void PlaceThumb(int32_t viewWidth, int32_t viewHeight);
    // Eases the content and the thumb to where the offset puts them.
    void AnimateToOffset(int32_t durationMs);
    // Wheel and keys: true whether or not the offset moved.
    void ScrollTo(int64_t offset);

    ClsView content;
    ClsScrollBarView thumb;
    int32_t scrollOffset = 0;
    int32_t dragStartOffset = 0;
    bool thumbShown = false;
    bool thumbDragMode = false;
};
