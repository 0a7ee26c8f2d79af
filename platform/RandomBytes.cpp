/*
 * Fills a buffer from getrandom, retrying after short reads and interruptions, and falls back to
 * reading /dev/urandom when getrandom fails.
 */
#include "platform/RandomBytes.h"

#include <cerrno>
#include <cstdio>
#include <sys/random.h>

bool FillRandomBytes(void* bytes, size_t count)
{
    auto* at = static_cast<unsigned char*>(bytes);
    size_t filled = 0;
    while (filled < count)
    {
        // Large requests may come back short, so each pass continues from where the last one
        // stopped.
        const ssize_t got = getrandom(at + filled, count - filled, 0);
        if (got > 0)
            filled += size_t(got);
        else if (got < 0 && errno != EINTR)
            break;
    }
    if (filled == count) return true;
    // A kernel without getrandom still has the device.
    std::FILE* device = std::fopen("/dev/urandom", "rb");
    if (device == nullptr) return false;
    const bool read = std::fread(at, 1, count, device) == count;
    return std::fclose(device) == 0 && read;
}
