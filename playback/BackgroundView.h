#pragma once
#include "foundation/Pointer.h"
#include "foundation/String.h"
#include "playback/BackgroundHelper.h"
#include "playback/VideoRenderer.h"
#include "graphics/Font.h"
#include "graphics/Surface.h"
#include "toolkit/View.h"

#include <cstdint>

// Paints a background: nothing, a vertical gradient, a picture, a looping
// video, or a plain colour with one centred line of text, all darkened by
// the brightness. Pictures and videos come from loaders shared by file name
// between every background view, so a background shown twice is loaded and
// decoded once; each view holds the picture at its own size and has its own
// video renderer. Core thread only.
class ClsBackgroundView : public ClsView, public ClsBackgroundHelperTarget
{
public:
    static constexpr int32_t modeNone = 0;
    static constexpr int32_t modeGradient = 1;
    static constexpr int32_t modePicture = 2;
    static constexpr int32_t modeVideo = 3;
    static constexpr int32_t modeColourAndText = 4;
    static constexpr int32_t labelFontSize = 12;

    ClsBackgroundView();
    ~ClsBackgroundView() override;

    // Drops the content and its loader; mode none.
    void Clear();
    // Colours are three bytes red, green, blue; the first at the top.
    void SetGradient(const uint8_t* from, const uint8_t* to);
    // A name containing ".webm" is a video, anything else a picture.
    void SetMedia(const ClsString& fileName);
    void SetPicture(const ClsString& fileName);
    void SetColourAndText(const uint8_t* colour, const ClsString& text);
    // 0 shows black, 1 the content unchanged.
    void SetBrightness(double newBrightness);

    bool OnShow(bool newShown) override;
    bool Draw(ClsViewDraw* node) override;
    bool Layout(int32_t newWidth, int32_t newHeight) override;
    void OnScaleChanged() override;
    bool OnBackgroundReady() override;

    int32_t Mode() const { return mode; }
    double Brightness() const { return brightness; }
    const ClsString& FileName() const { return fileName; }
    ClsBackgroundHelper* Loader() const { return loader; }
    const ClsPointer<const ClsSurface>& Picture() const { return picture; }
    const ClsVideoRenderer& Renderer() const { return renderer; }

private:
    // Clear without marking the view dirty, as the view goes.
    void DropContent();
    // Finds or makes the loader of the file name and listens to it.
    void UseSharedLoader(bool video);
    void LeaveLoader();
    // The content at the view's size: the scaled picture or the video frames.
    void FitContent(int32_t newWidth, int32_t newHeight);
    void AttachIfShown();
    void Detach();
    void DrawContent(ClsViewDraw* node) const;

    int32_t mode = modeNone;
    uint8_t colourFrom[3] = {0, 0, 0};
    uint8_t colourTo[3] = {0, 0, 0};
    ClsString fileName;
    ClsFontText label;
    double brightness = 1.0;
    ClsBackgroundHelper* loader = nullptr;
    ClsPointer<const ClsSurface> picture;
    ClsVideoRenderer renderer;
    ClsFont font;
};

// The loaders the background views share, one per file name in use.
uint64_t SharedBackgroundLoaderCount();
