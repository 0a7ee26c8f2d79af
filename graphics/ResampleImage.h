#pragma once

#include <cstdint>

// Resamples a source image of 4-byte pixels to the destination's size:
// bilinear when it grows in both directions, else the average of the source
// area under each destination pixel. The first three bytes of each pixel are
// resampled and the fourth is written 0. A stride of 0 means tightly packed
// rows (width * 4 bytes). False, writing nothing, when a size is not positive
// or the working memory cannot be had.
[[nodiscard]] bool ResampleImage(const uint8_t* source, int32_t sourceWidth, int32_t sourceHeight,
                                 uint8_t* destination, int32_t destinationWidth, int32_t destinationHeight,
                                 int64_t sourceStride = 0, int64_t destinationStride = 0);
