#include <gtest/gtest.h>

#include <climits>

#include "library/ChordNotation.h"

namespace
{

ClsString Text(const char* text)
{
    return ClsString::FromText(text);
}

struct EncodeCase
{
    const char* text;
    const char* encoded;
};

TEST(ChordNotation, EncodeWritesPitchCodes)
{
    const EncodeCase cases[] = {
        {"[Am7]", "[%1m7]"},    {"[C#m]", "[%5m]"},  {"[Bb/D]", "[%2/%6]"}, {"[Ebmaj7]", "[%7maj7]"},
        {"[Ab]", "[%C]"},       {"[G#]", "[%C]"},    {"Bbb", "%2"},         {"[E7b9]", "[%87b9]"},
        {"B#", "%4"},           {"Cb", "%3"},        {"E#", "%9"},          {"Fb", "%8"},
        {"[Gsus4]", "[%Bsus4]"}, {"[Fdim]", "[%9dim]"}, {"", ""},           {"x y", "x y"},
        // A run that starts with an accidental alters the chord and names no
        // note: it stays as typed.
        {"[Am7b5]", "[%1m7b5]"}, {"[E7#9]", "[%87#9]"}, {"[C#m7b5]", "[%5m7b5]"},
        {"bb", "bb"},           {"#b", "#b"},        {"##", "##"},
    };
    for (const EncodeCase& c : cases)
        EXPECT_STREQ(EncodeChordNotes(Text(c.text)).CStr(), c.encoded) << c.text;
}

struct DecodeCase
{
    const char* text;
    int32_t shift;
    bool useSharps;
    const char* decoded;
};

TEST(ChordNotation, DecodeWritesShiftedNames)
{
    const DecodeCase cases[] = {
        {"[%1m7]", 2, true, "[Bm7]"},
        {"[%4]", -1, true, "[B]"},
        {"[%4]", 1, false, "[Db]"},
        {"[%4]", 1, true, "[C#]"},
        {"[%87%09]", 0, true, "[E7G#9]"},
        {"%D", 0, true, "A"},
        {"%d", 0, true, "A"},
        {"%0", 0, false, "Ab"},
        {"%F", 0, true, "B"},
        {"%x!", 0, true, "G#!"},
        {"Sing now", 5, true, "Sing now"},
        {"", 3, true, ""},
    };
    for (const DecodeCase& c : cases)
        EXPECT_STREQ(DecodeChordNotes(Text(c.text), c.shift, c.useSharps).CStr(), c.decoded)
            << c.text << " shift " << c.shift;
}

TEST(ChordNotation, DecodeOfEncodeGivesTheChordBack)
{
    const char* sharps[] = {"A",   "A#m7", "B",  "C/E", "C#m", "D",      "D#dim",
                            "E7",  "F",    "F#", "G",   "G#",  "Asus4/G"};
    const char* flats[] = {"Bb", "Db/Ab", "Eb", "Gbmaj7", "Ab"};
    for (const char* chord : sharps)
        EXPECT_STREQ(DecodeChordNotes(EncodeChordNotes(Text(chord)), 0, true).CStr(), chord);
    for (const char* chord : flats)
        EXPECT_STREQ(DecodeChordNotes(EncodeChordNotes(Text(chord)), 0, false).CStr(), chord);
}

TEST(ChordNotation, ShiftsCountModuloAnOctave)
{
    const ClsString text = Text("[%1m7/%B] [%5] %C%3");
    struct
    {
        int32_t shift;
        int32_t same;
    } cases[] = {{12, 0}, {-12, 0}, {24, 0}, {-25, -1}, {14, 2}, {1202, 2}, {INT32_MAX, 7}, {INT32_MIN, 4}};
    for (const auto& c : cases)
        for (bool sharps : {true, false})
            EXPECT_STREQ(DecodeChordNotes(text, c.shift, sharps).CStr(),
                         DecodeChordNotes(text, c.same, sharps).CStr())
                << "shift " << c.shift;
}

TEST(ChordNotation, PercentAtTheEndDecodesAsCodeZeroAndEndsTheText)
{
    EXPECT_STREQ(DecodeChordNotes(Text("ab%"), 0, true).CStr(), "abG#");
    EXPECT_STREQ(DecodeChordNotes(Text("%"), 1, false).CStr(), "A");
    // Inside a chord the "%" ends at the "]", which is not taken as its digit.
    EXPECT_STREQ(DecodeBracketedChords(Text("[%]x"), true).CStr(), "[G#]x");
}

TEST(ChordNotation, KeyUsesSharpsFollowsTheKeySignature)
{
    for (const char* key : {"G", "D", "C", "A", "E", "B", "Am", "Em", "Bm", "F#", "C#m", "F#m"})
        EXPECT_TRUE(KeyUsesSharps(Text(key))) << key;
    for (const char* key : {"F", "Bb", "Dm", "Gm", "Cm", "Ebm", "", "Fm", "x"})
        EXPECT_FALSE(KeyUsesSharps(Text(key))) << key;
}

TEST(ChordNotation, TransposedKeyChoosesItsOwnSpelling)
{
    const ClsString key = Text("F");
    const ClsString transposed = DecodeChordNotes(EncodeChordNotes(key), 2, KeyUsesSharps(key));
    EXPECT_STREQ(transposed.CStr(), "G");
    EXPECT_TRUE(KeyUsesSharps(transposed));
}

TEST(ChordNotation, StripChordsDropsEveryClosedChord)
{
    const EncodeCase cases[] = {
        {"[G]Sing [D]now", "Sing now"},
        {"No chords here", "No chords here"},
        {"a]b[C]c", "a]bc"},
        {"[G][D]", ""},
        {"", ""},
        // An unclosed "[" is not a chord: the words after it are kept.
        {"[G]Sing [D", "Sing [D"},
        {"Sing [now", "Sing [now"},
    };
    for (const EncodeCase& c : cases)
        EXPECT_STREQ(StripChords(Text(c.text)).CStr(), c.encoded) << c.text;
}

TEST(ChordNotation, DecodeBracketedChordsDecodesOnlyInsideBrackets)
{
    EXPECT_STREQ(DecodeBracketedChords(Text("[%B]Sing [%6]now"), true).CStr(), "[G]Sing [D]now");
    EXPECT_STREQ(DecodeBracketedChords(Text("%6 [%6] %6"), true).CStr(), "%6 [D] %6");
    EXPECT_STREQ(DecodeBracketedChords(Text("[%2]x"), false).CStr(), "[Bb]x");
    EXPECT_STREQ(DecodeBracketedChords(Text(""), true).CStr(), "");
    EXPECT_STREQ(DecodeBracketedChords(Text("[%B]a [%6"), true).CStr(), "[G]a [%6");
}

} // namespace
