#pragma once

#include <cstdint>

// The widths of the three box filters whose succession stands in for a
// Gaussian of standard deviation sigma (odd widths, the first ones narrower).
void ShadowBoxWidths(int32_t sigma, int32_t widths[3]);

// One box blur of radius over a width x height byte image: source is copied
// into target, the rows of target are blurred into source, then the columns
// of source into target. Values beyond an edge count as the edge value; each
// output is the window's mean rounded half away from zero.
void BoxBlur(uint8_t* source, uint8_t* target, int32_t width, int32_t height, int32_t radius);
