// Invariants, all under `mutex`:
// - 0 <= writeOffset, readOffset < capacity (both 0 while capacity is 0);
// - offsets differ: neither flag is set; offsets equal: exactly one of empty
//   and full is set;
// - the bytes from readOffset up to writeOffset (wrapping) are written and not
//   yet read.
// Threads: one writer calls WritableSpan/CommitWrite/Write, one reader calls
// ReadableSpan/CommitRead/Read; each copies bytes outside the lock, only into
// the span it was handed, which the other side cannot touch until the commit.
// Resize moves the storage, so it runs only while neither side is transferring.
#include "foundation/RingBuffer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

ClsRingBuffer::~ClsRingBuffer()
{
    std::free(data);
}

bool ClsRingBuffer::Resize(uint64_t n)
{
    std::lock_guard<std::mutex> lock(mutex);
    writeOffset = 0;
    readOffset = 0;
    empty = true;
    full = false;
    if (n == 0)
    {
        std::free(data);
        data = nullptr;
        capacity = 0;
        return false;
    }
    void* grown = std::realloc(data, n);
    if (grown == nullptr) return false;
    data = static_cast<uint8_t*>(grown);
    capacity = n;
    return true;
}

uint64_t ClsRingBuffer::Available()
{
    std::lock_guard<std::mutex> lock(mutex);
    if (full) return capacity;
    if (empty) return 0;
    if (readOffset < writeOffset) return writeOffset - readOffset;
    return writeOffset + capacity - readOffset;
}

uint64_t ClsRingBuffer::Capacity()
{
    std::lock_guard<std::mutex> lock(mutex);
    return capacity;
}

// The spans below are computed under the lock by their callers.
static uint64_t SpanFrom(uint64_t own, uint64_t other, uint64_t capacity, bool openWhenEqual)
{
    if (own < other) return other - own;
    if (own > other || openWhenEqual) return capacity - own;
    return 0;
}

uint64_t ClsRingBuffer::WritableSpan(uint8_t*& at)
{
    std::lock_guard<std::mutex> lock(mutex);
    at = data + writeOffset;
    return SpanFrom(writeOffset, readOffset, capacity, empty);
}

void ClsRingBuffer::CommitWrite(uint64_t n)
{
    std::lock_guard<std::mutex> lock(mutex);
    n = std::min(n, SpanFrom(writeOffset, readOffset, capacity, empty));
    if (n == 0) return;
    writeOffset += n;
    if (writeOffset == capacity) writeOffset = 0;
    full = writeOffset == readOffset;
    empty = false;
}

uint64_t ClsRingBuffer::ReadableSpan(uint8_t*& at)
{
    std::lock_guard<std::mutex> lock(mutex);
    at = data + readOffset;
    return SpanFrom(readOffset, writeOffset, capacity, full);
}

void ClsRingBuffer::CommitRead(uint64_t n)
{
    std::lock_guard<std::mutex> lock(mutex);
    n = std::min(n, SpanFrom(readOffset, writeOffset, capacity, full));
    if (n == 0) return;
    readOffset += n;
    if (readOffset == capacity) readOffset = 0;
    empty = readOffset == writeOffset;
    full = false;
}

uint64_t ClsRingBuffer::Write(const void* source, uint64_t n)
{
    const uint8_t* from = static_cast<const uint8_t*>(source);
    uint64_t moved = 0;
    while (moved < n)
    {
        uint8_t* at = nullptr;
        uint64_t step = std::min(WritableSpan(at), n - moved);
        if (step == 0) break;
        std::memcpy(at, from + moved, step);
        CommitWrite(step);
        moved += step;
    }
    return moved;
}

uint64_t ClsRingBuffer::Read(void* target, uint64_t n)
{
    uint8_t* to = static_cast<uint8_t*>(target);
    uint64_t moved = 0;
    while (moved < n)
    {
        uint8_t* at = nullptr;
        uint64_t step = std::min(ReadableSpan(at), n - moved);
        if (step == 0) break;
        std::memcpy(to + moved, at, step);
        CommitRead(step);
        moved += step;
    }
    return moved;
}
