// Feeds arbitrary bytes to the video decoder as a WebM file and plays what
// opens for more frame steps than a small file holds, across the loop seam.
#include "FuzzInput.h"
#include "playback/VideoDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ClsVideoDecoder decoder;
    if (!decoder.Open(FuzzInputFile(data, size, "input.webm"))) return 0;
    for (int step = 0; step < 24; ++step)
        decoder.OnMessage(ClsVideoDecoder::frameTimerId, 0);
    return 0;
}
