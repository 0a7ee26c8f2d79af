#pragma once

#include <cstdint>
#include <mutex>

// A byte ring between one writer thread and one reader thread. The lock guards
// only the offsets and flags; the bytes are copied outside it, each side
// within the contiguous span that the ring handed it.
//
// The transfer protocol, used directly by a writer that renders in place:
//   uint8_t* at; uint64_t span = ring.WritableSpan(at);
//   ... fill at most span bytes at `at` ...
//   ring.CommitWrite(bytesFilled);
// and the same on the reading side with ReadableSpan and CommitRead. A span
// ends at the end of the storage; the next span starts at offset 0.
class ClsRingBuffer
{
public:
    ClsRingBuffer() = default;
    virtual ~ClsRingBuffer();
    ClsRingBuffer(const ClsRingBuffer&) = delete;
    ClsRingBuffer& operator=(const ClsRingBuffer&) = delete;

    // Reallocates the storage to n bytes and empties the ring. False when the
    // new storage is null: n is 0 (the storage is freed) or the allocation
    // failed (the old storage and capacity stay). Only while no transfer runs.
    [[nodiscard]] bool Resize(uint64_t n);

    // Number of readable bytes.
    uint64_t Available();
    uint64_t Capacity();

    uint64_t WritableSpan(uint8_t*& at);
    void CommitWrite(uint64_t n);
    uint64_t ReadableSpan(uint8_t*& at);
    void CommitRead(uint64_t n);

    // Copy up to n bytes in or out across the wrap; return the count moved.
    uint64_t Write(const void* source, uint64_t n);
    uint64_t Read(void* target, uint64_t n);

private:
    uint8_t* data = nullptr;
    uint64_t capacity = 0;
    std::mutex mutex;
    uint64_t writeOffset = 0;
    uint64_t readOffset = 0;
    bool empty = true;
    bool full = false;
};
