#include "net/ChunkedBody.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{

using Framing = ClsChunkedBody::Framing;

struct Decoded
{
    Framing framing = Framing::More;
    std::string body;
    uint64_t after = 0;
    bool overLimit = false;
};

// Feeds the raw stream in pieces of the given size, as reads would bring it.
Decoded Decode(const std::string& raw, size_t piece, uint64_t limit = 1000)
{
    ClsChunkedBody chunked;
    chunked.Start(limit);
    std::vector<uint8_t> block(raw.size() + 1);
    uint64_t length = 0;
    Decoded decoded;
    for (size_t at = 0; at < raw.size() && decoded.framing == Framing::More; at += piece)
    {
        const size_t taken = std::min(piece, raw.size() - at);
        memcpy(block.data() + length + chunked.Pending(), raw.data() + at, taken);
        decoded.framing = chunked.Take(block.data(), length, taken);
    }
    decoded.body.assign(reinterpret_cast<const char*>(block.data()), length);
    decoded.after = chunked.Pending();
    decoded.overLimit = chunked.OverLimit();
    return decoded;
}

} // namespace

// Whatever pieces the stream comes in, from one byte to all of it at once,
// the body and its end come out the same.
TEST(ChunkedBodyTest, FramesTheSameInAnyPieces)
{
    struct Case
    {
        const char* what;
        std::string raw;
        Framing framing;
        std::string body;
    } cases[] = {
        {"chunks with an extension and a trailer", "5\r\nhello\r\n3;x=1\r\nabc\r\n0\r\nX-T: 1\r\n\r\n", Framing::Done,
         "helloabc"},
        {"a large chunk among small ones", "1\r\na\r\n40\r\n" + std::string(64, 'b') + "\r\n1 \r\nc\r\n0\r\n\r\n",
         Framing::Done, "a" + std::string(64, 'b') + "c"},
        {"a bad line end after the data", "5\r\nhelloXX0\r\n\r\n", Framing::Failed, ""},
        {"no digits", ";x\r\n", Framing::Failed, ""},
        {"sixteen digits", "0000000000000001\r\na\r\n0\r\n\r\n", Framing::Failed, ""},
        {"not done yet", "5\r\nhel", Framing::More, "hel"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const Decoded whole = Decode(c.raw, c.raw.size());
        EXPECT_EQ(whole.framing, c.framing);
        if (c.framing != Framing::Failed) EXPECT_EQ(whole.body, c.body);
        for (size_t piece = 1; piece < c.raw.size(); ++piece)
        {
            SCOPED_TRACE(piece);
            const Decoded pieces = Decode(c.raw, piece);
            EXPECT_EQ(pieces.framing, whole.framing);
            if (c.framing != Framing::Failed) EXPECT_EQ(pieces.body, whole.body);
        }
    }
}

// What the body must refuse however its bytes come: a chunk past the limit
// (told apart as such), a line without end, too many trailer lines; and the
// bytes after its end are kept for the caller to see.
TEST(ChunkedBodyTest, RefusesWhatPassesItsBoundsAndKeepsWhatFollows)
{
    const Decoded overLimit = Decode("8\r\n12345678\r\n0\r\n\r\n", 3, 7);
    EXPECT_EQ(overLimit.framing, Framing::Failed);
    EXPECT_TRUE(overLimit.overLimit);
    const Decoded atLimit = Decode("7\r\n1234567\r\n0\r\n\r\n", 3, 7);
    EXPECT_EQ(atLimit.framing, Framing::Done);
    EXPECT_FALSE(atLimit.overLimit);

    const std::string longLine = "5;" + std::string(ClsChunkedBody::maxLineBytes, 'x');
    for (const size_t piece : {size_t{4096}, size_t{100000}})
    {
        EXPECT_EQ(Decode(longLine + "\r\nhello\r\n0\r\n\r\n", piece).framing, Framing::Failed);
        EXPECT_EQ(Decode(longLine.substr(0, ClsChunkedBody::maxLineBytes) + "\r\nhello\r\n0\r\n\r\n", piece).framing,
                  Framing::Done);
    }

    std::string trailers = "0\r\n";
    for (int32_t i = 0; i <= ClsChunkedBody::maxTrailerLines; ++i)
        trailers += "X: 1\r\n";
    EXPECT_EQ(Decode(trailers + "\r\n", 5).framing, Framing::Failed);

    const Decoded extra = Decode("2\r\nok\r\n0\r\n\r\nEXTRA", 100);
    EXPECT_EQ(extra.framing, Framing::Done);
    EXPECT_EQ(extra.body, "ok");
    EXPECT_EQ(extra.after, 5u);
}
