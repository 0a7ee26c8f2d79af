#pragma once

#include "data/DataObject.h"
#include "data/DataObjectList.h"
#include "foundation/Pointer.h"
#include "library/Page.h"

#include <cstdint>
#include <span>

class ClsArrangement;
class ClsSection;
class ClsState;

// One entry of an arrangement's play order: the song section played at this
// place, the name it shows under, whether the vocals play, and optionally
// lyric pages of its own (overriding pages), each naming the state whose
// pages it replaces inside this entry only. A song section may occur in
// several entries of one arrangement.
class ClsArrangementSection : public ClsDataObject<ClsArrangementSection>
{
public:
    // Position within the arrangement, which orders its list by it.
    int32_t sequence = 0;
    int64_t id = 0;
    int64_t idArrangement = 0;
    int64_t idSection = 0;
    ClsString name;
    bool playVocals = true;
    // The song section, linked by the arrangement's loader; empty for an
    // entry read from JSON.
    ClsPointer<ClsSection> section;
    // The arrangement that loaded or copied this entry; cleared when that
    // arrangement lets go of it, so it is never left pointing at a freed one.
    ClsArrangement* arrangement = nullptr;
    // The pages whose idArrangementSection is this id, in offset order.
    ClsPageList overriddenPages;

    static constexpr const char* Table = "ArrangementSections";
    static std::span<const ClsColumn<ClsArrangementSection>> Columns();

    // The row, then the overriding pages as pages of this entry, in one
    // nested transaction.
    [[nodiscard]] bool Insert() override;
    // The overriding pages, then the row.
    [[nodiscard]] bool Remove() override;
    // Columns and the overriding pages; links nothing.
    [[nodiscard]] bool FromJson(const ClsJson& json) override;
    static void AddJsonMembers(ClsJsonRecordMembers& members);
    [[nodiscard]] bool ToJson(ClsJson& json) const override;
    // Writes newer's row and merges its overriding pages when they differ;
    // newer's pages become pages of this entry.
    [[nodiscard]] bool UpdateFrom(ClsArrangementSection& newer) override;
    // A column or the overriding pages differ; the links are not compared.
    bool Differs(const ClsArrangementSection& other) const;

    // A new entry with this one's row, its section link and copies of its
    // pages; nothing is shared with this one.
    ClsPointer<ClsArrangementSection> Copy() const;

    // The text shown at seconds into the state: its page that began last,
    // replaced by this entry's overriding page for the state that began
    // last, when one has. firstCounts makes the first page of either list
    // count as begun.
    ClsString GetLyricsAtTime(const ClsPointer<ClsState>& state, double seconds, bool firstCounts) const;
    // The state's page at index, or this entry's overriding page for the
    // state at the same index when there is one.
    ClsString GetLyricsAtPage(const ClsPointer<ClsState>& state, int32_t index) const;
    // The first text of the state that the song's paths lead into this
    // entry's section through; "" when the entry is not linked to its
    // arrangement's song and its section.
    ClsString GetFirstLyrics() const;
    // The same for the page at index.
    ClsString GetPageLyrics(int32_t index) const;

private:
    // The state in which the first path into the section ends, or empty.
    ClsPointer<ClsState> EntryState() const;
};

// An arrangement's entries in play order.
class ClsArrangementSectionList : public ClsDataObjectList<ClsArrangementSection>
{
};
