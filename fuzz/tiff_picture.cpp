// Feeds arbitrary bytes to the TIFF loader; whatever loads must save and load again.
#include "FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return FuzzPicture(data, size, "input.tiff", LoadTiffImage);
}
