#pragma once

#include "data/DataObject.h"
#include "data/DataObjectList.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// A timed lyric page. A page of a state shows in every arrangement; a page
// that names an arrangement section replaces its state's pages inside that
// one arrangement section.
class ClsPage : public ClsDataObject<ClsPage>
{
public:
    int64_t id = 0;
    int64_t idState = 0;
    // 0 for a page of the state itself.
    int64_t idArrangementSection = 0;
    // Lines end in "\n"; chords stand in brackets with coded note names.
    ClsString lyrics;
    // Seconds into the state at which the page begins.
    double offset = 0.0;

    static constexpr const char* Table = "Pages";
    static std::span<const ClsColumn<ClsPage>> Columns();

    // Every load goes through here: stored texts may carry "\r" or U+2028 as
    // line breaks, which become "\n".
    [[nodiscard]] static bool ReadRow(ClsRecordset& recordset, ClsPage& page);
    static void NormaliseLineBreaks(ClsString& text);
    // The words of stored lyrics as a song summary keeps them: line breaks
    // normalised as above, chords stripped (StripChords), spaces and tabs
    // trimmed from both ends of every line (Trim(true)). One pass into out,
    // which is cleared first and allocates only to grow: a library's summaries
    // read hundreds of thousands of pages. The text ends at its first NUL.
    static void PlainWords(std::string_view lyrics, std::string& out);
};

// Pages in the order of their offsets.
class ClsPageList : public ClsDataObjectList<ClsPage>
{
};
