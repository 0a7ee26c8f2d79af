#include "library/Page.h"

#include <algorithm>
#include <cstring>

std::span<const ClsColumn<ClsPage>> ClsPage::Columns()
{
    static const ClsColumn<ClsPage> columns[] = {
        {"idState", &ClsPage::idState, ColumnNullInJson},
        {"idArrangementSection", &ClsPage::idArrangementSection, ColumnReference},
        {"lyrics", &ClsPage::lyrics},
        {"offset", &ClsPage::offset},
    };
    return columns;
}

bool ClsPage::ReadRow(ClsRecordset& recordset, ClsPage& page)
{
    const bool ok = ClsDataObject<ClsPage>::ReadRow(recordset, page);
    NormaliseLineBreaks(page.lyrics);
    return ok;
}

void ClsPage::NormaliseLineBreaks(ClsString& text)
{
    text.ReplaceAll("\r", "\n");
    text.ReplaceAll("\xE2\x80\xA8", "\n"); // U+2028 LINE SEPARATOR
}

namespace
{
// Spaces and tabs off both ends of every line of [first, end), in place;
// returns the new end.
char* TrimLines(char* first, char* end)
{
    char* to = first;
    for (char* line = first; line <= end;)
    {
        char* lineEnd = static_cast<char*>(std::memchr(line, '\n', static_cast<size_t>(end - line)));
        if (!lineEnd) lineEnd = end;
        char* from = line;
        while (from < lineEnd && (*from == ' ' || *from == '\t'))
            ++from;
        char* last = lineEnd;
        while (last > from && (last[-1] == ' ' || last[-1] == '\t'))
            --last;
        if (to != from) std::memmove(to, from, static_cast<size_t>(last - from));
        to += last - from;
        if (lineEnd == end) break;
        *to++ = '\n';
        line = lineEnd + 1;
    }
    return to;
}
} // namespace

// First the chords go and the line breaks become "\n" (a chord runs from
// "[" to the first "]" after it; a "[" never closed is a lyric byte like any
// other), then every line is trimmed. Texts without a line break to
// normalise copy their runs between chords whole.
void ClsPage::PlainWords(std::string_view lyrics, std::string& out)
{
    const size_t end = std::min(lyrics.size(), lyrics.find('\0'));
    // The words are never longer than the lyrics.
    out.resize(end);
    if (end == 0) return;
    const char* text = lyrics.data();
    char* const first = out.data();
    char* to = first;
    const bool plainBreaks = !std::memchr(text, '\r', end) && !std::memchr(text, '\xE2', end);
    size_t i = 0;
    while (i < end)
    {
        const char* open = static_cast<const char*>(std::memchr(text + i, '[', end - i));
        const char* close =
            open ? static_cast<const char*>(std::memchr(open, ']', end - static_cast<size_t>(open - text)))
                 : nullptr;
        const size_t runEnd = close ? static_cast<size_t>(open - text) : end;
        if (plainBreaks)
        {
            std::memcpy(to, text + i, runEnd - i);
            to += runEnd - i;
        }
        else
            for (size_t j = i; j < runEnd; ++j)
            {
                if (text[j] == '\xE2' && runEnd - j >= 3 && text[j + 1] == '\x80' && text[j + 2] == '\xA8')
                {
                    *to++ = '\n';
                    j += 2;
                }
                else
                    *to++ = text[j] == '\r' ? '\n' : text[j];
            }
        i = close ? static_cast<size_t>(close - text) + 1 : end;
    }
    out.resize(static_cast<size_t>(TrimLines(first, to) - first));
}
