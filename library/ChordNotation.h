#pragma once

#include <cstdint>

#include "foundation/String.h"

// Chords stand inside lyric texts between "[" and "]", just before the words
// they belong to. Their note names are stored as pitch codes, "%" and one
// hexadecimal digit (1 = A, 2 = A#/Bb ... 12 = G#/Ab), so that they can be shown
// in any key and spelt with sharps or flats. Keys are transposed the same way.
// None of these functions changes its argument or keeps state.

// Replaces every run of note characters (A-G, "#", "b") that starts with a
// letter by its pitch code, read from the letter and the accidental after it;
// runs that start with "#" or "b" stay. The caller passes a chord's text or a
// key, not a whole lyric.
ClsString EncodeChordNotes(const ClsString& text);

// Replaces every pitch code by its note name, shifted by `shift` semitones.
ClsString DecodeChordNotes(const ClsString& text, int32_t shift, bool useSharps);

// Whether a key such as "G", "F#", "Ebm" is conventionally spelt with sharps.
bool KeyUsesSharps(const ClsString& key);

// The lyric text without its chords.
ClsString StripChords(const ClsString& text);

// The lyric text with the pitch codes inside its chords decoded unshifted and
// the brackets kept; codes outside brackets are left as they stand.
ClsString DecodeBracketedChords(const ClsString& text, bool useSharps);

// The lyric text with the note names inside its chords encoded; what lies
// outside the chords, and an unclosed "[" with everything after it, stays.
ClsString EncodeBracketedChords(const ClsString& text);
