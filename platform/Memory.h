#pragma once
#include <cstddef>

// Asks the system to back a large block with huge pages where it can, so
// that filling it costs a few hundred page faults instead of one per 4 KiB.
// The advice covers every page the block touches, so that the block's
// mapping stays whole and realloc can still move it by remapping. Nothing
// happens for small blocks or where the system declines.
void AdviseLargeBlock(void* block, size_t bytes);

// Copies into a block that is not in the cache, such as a large body being
// filled, with stores that write whole lines to memory without reading them
// first (half the memory traffic of memcpy there). The copy is not left in
// the cache either: for a block that is read again soon, memcpy is better.
void CopyPastCache(void* to, const void* from, size_t bytes);
