/*
 * Tests the chord text conversions. Encoding turns note names into "%" plus a pitch code. Decoding
 * turns codes back into names, shifted by a number of semitones and spelt with sharps or flats.
 * The bracketed variants convert only inside "[...]", and StripChords and KeyUsesSharps are tested
 * alongside them. Fixed tables cover single cases, and ChordCorpus generates seeded lyric texts
 * for round trips in both directions. As the cases show, the codes run from A as 1 up by one per
 * semitone to G#/Ab as C.
 */
#include <gtest/gtest.h>

#include <climits>

#include "library/ChordNotation.h"

namespace
{

// Wraps a C string as the ClsString that the conversions take and give.
ClsString Chord(const char* text)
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
    // A sharp and its enharmonic flat share a code, so "[Ab]" and "[G#]" both give "%C".
    // Accidentals cross letter boundaries: "B#" gives 4, the code of C, and "Fb" gives 8, the code
    // of E. Text with no note letter, such as "x y" or "", is left as it is.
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
        EXPECT_STREQ(EncodeChordNotes(Chord(c.text)).CStr(), c.encoded) << c.text;
}

struct DecodeCase
{
    const char* text;
    // Semitones added to each code before it is named.
    int32_t shift;
    // True writes "C#" where false writes "Db" for the same code.
    bool useSharps;
    const char* decoded;
};

TEST(ChordNotation, DecodeWritesShiftedNames)
{
    // Codes are read as one hexadecimal digit in either case and taken modulo 12. So "%D" (13) and
    // "%d" give A like code 1, "%F" (15) gives B like 3, and "%0" is the pitch of "%C". A
    // non-digit such as the "x" in "%x!" is used up as code 0, G#. Worked: "[%4]" with shift 1 is
    // code 5, written "C#" with sharps and "Db" with flats.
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
        EXPECT_STREQ(DecodeChordNotes(Chord(c.text), c.shift, c.useSharps).CStr(), c.decoded)
            << c.text << " shift " << c.shift;
}

// Each chord is decoded with the spelling it was typed in; a sharp chord decoded with flats would
// come back under its flat name.
TEST(ChordNotation, DecodeOfEncodeGivesTheChordBack)
{
    const char* sharps[] = {"A",   "A#m7", "B",  "C/E", "C#m", "D",      "D#dim",
                            "E7",  "F",    "F#", "G",   "G#",  "Asus4/G"};
    const char* flats[] = {"Bb", "Db/Ab", "Eb", "Gbmaj7", "Ab"};
    for (const char* chord : sharps)
        EXPECT_STREQ(DecodeChordNotes(EncodeChordNotes(Chord(chord)), 0, true).CStr(), chord);
    for (const char* chord : flats)
        EXPECT_STREQ(DecodeChordNotes(EncodeChordNotes(Chord(chord)), 0, false).CStr(), chord);
}

// Shifts that differ by a multiple of 12 name the same notes. Worked: 1202 is 100 × 12 + 2;
// INT32_MAX, 2147483647, leaves 7; INT32_MIN, -2147483648, is -8, which is 4 modulo 12. The
// extremes check the reduction at both ends of the int32_t range.
TEST(ChordNotation, ShiftsCountModuloAnOctave)
{
    // Mixes bracketed and bare codes, a slash bass note and codes at the very end, so every
    // position is shifted.
    const ClsString text = Chord("[%1m7/%B] [%5] %C%3");
    struct
    {
        // The shift under test.
        int32_t shift;
        // A small shift that must give the same text.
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
    // A trailing "%" counts as code 0, G#; below, with shift 1, code 1 is written "A".
    EXPECT_STREQ(DecodeChordNotes(Chord("ab%"), 0, true).CStr(), "abG#");
    EXPECT_STREQ(DecodeChordNotes(Chord("%"), 1, false).CStr(), "A");
    // Inside a chord the "%" ends at the "]", which is not taken as its digit.
    EXPECT_STREQ(DecodeBracketedChords(Chord("[%]x"), true).CStr(), "[G#]x");
}

TEST(ChordNotation, KeyUsesSharpsFollowsTheKeySignature)
{
    // C and Am count as sharp keys; below, an empty text and a text that is no key, such as "x",
    // count as flat.
    for (const char* key : {"G", "D", "C", "A", "E", "B", "Am", "Em", "Bm", "F#", "C#m", "F#m"})
        EXPECT_TRUE(KeyUsesSharps(Chord(key))) << key;
    for (const char* key : {"F", "Bb", "Dm", "Gm", "Cm", "Ebm", "", "Fm", "x"})
        EXPECT_FALSE(KeyUsesSharps(Chord(key))) << key;
}

TEST(ChordNotation, TransposedKeyChoosesItsOwnSpelling)
{
    const ClsString key = Chord("F");
    // Worked: "F" encodes to "%9"; shift 2 with F's flats gives code B, written "G"; G then counts
    // as a sharp key, so later chords would take sharps.
    const ClsString transposed = DecodeChordNotes(EncodeChordNotes(key), 2, KeyUsesSharps(key));
    EXPECT_STREQ(transposed.CStr(), "G");
    EXPECT_TRUE(KeyUsesSharps(transposed));
}

TEST(ChordNotation, StripChordsDropsEveryClosedChord)
{
    // A stray "]" before any "[" is plain text and stays.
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
        EXPECT_STREQ(StripChords(Chord(c.text)).CStr(), c.encoded) << c.text;
}

TEST(ChordNotation, DecodeBracketedChordsDecodesOnlyInsideBrackets)
{
    EXPECT_STREQ(DecodeBracketedChords(Chord("[%B]Sing [%6]now"), true).CStr(), "[G]Sing [D]now");
    // Bare codes outside brackets stay as written; below, an unclosed "[%6" stays encoded as well.
    EXPECT_STREQ(DecodeBracketedChords(Chord("%6 [%6] %6"), true).CStr(), "%6 [D] %6");
    EXPECT_STREQ(DecodeBracketedChords(Chord("[%2]x"), false).CStr(), "[Bb]x");
    EXPECT_STREQ(DecodeBracketedChords(Chord(""), true).CStr(), "");
    EXPECT_STREQ(DecodeBracketedChords(Chord("[%B]a [%6"), true).CStr(), "[G]a [%6");
}

} // namespace

TEST(ChordNotation, EncodeBracketedChordsEncodesOnlyInsideBrackets)
{
    // Only closed bracketed chords are encoded, so lyric words that look like notes, such as "A
    // Capella" and "Bb", stay, and so does a chord with no closing "]".
    const EncodeCase cases[] = {
        {"[G]Hello [D/F#]world", "[%B]Hello [%6/%A]world"},
        {"[Ab] and [Cmaj7]", "[%C] and [%4maj7]"},
        {"[ABCDEFGA]long", "[%1]long"},
        {"Half [Am7b5]dim", "Half [%1m7b5]dim"},
        {"A Capella [G] Bb", "A Capella [%B] Bb"},
        {"Sing [G]on [D unclosed", "Sing [%B]on [D unclosed"},
        {"", ""},
    };
    for (const EncodeCase& c : cases)
        EXPECT_STREQ(EncodeBracketedChords(Chord(c.text)).CStr(), c.encoded) << c.text;
}

// A generated corpus of lyric texts: words, line breaks and chords of every
// root with common qualities, slash bass notes and altered fifths and ninths.
class ChordCorpus
{
public:
    // The seed fixes the whole sequence, so each test sees the same corpus on every run.
    explicit ChordCorpus(uint32_t seed) : state(seed) {}

    // A stored text: pitch codes 1-C in the chords.
    std::string Stored()
    {
        // Each chord note is a code from 1 to C, the only codes encoding writes, so decoding and
        // then encoding must give the text back.
        return Chord([this] { return Code(); });
    }
    // A typed text whose note names are spelt as the key spells them.
    std::string Spelt(bool sharps)
    {
        // Each note is a random root spelt with sharps alone or flats alone, so decoding with that
        // same spelling gives back what was typed.
        return Chord([this, sharps] { return std::string((sharps ? sharpNames : flatNames)[Next(12)]); });
    }

private:
    static constexpr const char* sharpNames[12] = {"A", "A#", "B", "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#"};
    static constexpr const char* flatNames[12] = {"A", "Bb", "B", "C", "Db", "D", "Eb", "E", "F", "Gb", "G", "Ab"};
    // Qualities follow the root and hold lowercase letters, digits and accidental runs such as
    // "b5" and "#9", which must not be taken as notes.
    static constexpr const char* qualities[] = {"",     "m",   "7",    "m7",  "maj7", "sus4", "sus2", "dim",
                                                "aug",  "6",   "9",    "add9", "m7b5", "7b9",  "7#9",  "7#5",
                                                "m(maj7)", "13", "7sus4", "2"};
    // Words go outside brackets and include note-like or marker text, such as "A", "Bb-free",
    // "#1", "b" and "%", which the bracketed conversions must leave alone.
    static constexpr const char* words[] = {"Amazing", "grace", "how", "sweet", "the", "sound", "Be", "still",
                                            "(2x)", "Bb-free", "A", "Glory", "#1", "b", "%"};

    uint32_t Next(uint32_t bound)
    {
        // Linear congruential step; the uint32_t multiplication and addition wrap modulo 2^32.
        state = state * 1664525u + 1013904223u;
        // Drops the low 8 bits, which repeat with short periods in this kind of generator, before
        // reducing to 0..bound-1.
        return (state >> 8) % bound;
    }
    std::string Code()
    {
        static constexpr char digits[] = "123456789ABC";
        return std::string("%") + digits[Next(12)];
    }
    template <typename Note> std::string Chord(Note note)
    {
        std::string text;
        // Makes 1 to 12 pieces. Next(4) picks a chord one time in four, a line break one in four
        // and a word two in four.
        const uint32_t pieces = 1 + Next(12);
        for (uint32_t i = 0; i < pieces; ++i)
        {
            switch (Next(4))
            {
            case 0:
                text += "[" + note() + qualities[Next(std::size(qualities))];
                // One chord in four gets a slash bass note, drawn by its own call to note().
                if (Next(4) == 0) text += "/" + note();
                text += "]";
                break;
            case 1: text += "\n"; break;
            default: text += std::string(words[Next(std::size(words))]) + " "; break;
            }
        }
        return text;
    }

    uint32_t state;
};

TEST(ChordNotation, StoredChordTextsSurviveDecodingAndEncoding)
{
    // ASSERT stops at the first failing text, so a single fault does not repeat across 2000 texts.
    ChordCorpus corpus(59);
    for (int32_t i = 0; i < 2000; ++i)
    {
        const std::string stored = corpus.Stored();
        for (bool sharps : {true, false})
            ASSERT_STREQ(EncodeBracketedChords(DecodeBracketedChords(Chord(stored.c_str()), sharps)).CStr(),
                         stored.c_str())
                << (sharps ? "sharps" : "flats");
    }
}

TEST(ChordNotation, ChordsSpeltInTheKeysAccidentalsComeBackAsTyped)
{
    ChordCorpus corpus(143);
    for (int32_t i = 0; i < 2000; ++i)
        for (bool sharps : {true, false})
        {
            // A new text is drawn for each spelling, since every Spelt call moves the generator
            // on.
            const std::string typed = corpus.Spelt(sharps);
            ASSERT_STREQ(DecodeBracketedChords(EncodeBracketedChords(Chord(typed.c_str())), sharps).CStr(),
                         typed.c_str());
        }
}
