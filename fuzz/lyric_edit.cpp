// An edited lyric text is the operator's and its stored form goes back to the
// database: every byte sequence must encode and split. Oracles: the encoded
// text decodes and encodes again to itself (when the operator typed no "%"
// of their own); pages without offset lines join back into the encoded text;
// every page gets a finite offset.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "library/ChordNotation.h"
#include "library/LyricParts.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const bool useSharps = (data[0] & 1) != 0;
    const double duration = data[1] / 8.0;
    const std::string bytes(reinterpret_cast<const char*>(data) + 2, size - 2);
    const ClsString typed = ClsString::FromText(bytes.c_str());

    const ClsString encoded = EncodeBracketedChords(typed);
    if (typed.Find(ClsString::FromText("%"), false) < 0 &&
        strcmp(EncodeBracketedChords(DecodeBracketedChords(encoded, useSharps)).CStr(), encoded.CStr()) != 0)
        abort();

    std::vector<ClsLyricPart> parts = SplitLyricParts(encoded);
    std::string joined;
    bool anyOffset = false;
    for (const ClsLyricPart& part : parts)
    {
        if (&part != &parts.front())
            joined += "\n\n";
        joined += part.lyrics.CStr();
        anyOffset = anyOffset || part.hasOffset;
    }
    if (!anyOffset && joined != encoded.CStr())
        abort();

    ClsPageList ownPages;
    for (uint8_t i = 0; i < (data[0] >> 6); ++i)
    {
        auto page = ClsPointer<ClsPage>::FromObject(new ClsPage());
        page->offset = i * 2.0;
        ownPages.Add(page);
    }
    PlaceLyricParts(parts, ownPages, duration);
    for (const ClsLyricPart& part : parts)
        if (!std::isfinite(part.offset))
            abort();
    return 0;
}
