// Feeds arbitrary bytes to the PNG loader; whatever loads must save and load again.
#include "FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return FuzzPicture(data, size, "input.png", LoadPngImage);
}
