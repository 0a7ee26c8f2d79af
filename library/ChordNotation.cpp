/*
 * Turns note names in chord text into "%" pitch codes and back. Encoding scans runs of note
 * characters and maps each letter plus its accidental to a code from 1 to 12. Decoding shifts each
 * code and spells it from the sharp or the flat table. The bracket functions split a lyric with
 * ForEachChord and apply these only to the chord spans, copying the lyric stretches as they are.
 */
#include "library/ChordNotation.h"

#include <string>
#include <string_view>

namespace
{

constexpr const char* kSharpNames[12] = {"A", "A#", "B", "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#"};
constexpr const char* kFlatNames[12] = {"A", "Bb", "B", "C", "Db", "D", "Eb", "E", "F", "Gb", "G", "Ab"};
constexpr char kHexDigits[] = "0123456789ABCDEF";

std::string_view View(const ClsString& text)
{
    return std::string_view(text.CStr(), text.Length());
}

ClsString ToClsString(const std::string& text)
{
    return ClsString::FromText(text.c_str());
}

bool IsNoteCharacter(char c)
{
    return (c >= 'A' && c <= 'G') || c == '#' || c == 'b';
}

int32_t BaseCode(char c)
{
    // Semitone codes of the letters A to G, with A as 1; callers pass only the letters A-G.
    static constexpr int32_t kLetterCodes[7] = {1, 3, 4, 6, 8, 9, 11};
    return kLetterCodes[c - 'A'];
}

// Only the first two characters of a run that starts with a letter count.
int32_t RunCode(std::string_view run)
{
    const int32_t base = BaseCode(run[0]);
    if (run.size() < 2)
        return base;
    if (run[1] == 'b')
        return base == 1 ? 12 : (base + 11) % 12;
    if (run[1] == '#')
        return base + 1;
    return base;
}

int32_t HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return 0;
}

// The arithmetic runs in 64 bits so that any 32-bit shift stays defined.
const char* NoteName(int32_t code, int32_t shift, bool useSharps)
{
    // Code 2 shifted by -3 gives (2 - 3 - 1) % 12 = -2, moved to 10, which names G.
    int64_t index = (static_cast<int64_t>(code) + shift - 1) % 12;
    if (index < 0)
        index += 12;
    return useSharps ? kSharpNames[index] : kFlatNames[index];
}

void AppendDecoded(std::string& out, std::string_view text, int32_t shift, bool useSharps)
{
    for (size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] != '%')
        {
            out += text[i];
            continue;
        }
        const bool hasDigit = i + 1 < text.size();
        out += NoteName(hasDigit ? HexValue(text[i + 1]) : 0, shift, useSharps);
        if (hasDigit)
            ++i;
    }
}

// Walks the chords of a lyric text: lyric stretches go to `lyric`, each chord
// from its "[" through its "]" goes to `chord`. A "[" that is never closed is
// not a chord; the rest of the text counts as lyric.
template <typename LyricFn, typename ChordFn>
void ForEachChord(std::string_view text, LyricFn lyric, ChordFn chord)
{
    size_t pos = 0;
    while (pos < text.size())
    {
        const size_t open = text.find('[', pos);
        const size_t close = open == std::string_view::npos ? open : text.find(']', open);
        if (close == std::string_view::npos)
            break;
        // With "a[G]b[C", the lyric is "a" and the chord "[G]"; then the unclosed "[" ends the
        // loop, and "b[C" goes to lyric below.
        lyric(text.substr(pos, open - pos));
        chord(text.substr(open, close + 1 - open));
        pos = close + 1;
    }
    if (pos < text.size())
        lyric(text.substr(pos));
}

} // namespace

ClsString EncodeChordNotes(const ClsString& text)
{
    const std::string_view in = View(text);
    std::string out;
    out.reserve(in.size());
    size_t i = 0;
    while (i < in.size())
    {
        if (!IsNoteCharacter(in[i]))
        {
            out += in[i++];
            continue;
        }
        size_t end = i;
        while (end < in.size() && IsNoteCharacter(in[end]))
            ++end;
        // A run that starts with an accidental names no note: it alters the
        // chord ("m7b5", "7#9") and stays as typed.
        if (in[i] == 'b' || in[i] == '#')
        {
            out.append(in.substr(i, end - i));
            i = end;
            continue;
        }
        out += '%';
        // Bbm7 becomes %2m7: the run stops at m, and RunCode maps Bb to 2, written as one
        // hexadecimal digit.
        out += kHexDigits[RunCode(in.substr(i, end - i))];
        i = end;
    }
    return ToClsString(out);
}

ClsString DecodeChordNotes(const ClsString& text, int32_t shift, bool useSharps)
{
    std::string out;
    AppendDecoded(out, View(text), shift, useSharps);
    return ToClsString(out);
}

bool KeyUsesSharps(const ClsString& key)
{
    const std::string_view k = View(key);
    if (k.empty())
        return false;
    if (k.size() >= 2)
    {
        if (k[1] == 'b')
            return false;
        if (k[1] == '#')
            return true;
        if (k[1] == 'm')
            return k[0] == 'A' || k[0] == 'B' || k[0] == 'E';
    }
    // Major keys on A, B, C, D, E and G read as sharp; F reads as flat, and so does any minor key
    // other than Am, Bm and Em.
    return std::string_view("ABCDEG").find(k[0]) != std::string_view::npos;
}

ClsString StripChords(const ClsString& text)
{
    std::string out;
    ForEachChord(
        View(text), [&](std::string_view lyric) { out += lyric; }, [](std::string_view) {});
    return ToClsString(out);
}

ClsString DecodeBracketedChords(const ClsString& text, bool useSharps)
{
    std::string out;
    ForEachChord(
        View(text), [&](std::string_view lyric) { out += lyric; },
        [&](std::string_view chord)
        {
            // The closing "]" is cut before decoding and added back, so a "%" just before it
            // cannot take the bracket as its digit.
            AppendDecoded(out, chord.substr(0, chord.size() - 1), 0, useSharps);
            out += ']';
        });
    return ToClsString(out);
}

ClsString EncodeBracketedChords(const ClsString& text)
{
    std::string out;
    ForEachChord(
        View(text), [&](std::string_view lyric) { out += lyric; },
        [&](std::string_view chord) { out += View(EncodeChordNotes(ToClsString(std::string(chord)))); });
    return ToClsString(out);
}
