#pragma once

#include "foundation/List.h"
#include "graphics/AnimatedValue.h"
#include "graphics/Colour.h"
#include "graphics/Rect.h"
#include "graphics/Surface.h"

#include <cstdint>
#include <memory>

// Merges a request for the next frame into the delay gathered so far. 0 means
// no request, -1 at once, n > 0 after n ms; the sooner request wins, so -1
// beats every delay. Merging "no request" leaves what was asked already.
void MergeFrameDelay(int32_t& nextFrameMs, int32_t request);

// The rectangle with the smaller of each pair of edges first.
ClsRect Normalised(const ClsRect& rect);

// An animated value as a pixel coordinate: rounded half away from zero.
int32_t RoundedValue(const ClsAnimatedValue& value);
// Advances a colour's channels to the current tick; true when any of them
// still had a move queued.
bool AdvanceColour(ClsColour& colour);
// A colour channel or an animated opacity as a byte: truncated, low 8 bits.
inline uint8_t ValueByte(const ClsAnimatedValue& value)
{
    return static_cast<uint8_t>(static_cast<int32_t>(value.value));
}

// One item of a display list. A list is built on the core thread, handed to a
// display once and from then on touched only by that display's render thread,
// which renders it frame after frame; each render advances the animated values
// the items hold copies of, so animations run without going back to the views.
//
// Render draws into surface, whose drawable rectangle is already narrowed to
// what may be drawn, at the opacity alpha inherited from the containers; it
// adds to dirty (caller's coordinates) the area its running animations will
// change, and merges into nextFrameMs when it wants the next frame.
class ClsDraw
{
public:
    ClsDraw() = default;
    ClsDraw(const ClsDraw&) = delete;
    ClsDraw& operator=(const ClsDraw&) = delete;
    virtual ~ClsDraw() = default;

    virtual bool GetBounds(int32_t& x, int32_t& y, int32_t& width, int32_t& height) const;
    virtual void Render(ClsSurface& surface, uint8_t alpha, const ClsRect& clip, ClsRect& dirty,
                        int32_t& nextFrameMs);
    virtual void Paint(ClsSurface& surface, uint8_t alpha, int32_t& nextFrameMs);

    // What the item asks for while it changes.
    int32_t frameDelay = -1;

protected:
    void RequestFrameWhile(bool animating, int32_t& nextFrameMs) const
    {
        if (animating) MergeFrameDelay(nextFrameMs, frameDelay);
    }
};

// The container of one view: its items are drawn relative to its corner,
// clipped to its rectangle and at its opacity.
class ClsViewDraw : public ClsDraw
{
public:
    ClsViewDraw(ClsAnimatedValue newAlpha, ClsAnimatedValue newX, ClsAnimatedValue newY, ClsAnimatedValue newWidth,
                ClsAnimatedValue newHeight);

    // The container owns the item from now on.
    void AddDraw(ClsDraw* draw) { draws.Append(std::unique_ptr<ClsDraw>(draw)); }

    // Where the container stands now, without advancing its animations.
    bool GetBounds(int32_t& boundsX, int32_t& boundsY, int32_t& boundsWidth, int32_t& boundsHeight) const override;
    void Render(ClsSurface& surface, uint8_t inherited, const ClsRect& clip, ClsRect& dirty,
                int32_t& nextFrameMs) override;

    // 0.0..1.0.
    ClsAnimatedValue alpha;
    ClsAnimatedValue x;
    ClsAnimatedValue y;
    ClsAnimatedValue width;
    ClsAnimatedValue height;
    // In drawing order.
    ClsList<std::unique_ptr<ClsDraw>> draws;

private:
    ClsRect RoundedRect() const;
    // Renders the items into the container's own surface; returns the union
    // of what they report dirty, in the container's coordinates.
    ClsRect RenderItems(ClsSurface& child, uint8_t childAlpha, const ClsRect& childClip, int32_t& nextFrameMs);
};
