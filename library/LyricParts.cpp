/*
 * Reads and writes the "(seconds)" offset lines of edited lyric pages and gives every page an
 * offset. SplitLyricParts cuts the text into pages and reads each page's first line with
 * ReadLyricOffsetLine. PlaceLyricParts then fills in the offsets that the text left out, from the
 * state's own pages or from the duration. LyricOffsetLine writes the line back with one decimal,
 * so 12.34 comes back as "(12.3)".
 */
#include "library/LyricParts.h"

#include <cmath>
#include <cstdlib>
#include <string>

ClsString LyricOffsetLine(double offset)
{
    ClsString line;
    line.Format("(%.1f)\n", offset);
    return line;
}

bool ReadLyricOffsetLine(const char* line, uint64_t length, double& offset)
{
    // Fewer than three bytes cannot hold a digit between the parentheses; "(-1.5)" passes on
    // "-1.5" as the number.
    if (length < 3 || line[0] != '(' || line[length - 1] != ')') return false;
    const std::string number(line + 1, length - 2);
    uint64_t index = (number[0] == '-' || number[0] == '+') ? 1 : 0;
    uint64_t digits = 0;
    bool point = false;
    for (; index < number.size(); ++index)
    {
        const char c = number[index];
        if (c >= '0' && c <= '9')
            ++digits;
        else if (c == '.' && !point)
            point = true;
        else
            return false;
    }
    // A sign or a point alone, as in "(-)" or "(.)", has no digit and gives no offset.
    if (digits == 0) return false;
    const double value = std::strtod(number.c_str(), nullptr);
    // A long enough run of digits reads as infinity, which gives no offset either.
    if (!std::isfinite(value)) return false;
    offset = value;
    return true;
}

std::vector<ClsLyricPart> SplitLyricParts(const ClsString& text)
{
    std::vector<ClsLyricPart> parts;
    if (text.IsEmpty()) return parts;
    ClsList<ClsString> pieces;
    text.Split("\n\n", pieces);
    for (const auto* node = pieces.head; node; node = node->next)
    {
        const ClsString& piece = node->value;
        ClsLyricPart part;
        part.lyrics = piece;
        // Only a first line that ends in "\n" is read, so a page that is nothing but "(3.0)" keeps
        // it as lyrics. "(3.0)\nA\nB" gives offset 3, lyrics "A\nB" and 2 lines.
        const int64_t lineEnd = piece.FindText("\n", false);
        if (lineEnd >= 0 && ReadLyricOffsetLine(piece.CStr(), static_cast<uint64_t>(lineEnd), part.offset))
        {
            part.hasOffset = true;
            part.lyrics = ClsString::FromText(piece.CStr() + lineEnd + 1);
        }
        part.lines = part.lyrics.IsEmpty() ? 0 : part.lyrics.CountFields("\n");
        parts.push_back(part);
    }
    return parts;
}

void PlaceLyricParts(std::vector<ClsLyricPart>& parts, const ClsPageList& ownPages, double duration)
{
    const bool matchesOwn = parts.size() == ownPages.count;
    const double start = ownPages.head ? ownPages.head->value->offset : 0.0;
    uint64_t total = 0;
    for (const ClsLyricPart& part : parts) total += part.lines;
    const auto* own = ownPages.head;
    uint64_t before = 0;
    for (uint64_t index = 0; index < parts.size(); ++index)
    {
        ClsLyricPart& part = parts[index];
        if (!part.hasOffset)
        {
            if (matchesOwn)
                part.offset = own->value->offset;
            else if (total != 0)
                part.offset = start + static_cast<double>(before) * duration / static_cast<double>(total);
            else
                part.offset = start + static_cast<double>(index) * duration / static_cast<double>(parts.size());
        }
        // Parts with their own offset line still count their lines, and own moves on for every
        // part, so part i pairs with own page i. With start 0, a duration of 60 and parts of 2, 4
        // and 6 lines, the offsets are 0, 10 and 30.
        before += part.lines;
        if (own) own = own->next;
    }
}
