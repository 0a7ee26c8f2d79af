/*
 * Hashes bytes under a key drawn once per process. Each call starts a SipState from ProcessKey and
 * absorbs the input as 8-byte little-endian words. It then absorbs one last word holding the
 * leftover bytes and the length, and returns Finish. A uint64_t hashes as its own 8 bytes would.
 */
#include "foundation/KeyedHash.h"

#include "platform/RandomBytes.h"

#include <chrono>
#include <cstring>

namespace
{
struct SipKey
{
    uint64_t k0 = 0;
    uint64_t k1 = 0;
};

// Without the kernel's random bytes, the clock and where this process was
// loaded still differ from run to run.
SipKey DrawKey()
{
    SipKey key;
    if (FillRandomBytes(&key, sizeof key)) return key;
    key.k0 = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    key.k1 = reinterpret_cast<uintptr_t>(&DrawKey) ^ reinterpret_cast<uintptr_t>(&key);
    return key;
}

const SipKey& ProcessKey()
{
    // Initialised on the first call only, so every hash in the process shares one key.
    static const SipKey key = DrawKey();
    return key;
}

uint64_t Rotate(uint64_t value, int bits)
{
    // Callers pass 13 to 32 bits, so neither shift reaches 64.
    return value << bits | value >> (64 - bits);
}

struct SipState
{
    uint64_t v0, v1, v2, v3;

    explicit SipState(const SipKey& key)
        : v0(key.k0 ^ 0x736f6d6570736575ULL), v1(key.k1 ^ 0x646f72616e646f6dULL),
          v2(key.k0 ^ 0x6c7967656e657261ULL), v3(key.k1 ^ 0x7465646279746573ULL)
    {
    }

    void Round()
    {
        v0 += v1;
        v1 = Rotate(v1, 13) ^ v0;
        v0 = Rotate(v0, 32);
        v2 += v3;
        v3 = Rotate(v3, 16) ^ v2;
        v0 += v3;
        v3 = Rotate(v3, 21) ^ v0;
        v2 += v1;
        v1 = Rotate(v1, 17) ^ v2;
        v2 = Rotate(v2, 32);
    }

    void Absorb(uint64_t word)
    {
        v3 ^= word;
        Round();
        v0 ^= word;
    }

    uint64_t Finish()
    {
        v2 ^= 0xFF;
        Round();
        Round();
        Round();
        return v0 ^ v1 ^ v2 ^ v3;
    }
};

// Words are read little-endian, as on every machine this runs on.
uint64_t Word(const unsigned char* bytes)
{
    uint64_t word;
    std::memcpy(&word, bytes, sizeof word);
    return word;
}
} // namespace

uint64_t KeyedHash(const void* bytes, uint64_t count)
{
    SipState state(ProcessKey());
    const auto* at = static_cast<const unsigned char*>(bytes);
    const uint64_t whole = count / 8 * 8;
    for (uint64_t i = 0; i < whole; i += 8)
        state.Absorb(Word(at + i));
    // The length's low byte fills the top byte, and the leftover bytes fill from the bottom. For
    // example, 11 bytes absorb one word, then 11<<56 with bytes 8 to 10 in the low three bytes.
    // Empty input absorbs only 0.
    uint64_t last = count << 56;
    for (uint64_t i = whole; i < count; ++i)
        last |= uint64_t(at[i]) << (8 * (i - whole));
    state.Absorb(last);
    return state.Finish();
}

uint64_t KeyedHash(uint64_t value)
{
    SipState state(ProcessKey());
    state.Absorb(value);
    state.Absorb(uint64_t(8) << 56);
    return state.Finish();
}
