#pragma once

#include <cstdint>

// One colour byte of src over dst at coverage w (1..254), mixed in a gamma
// of 1.6: trunc(((dst^1.6 * (255 - w) + src^1.6 * w) / 256)^0.625), in single
// precision, read from tables that give exactly what powf gives.
uint8_t GammaMixByte(uint32_t dst, uint32_t src, uint32_t w);
