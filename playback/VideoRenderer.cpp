/*
 * Connects a renderer to its decoder and frame store: Attach registers it once with an open
 * decoder, Reset unregisters it before freeing the frames, and SetSize passes sides that are not
 * negative to the store.
 */
#include "playback/VideoRenderer.h"

#include "playback/VideoDecoder.h"

ClsVideoRenderer::ClsVideoRenderer() : frames(ClsPointer<ClsVideoFrameStore>::FromObject(new ClsVideoFrameStore))
{
}

ClsVideoRenderer::~ClsVideoRenderer()
{
    Reset();
}

void ClsVideoRenderer::Attach()
{
    if (decoder == nullptr) return;
    if (decoder->IsOpen() && !attached)
    {
        decoder->AddRenderer(this);
        attached = true;
    }
    // Read on every call, also when nothing was attached.
    frameRate = decoder->FrameRate();
}

void ClsVideoRenderer::Reset()
{
    // Once removed, the decoder's thread never reaches this renderer again.
    if (attached) decoder->RemoveRenderer(this);
    attached = false;
    decoder = nullptr;
    frames->Free();
}

bool ClsVideoRenderer::SetSize(int32_t width, int32_t height)
{
    if (width < 0 || height < 0) return false;
    frames->SetSize(width, height);
    return true;
}
