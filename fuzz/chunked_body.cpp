// A chunked body as a server sends it. The first byte sets the size of the
// pieces it comes in, the second the body limit (in steps of 64 bytes).
// Oracle: in pieces or all at once, the body frames the same way (the same
// outcome and body; in pieces, no more bytes seen after it), never past its
// limit.

#include "net/ChunkedBody.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{

struct Decoded
{
    ClsChunkedBody::Framing framing = ClsChunkedBody::Framing::More;
    std::vector<uint8_t> body;
    uint64_t after = 0;
};

Decoded Decode(const uint8_t* raw, size_t size, size_t piece, uint64_t limit)
{
    ClsChunkedBody chunked;
    chunked.Start(limit);
    std::vector<uint8_t> block(size + 1);
    uint64_t length = 0;
    Decoded decoded;
    for (size_t at = 0; at < size && decoded.framing == ClsChunkedBody::Framing::More; at += piece)
    {
        const size_t taken = size - at < piece ? size - at : piece;
        memcpy(block.data() + length + chunked.Pending(), raw + at, taken);
        decoded.framing = chunked.Take(block.data(), length, taken);
        if (length > limit) abort();
    }
    decoded.body.assign(block.begin(), block.begin() + static_cast<std::ptrdiff_t>(length));
    decoded.after = chunked.Pending();
    return decoded;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2) return 0;
    const size_t piece = data[0] % 32 + 1;
    const uint64_t limit = uint64_t{data[1]} * 64;
    const Decoded whole = Decode(data + 2, size - 2, size, limit);
    const Decoded pieces = Decode(data + 2, size - 2, piece, limit);
    if (whole.framing != pieces.framing) abort();
    if (whole.framing == ClsChunkedBody::Framing::Done && (whole.body != pieces.body || whole.after < pieces.after))
        abort();
    return 0;
}
