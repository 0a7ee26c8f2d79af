#pragma once
#include <cstddef>

// Fills bytes with random bytes from the kernel (getrandom, else
// /dev/urandom); false when neither gave them all.
[[nodiscard]] bool FillRandomBytes(void* bytes, size_t count);
