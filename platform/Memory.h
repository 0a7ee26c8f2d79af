#pragma once
#include <cstddef>

// Asks the system to back a large block with huge pages where it can, so
// that filling it costs a few hundred page faults instead of one per 4 KiB.
// The advice covers every page the block touches, so that the block's
// mapping stays whole and realloc can still move it by remapping. Nothing
// happens for small blocks or where the system declines.
void AdviseLargeBlock(void* block, size_t bytes);
