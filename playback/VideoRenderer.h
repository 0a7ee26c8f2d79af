#pragma once
#include "foundation/Pointer.h"
#include "playback/VideoFrameStore.h"

#include <cstdint>

class ClsVideoDecoder;

// One view's share of a video: frames from its decoder scaled to the view's
// size. Its owner sets the decoder, then attaches; all of it is used on the
// core thread except Publish, which the decoder's thread calls.
class ClsVideoRenderer
{
public:
    ClsVideoRenderer();
    virtual ~ClsVideoRenderer();
    ClsVideoRenderer(const ClsVideoRenderer&) = delete;
    ClsVideoRenderer& operator=(const ClsVideoRenderer&) = delete;

    void SetDecoder(ClsVideoDecoder* newDecoder) { decoder = newDecoder; }
    ClsVideoDecoder* Decoder() const { return decoder; }
    bool IsAttached() const { return attached; }
    // Frames per second, from the decoder when attached; 0 before.
    double FrameRate() const { return frameRate; }
    // What a display list holds to copy the front frame.
    const ClsPointer<ClsVideoFrameStore>& Frames() const { return frames; }

    // Starts receiving frames when the decoder is set and open.
    void Attach();
    // Stops receiving frames, forgets the decoder and frees both frames.
    void Reset();
    // False for a negative side.
    [[nodiscard]] bool SetSize(int32_t width, int32_t height);
    // On the decoder's thread: a new frame of width x height RGBA pixels.
    void Publish(const uint8_t* pixels, int32_t width, int32_t height) { frames->Publish(pixels, width, height); }

private:
    ClsVideoDecoder* decoder = nullptr;
    bool attached = false;
    double frameRate = 0;
    ClsPointer<ClsVideoFrameStore> frames;
};
