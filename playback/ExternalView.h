#pragma once

#include "playback/LyricsView.h"
#include "graphics/Rect.h"
#include "toolkit/DisplayView.h"
#include "toolkit/LogoView.h"

#include <cstdint>

class ClsArrangementPlayer;

// The root view of the external display (projector or TV): the lyrics with
// the word mark above them, scaled down by the overscan zoom, the border it
// leaves masked with black bands. Core thread, apart from the display-view
// settings that the window reads.
class ClsExternalView : public ClsDisplayView
{
public:
    static constexpr int32_t logoSize = 100;
    static constexpr int32_t logoInset = 15;
    // From the zoomed area's bottom to the logo's top.
    static constexpr int32_t logoRise = 115;

    ClsExternalView() = default;
    ~ClsExternalView() override;

    // Start-up: the lyrics view follows the player live, the player learns
    // of this view (it shows the word mark, without its panel, while
    // stopped), both become children, and the zoom, the external lyric
    // settings and the full-screen flag are read.
    void SetUp(ClsArrangementPlayer& player);

    bool Draw(ClsViewDraw* node) override;
    bool Layout(int32_t newWidth, int32_t newHeight) override;

    // The part of a window of that size that the picture uses.
    ClsRect ZoomedArea(int32_t windowWidth, int32_t windowHeight) const;
    ClsLyricsView& Lyrics() { return lyricsView; }
    ClsLogoView& Logo() { return logoView; }

    // The fraction of the window the picture uses; the settings offer 0.9 to
    // 1.0. Whoever changes it lays the view out again.
    double zoom = 1.0;

private:
    // Destroyed in the reverse order: the logo first.
    ClsLyricsView lyricsView;
    ClsLogoView logoView;
};
