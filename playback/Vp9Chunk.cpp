#include "playback/Vp9Chunk.h"

// The layout read here is the VP9 bitstream's uncompressed frame header and
// superframe index, read as libvpx reads them, up to the frame size.

namespace
{

constexpr uint8_t indexMarkerMask = 0xE0;
constexpr uint8_t indexMarker = 0xC0;
constexpr uint32_t frameMarker = 2;
constexpr uint32_t syncCode = 0x498342;
constexpr uint32_t rgbColourSpace = 7;
constexpr int referencesPerFrame = 3;

// Bits, most significant first; a read past the end gives zeros and marks
// the reader cut.
class BitReader
{
public:
    BitReader(const uint8_t* data, size_t size) : data(data), bits(uint64_t(size) * 8) {}

    uint32_t Read(int count)
    {
        uint32_t value = 0;
        for (; count > 0; --count, ++at)
        {
            value <<= 1;
            if (at < bits)
                value |= (data[at >> 3] >> (7 - (at & 7))) & 1;
            else
                cut = true;
        }
        return value;
    }
    bool Cut() const { return cut; }

private:
    const uint8_t* data;
    uint64_t bits;
    uint64_t at = 0;
    bool cut = false;
};

// Bit depth, colour space, range and subsampling, as far as the profile
// has them.
void SkipColourConfig(BitReader& bits, uint32_t profile)
{
    if (profile >= 2) bits.Read(1);
    const bool rgb = bits.Read(3) == rgbColourSpace;
    if (!rgb) bits.Read(1);
    if (profile == 1 || profile == 3) bits.Read(rgb ? 1 : 3);
}

void ReadSize(BitReader& bits, ClsVp9Frame& frame)
{
    const uint32_t width = bits.Read(16) + 1;
    const uint32_t height = bits.Read(16) + 1;
    if (bits.Cut()) return;
    frame.width = width;
    frame.height = height;
}

// Where libvpx refuses a header (a wrong marker, profile or sync code)
// before its size, the frame states none.
void ReadFrameHeader(const uint8_t* chunk, ClsVp9Frame& frame)
{
    BitReader bits(chunk + frame.offset, frame.size);
    if (bits.Read(2) != frameMarker) return;
    uint32_t profile = bits.Read(1);
    profile |= bits.Read(1) << 1;
    if (profile == 3) profile += bits.Read(1);
    if (profile > 3 || bits.Read(1) == 1) return; // the latter shows an earlier frame
    const bool key = bits.Read(1) == 0;
    const bool shown = bits.Read(1) == 1;
    const bool errorResilient = bits.Read(1) == 1;
    if (key)
    {
        if (bits.Read(24) != syncCode) return;
        SkipColourConfig(bits, profile);
        ReadSize(bits, frame);
        return;
    }
    // Only a hidden frame may be intra-only.
    const bool intraOnly = !shown && bits.Read(1) == 1;
    if (!errorResilient) bits.Read(2);
    if (intraOnly)
    {
        if (bits.Read(24) != syncCode) return;
        if (profile > 0) SkipColourConfig(bits, profile);
        bits.Read(8);
        ReadSize(bits, frame);
        return;
    }
    // The frames it refreshes, then each reference's index and sign bias;
    // a reference whose size it takes ends the header's own size.
    bits.Read(8);
    bits.Read(4 * referencesPerFrame);
    for (int k = 0; k < referencesPerFrame; ++k)
        if (bits.Read(1) == 1) return;
    ReadSize(bits, frame);
}

} // namespace

bool ReadVp9Chunk(const uint8_t* data, size_t size, std::vector<ClsVp9Frame>& frames, bool& indexed)
{
    frames.clear();
    indexed = false;
    if (size == 0) return false;
    const uint8_t marker = data[size - 1];
    if ((marker & indexMarkerMask) != indexMarker)
    {
        frames.push_back({0, size});
        ReadFrameHeader(data, frames.back());
        return true;
    }
    const size_t count = (marker & 7) + 1;
    const size_t bytesPerSize = ((marker >> 3) & 3) + 1;
    const size_t indexBytes = 2 + bytesPerSize * count;
    if (size < indexBytes || data[size - indexBytes] != marker) return false;
    indexed = true;
    const uint8_t* entry = data + size - indexBytes + 1;
    size_t offset = 0;
    for (size_t k = 0; k < count; ++k)
    {
        size_t frameSize = 0;
        for (size_t b = 0; b < bytesPerSize; ++b)
            frameSize |= size_t(*entry++) << (8 * b);
        if (frameSize > size - offset) break;
        frames.push_back({offset, frameSize});
        ReadFrameHeader(data, frames.back());
        offset += frameSize;
    }
    return true;
}

void AppendVp9Index(std::vector<uint8_t>& chunk)
{
    const uint64_t size = chunk.size();
    int bytesPerSize = 1;
    while (bytesPerSize < 4 && size >> (8 * bytesPerSize) != 0)
        ++bytesPerSize;
    const auto marker = static_cast<uint8_t>(indexMarker | (bytesPerSize - 1) << 3);
    chunk.push_back(marker);
    for (int b = 0; b < bytesPerSize; ++b)
        chunk.push_back(static_cast<uint8_t>(size >> (8 * b)));
    chunk.push_back(marker);
}
