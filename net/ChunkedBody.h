#pragma once
#include <cstdint>

// The framing of a chunked body, taken out in place as its raw bytes come.
// The body's block holds the body decoded so far, then the raw bytes that
// came after it, framing and all; Take moves the chunks' data down onto the
// body and keeps an unfinished line (or line end) at the body's end until
// the rest of it comes. A large chunk read at the body's end is never
// moved: its data is already where it belongs.
class ClsChunkedBody
{
public:
    enum class Framing : int32_t
    {
        More,
        Done,
        Failed,
    };
    // A size or trailer line of more bytes than this fails, as a receive
    // until a delimiter does.
    static constexpr uint64_t maxLineBytes = 65536;
    // The most Pending() holds while the body is not done: a line and its
    // end. With ChunkRest(), the room a body needs never passes the limit
    // by more.
    static constexpr uint64_t maxPendingBytes = maxLineBytes + 2;
    static constexpr int32_t maxTrailerLines = 100;

    // Forgets any body before; chunks past bodyLimit in all fail the body.
    void Start(uint64_t bodyLimit);
    // block: length bytes of body, then Pending() raw bytes of which the
    // last newBytes just came. length grows by the data framed.
    [[nodiscard]] Framing Take(uint8_t* block, uint64_t& length, uint64_t newBytes);
    // Raw bytes waiting at the body's end: part of a line, or bytes after
    // the body once it is done.
    uint64_t Pending() const { return pending; }
    // Bytes of the chunk under way still to come, with its line end.
    uint64_t ChunkRest() const;
    // The body failed because a chunk would have passed the body limit.
    bool OverLimit() const { return overLimit; }

private:
    enum class Step : int32_t
    {
        SizeLine,
        Data,
        DataEnd,
        Trailer,
    };
    [[nodiscard]] bool ReadSize(const uint8_t* line, uint64_t lineLength, uint64_t bodyLength);

    Step step = Step::SizeLine;
    uint64_t limit = 0;
    // Data bytes of the chunk under way still to come.
    uint64_t chunkLeft = 0;
    uint64_t pending = 0;
    int32_t trailerLines = 0;
    bool overLimit = false;
};
