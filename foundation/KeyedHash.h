#pragma once
#include <cstdint>

// SipHash-1-3 under a key drawn once per process: no set of keys chosen
// outside the process can be made to share these hashes. A map turns to them
// when one of its chains grows long (see Map.h).
uint64_t KeyedHash(const void* bytes, uint64_t count);
uint64_t KeyedHash(uint64_t value);
