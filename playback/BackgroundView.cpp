/*
 * Paints each background mode and shares loaders by file name. Every setter first clears the old
 * content through Clear and DropContent, then sets the mode. Pictures and videos then join the
 * shared loader through UseSharedLoader, which makes the loader on first use and starts a load or
 * fetch when it is not ready. The loader calls OnBackgroundReady once ready: a picture is then
 * scaled to the view's size, and a video renderer is attached if the view is shown. Layout and
 * scale changes refit the content, and Draw paints the content under a black fill that darkens it
 * by the brightness.
 */
#include "playback/BackgroundView.h"

#include "foundation/Map.h"
#include "graphics/Draw.h"
#include "graphics/FontDraw.h"
#include "graphics/PictureDraw.h"
#include "graphics/ShapeDraw.h"
#include "toolkit/Theme.h"

#include <cstring>

// ClsBackgroundView invariants:
// - loader is set in picture and video mode only, and then the view is among
//   its listeners and the shared map holds it under fileName.
// - In video mode the renderer's decoder is the loader's; the renderer is
//   attached only while the view is shown, so a video that no view shows on
//   screen decodes nothing.
// - The last view to leave a loader removes it from the map and deletes it.

namespace
{

ClsMap<ClsString, ClsBackgroundHelper*>& SharedLoaders()
{
    // Built on first call; the values are raw pointers, deleted by LeaveLoader when the last view
    // of a loader leaves it.
    static ClsMap<ClsString, ClsBackgroundHelper*> loaders;
    return loaders;
}

ClsColour ColourOf(const uint8_t* rgb)
{
    ClsColour colour;
    colour.FromRgbBytes(rgb);
    return colour;
}

ClsRectDraw* FillDraw(int32_t width, int32_t height, const ClsColour& colour, int32_t opacity)
{
    // A rectangle from the left edge, the full width and height; opacity runs 0 to 255.
    return new ClsRectDraw(ClsAnimatedValue(0), 0, ClsAnimatedValue(width), height, colour,
                           ClsAnimatedValue(opacity));
}

} // namespace

uint64_t SharedBackgroundLoaderCount()
{
    return SharedLoaders().Count();
}

ClsBackgroundView::ClsBackgroundView() = default;

ClsBackgroundView::~ClsBackgroundView()
{
    DropContent();
}

void ClsBackgroundView::Clear()
{
    if (mode == modeNone) return;
    DropContent();
    SetDirty(true);
}

void ClsBackgroundView::DropContent()
{
    switch (mode)
    {
    case modeGradient:
        memset(colourFrom, 0, sizeof colourFrom);
        memset(colourTo, 0, sizeof colourTo);
        break;
    case modePicture:
        picture.Release();
        break;
    case modeVideo:
        // The renderer holds the loader's decoder, so it is reset before LeaveLoader may delete
        // that loader.
        renderer.Reset();
        break;
    case modeColourAndText:
        label.SetText(ClsString());
        font.Release();
        break;
    // Mode none returns here, so nothing is left and fileName is not touched.
    default:
        return;
    }
    // Runs before fileName is cleared, as LeaveLoader finds the map entry by that name.
    LeaveLoader();
    fileName = ClsString();
    mode = modeNone;
}

void ClsBackgroundView::SetGradient(const uint8_t* from, const uint8_t* to)
{
    Clear();
    mode = modeGradient;
    memcpy(colourFrom, from, sizeof colourFrom);
    memcpy(colourTo, to, sizeof colourTo);
    SetDirty(true);
}

void ClsBackgroundView::SetMedia(const ClsString& newFileName)
{
    // Any occurrence counts: "intro.webm" and "a.webm.png" are both videos.
    if (newFileName.Find(ClsString::FromText(".webm"), false) < 0)
    {
        SetPicture(newFileName);
        return;
    }
    Clear();
    mode = modeVideo;
    fileName = newFileName;
    UseSharedLoader(true);
    SetDirty(true);
}

void ClsBackgroundView::SetPicture(const ClsString& newFileName)
{
    Clear();
    mode = modePicture;
    fileName = newFileName;
    UseSharedLoader(false);
    SetDirty(true);
}

void ClsBackgroundView::SetColourAndText(const uint8_t* colour, const ClsString& text)
{
    Clear();
    mode = modeColourAndText;
    memcpy(colourFrom, colour, sizeof colourFrom);
    font.Acquire(ThemeFontPath(Theme().regularFont), labelFontSize);
    // Bound again so that the text is measured in the face just acquired.
    label.SetFont(nullptr);
    label.SetFont(&font);
    label.SetText(text);
    SetDirty(true);
}

void ClsBackgroundView::SetBrightness(double newBrightness)
{
    if (newBrightness == brightness) return;
    brightness = newBrightness;
    SetDirty(true);
}

void ClsBackgroundView::UseSharedLoader(bool video)
{
    // A name not yet in the map gets an entry holding null, so the first view of a name makes the
    // loader.
    ClsBackgroundHelper*& shared = *SharedLoaders().Slot(fileName);
    if (shared == nullptr) shared = new ClsBackgroundHelper;
    loader = shared;
    // Listening starts before any load, because a local file loads inside LoadPicture or LoadVideo
    // and tells the listeners there.
    loader->listeners.Append(this);
    // Set before the load, so an attach from OnBackgroundReady finds the decoder.
    if (video) renderer.SetDecoder(&loader->Decoder());
    // A loader that is ready already does not tell again, so the view calls its own handler.
    if (loader->IsReady())
        OnBackgroundReady();
    // A load that failed before is tried again, with a new fetch if need be.
    else if (!loader->IsFetching())
        video ? loader->LoadVideo(fileName, true) : loader->LoadPicture(fileName, true);
}

void ClsBackgroundView::LeaveLoader()
{
    if (loader == nullptr) return;
    loader->listeners.Remove(this);
    if (loader->listeners.count == 0)
    {
        ClsMap<ClsString, ClsBackgroundHelper*>::Node* node = nullptr;
        // The entry is removed only while it holds this very loader; the loader is deleted either
        // way.
        if (SharedLoaders().Find(fileName, node) && node->value == loader) SharedLoaders().RemoveNode(node);
        delete loader;
    }
    loader = nullptr;
}

bool ClsBackgroundView::OnShow(bool newShown)
{
    if (mode != modeVideo) return true;
    if (newShown)
        AttachIfShown();
    else
        Detach();
    return true;
}

void ClsBackgroundView::AttachIfShown()
{
    if (!shown) return;
    // Sized before attaching, so the first frames come at the view's current size.
    FitContent(FinalWidth(), FinalHeight());
    renderer.Attach();
}

void ClsBackgroundView::Detach()
{
    // Reset forgets the decoder too; the view keeps its video for the next show.
    renderer.Reset();
    // Reached only in video mode, where loader is set.
    renderer.SetDecoder(&loader->Decoder());
}

bool ClsBackgroundView::Layout(int32_t newWidth, int32_t newHeight)
{
    FitContent(newWidth, newHeight);
    return true;
}

void ClsBackgroundView::OnScaleChanged()
{
    FitContent(FinalWidth(), FinalHeight());
}

void ClsBackgroundView::FitContent(int32_t newWidth, int32_t newHeight)
{
    // Videos are sized in device pixels, so a 400 x 300 view at scale 2 asks for 800 x 600;
    // pictures pass the logical size and the scale.
    const int32_t scale = GetScale();
    if (mode == modePicture)
        picture = loader->ScaledPicture(newWidth, newHeight, scale);
    else if (mode == modeVideo && !renderer.SetSize(newWidth * scale, newHeight * scale))
        renderer.Reset();
}

bool ClsBackgroundView::OnBackgroundReady()
{
    if (mode == modePicture)
        FitContent(FinalWidth(), FinalHeight());
    else if (mode == modeVideo)
        AttachIfShown();
    SetDirty(true);
    return true;
}

bool ClsBackgroundView::Draw(ClsViewDraw* node)
{
    // At brightness 0.75 the content is drawn, then black at opacity (1 - 0.75) * 255 = 63 after
    // truncation; at 0 only opaque black is drawn.
    if (brightness > 0) DrawContent(node);
    if (brightness < 1)
        node->AddDraw(FillDraw(FinalWidth(), FinalHeight(), ClsColour(),
                               static_cast<int32_t>((1 - brightness) * 255)));
    return false;
}

void ClsBackgroundView::DrawContent(ClsViewDraw* node) const
{
    const int32_t width = FinalWidth();
    const int32_t height = FinalHeight();
    switch (mode)
    {
    case modeGradient:
    {
        auto* gradient = new ClsGradientFillDraw;
        gradient->right = width;
        gradient->bottom = height;
        gradient->fromColour = ColourOf(colourFrom);
        gradient->toColour = ColourOf(colourTo);
        node->AddDraw(gradient);
        break;
    }
    case modePicture:
        // An empty picture, from a size of 0 or a loader not yet ready, shows as opaque black.
        if (picture.IsEmpty())
            node->AddDraw(FillDraw(width, height, ClsColour(), 255));
        else
            node->AddDraw(new ClsSurfaceDraw(picture, 0, 0, true));
        break;
    case modeVideo:
    {
        auto* video = new ClsVideoDraw;
        video->frames = renderer.Frames();
        video->frameDelay = ClsVideoDraw::FrameDelayFor(renderer.FrameRate());
        node->AddDraw(video);
        break;
    }
    case modeColourAndText:
    {
        node->AddDraw(FillDraw(width, height, ColourOf(colourFrom), 255));
        if (label.Text().IsEmpty()) break;
        ClsColour white;
        white.FromRgb(255, 255, 255);
        // With size 12 this is 14 (14.4 truncated), so in a view 100 high the text's top sits at
        // 43.
        const int32_t lineHeight = static_cast<int32_t>(labelFontSize * 1.2);
        node->AddDraw(new ClsFontDraw(font, label.Text(), ClsAnimatedValue((width - label.Width()) / 2),
                                      (height - lineHeight) / 2, white, ClsAnimatedValue(255), 0, 0));
        break;
    }
    default:
        break;
    }
}
