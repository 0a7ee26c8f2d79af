// Lyric texts come from the server: every chord function must cope with any
// bytes. Oracle: decoding the chords of a text changes only what lies inside
// them, so stripping the chords of the decoded text gives the same lyric.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "library/ChordNotation.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const int32_t shift = static_cast<int32_t>(uint32_t{data[0]} << 24 | uint32_t{data[1]} >> 1);
    const bool useSharps = (data[1] & 1) != 0;
    const std::string bytes(reinterpret_cast<const char*>(data) + 2, size - 2);
    const ClsString text = ClsString::FromText(bytes.c_str());

    const ClsString stripped = StripChords(text);
    const ClsString decoded = DecodeBracketedChords(text, useSharps);
    if (strcmp(StripChords(decoded).CStr(), stripped.CStr()) != 0)
        abort();
    if (stripped.Length() > text.Length())
        abort();
    const ClsString encoded = EncodeChordNotes(text);
    (void)DecodeChordNotes(encoded, shift, useSharps);
    (void)DecodeChordNotes(text, shift, !useSharps);
    (void)KeyUsesSharps(text);
    return 0;
}
