/*
 * Decodes an HTTP chunked body in place inside the caller's buffer, one Take per arrival of bytes.
 * The block holds length decoded bytes at its front, then pending undecoded bytes kept from
 * earlier calls, then the newBytes just received. Take moves chunk data down onto the decoded part
 * and leaves the unread rest right after it. A step walks size line, data, the line end after the
 * data and, after a zero size, trailer lines up to the empty line; Start resets everything before
 * a body.
 */
#include "net/ChunkedBody.h"

#include "net/PercentEncoding.h"

#include <algorithm>
#include <cstring>

namespace
{

const uint8_t kLineEnd[] = {'\r', '\n'};

} // namespace

void ClsChunkedBody::Start(uint64_t bodyLimit)
{
    *this = ClsChunkedBody();
    limit = bodyLimit;
}

uint64_t ClsChunkedBody::ChunkRest() const
{
    // With 10 bytes of the chunk still to come this gives 12, counting the line end after the
    // data.
    return step == Step::Data ? chunkLeft + sizeof kLineEnd : 0;
}

ClsChunkedBody::Framing ClsChunkedBody::Take(uint8_t* block, uint64_t& length, uint64_t newBytes)
{
    pending += newBytes;
    uint64_t at = length;
    const uint64_t end = at + pending;
    // The bytes before the new ones hold no line end: they were searched.
    const uint64_t searched = end - newBytes;
    Framing framing = Framing::More;
    while (at < end && framing == Framing::More)
    {
        if (step == Step::Data)
        {
            const uint64_t taken = std::min(chunkLeft, end - at);
            // Data is copied down only once framing bytes have opened a gap before it.
            if (length != at) memmove(block + length, block + at, taken);
            length += taken;
            at += taken;
            chunkLeft -= taken;
            if (chunkLeft == 0) step = Step::DataEnd;
            continue;
        }
        if (step == Step::DataEnd)
        {
            // A line end split across arrivals waits for its second byte.
            if (end - at < sizeof kLineEnd) break;
            if (memcmp(block + at, kLineEnd, sizeof kLineEnd) != 0) return Framing::Failed;
            at += sizeof kLineEnd;
            step = Step::SizeLine;
            continue;
        }
        // Starts one byte before the new bytes, so a CR ending the earlier ones and an LF opening
        // the new ones are found together.
        const uint64_t from = std::max(at, searched == 0 ? 0 : searched - 1);
        const void* found = memmem(block + from, end - from, kLineEnd, sizeof kLineEnd);
        if (found == nullptr)
        {
            // An unterminated line that reaches maxPendingBytes fails instead of waiting for more.
            if (end - at >= maxPendingBytes) return Framing::Failed;
            break;
        }
        const auto lineEnd = static_cast<uint64_t>(static_cast<const uint8_t*>(found) - block);
        if (lineEnd - at > maxLineBytes) return Framing::Failed;
        if (step == Step::SizeLine)
        {
            // The decoded length so far is passed so that the limit covers the whole body.
            if (!ReadSize(block + at, lineEnd - at, length)) return Framing::Failed;
        }
        else if (lineEnd == at)
            framing = Framing::Done;
        else if (++trailerLines > maxTrailerLines)
            return Framing::Failed;
        // Size and trailer lines are stepped over and never copied into the decoded part.
        at = lineEnd + sizeof kLineEnd;
    }
    pending = end - at;
    // Leftover bytes, including any after the end of the body, sit right after the decoded ones,
    // where the next call expects them.
    if (pending > 0 && length != at) memmove(block + length, block + at, pending);
    return framing;
}

bool ClsChunkedBody::ReadSize(const uint8_t* line, uint64_t lineLength, uint64_t bodyLength)
{
    uint64_t size = 0;
    uint64_t digits = 0;
    for (; digits < lineLength && HexValue(static_cast<char>(line[digits])) >= 0; ++digits)
    {
        // At most fifteen digits keep size below 2^60, so size * 16 cannot overflow.
        if (digits == 15) return false;
        size = size * 16 + static_cast<uint64_t>(HexValue(static_cast<char>(line[digits])));
    }
    // Only an extension (";name=value") or blanks may follow the digits.
    if (digits == 0 ||
        (digits < lineLength && line[digits] != ';' && line[digits] != ' ' && line[digits] != '\t'))
        return false;
    if (size == 0)
    {
        step = Step::Trailer;
        return true;
    }
    // The room left is limit minus the body so far, never below zero: with limit 100, 90 bytes
    // decoded and a size of 20, 20 > 10 refuses the chunk, and overLimit stays set after the
    // refusal.
    overLimit = size > limit - std::min(limit, bodyLength);
    if (overLimit) return false;
    chunkLeft = size;
    step = Step::Data;
    return true;
}
