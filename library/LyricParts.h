#pragma once

#include "foundation/String.h"
#include "library/Page.h"

#include <cstdint>
#include <vector>

// One page of a lyric text as the operator edits it: pages are separated by
// an empty line, and a page may begin with a line "(seconds)" that gives its
// offset into the state.
struct ClsLyricPart
{
    ClsString lyrics;
    bool hasOffset = false;
    double offset = 0.0;
    // Lines of the lyrics (ClsString::CountFields with "\n").
    uint64_t lines = 0;
};

// The offset line of an edited page: "(12.5)\n".
ClsString LyricOffsetLine(double offset);

// Whether the line is exactly "(" number ")" (digits with an optional point
// and an optional sign, nothing else), and the number. A line such as "(2x)"
// is words of the song and gives no offset.
bool ReadLyricOffsetLine(const char* line, uint64_t length, double& offset);

// Cuts the edited text into its pages at "\n\n" (empty pages kept; an empty
// text has none) and reads each page's offset line.
std::vector<ClsLyricPart> SplitLyricParts(const ClsString& text);

// Gives every part without an offset line the offset at which it begins in a
// state of that duration whose own pages are ownPages: the own page's offset
// when there are as many parts as own pages, else a share of the duration in
// proportion to the lines before it (parts spread evenly when no part has a
// line), counted from the first own page.
void PlaceLyricParts(std::vector<ClsLyricPart>& parts, const ClsPageList& ownPages, double duration);
