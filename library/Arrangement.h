#pragma once

#include "data/DataObject.h"
#include "data/DataObjectSet.h"
#include "data/HttpParameter.h"
#include "data/QueryFilter.h"
#include "data/Recordset.h"
#include "foundation/List.h"
#include "foundation/Pointer.h"
#include "library/ArrangementSection.h"
#include "library/RecordCache.h"
#include "library/Section.h"
#include "library/Song.h"

#include <cstdint>
#include <span>
#include <vector>

// What the operator plays: one song as an ordered list of its sections
// (arrangement sections, with their overriding pages) with the key, capo,
// tempo and background chosen for it. Default arrangements come with the
// songs and have no owner (idUser NULL); a user's own arrangements are
// copies (InsertCopyOf) that the user edits.
//
// Invariants:
// - Every arrangement section whose `arrangement` names this record is held
//   by it; when the record lets go of its sections (FromJson, Assign,
//   Remove, its destruction) it clears those back-pointers.
// - The set's loader links `song`, every entry's `section` and
//   `unusedSections`; records read from JSON carry ids only, and the play
//   order and lyric queries treat their entries as unlinked.
class ClsArrangement : public ClsDataObject<ClsArrangement>
{
public:
    int64_t id = 0;
    int64_t idSong = 0;
    int64_t idUser = 0; // the owner; 0 for a default arrangement
    // Whether the row's idUser is not NULL (set by loads, and by
    // InsertCopyOf): decides how idUser 0 is written and keeps the record out
    // of the cache. FromJson clears it.
    bool userOwned = false;
    ClsString name;
    // A picture or video; empty for the player's default.
    ClsString background;
    // The background gradient's colours, as the setting of the same name.
    int32_t colourFrom = 0;
    int32_t colourTo = 0;
    int32_t capoPosition = 0;
    int32_t pitchChange = 0; // semitones
    int32_t tempoChange = 0; // percent
    // The song with its structure; not stored, not compared.
    ClsPointer<ClsSong> song;
    // The entries in play order.
    ClsArrangementSectionList sections;
    // The song's sections that no entry plays, in song order.
    ClsSectionList unusedSections;
    // GetPageTexts' answer, kept until FromJson; not copied by Assign.
    ClsList<ClsString> pageTexts;

    ClsArrangement() = default;
    ~ClsArrangement() override;
    ClsArrangement(const ClsArrangement&) = delete;
    ClsArrangement& operator=(const ClsArrangement& other)
    {
        Assign(other);
        return *this;
    }

    static constexpr const char* Table = "Arrangements";
    static std::span<const ClsColumn<ClsArrangement>> Columns();
    [[nodiscard]] static bool UpgradeTable(int32_t from, int32_t to);
    // Default arrangements by id, as loaded or written last.
    static ClsRecordCache<ClsArrangement>& Cache();
    // The filter of request parameters id, name, isDefault, idUser and
    // idSong, up to the first other name; values are quoted or checked, never
    // pasted. False for an idSong that is not a list of ids.
    [[nodiscard]] static bool BuildQueryFilter(const ClsList<ClsHttpParameter>& parameters, ClsString& where);

    // Brings the stored song up to date with `song` when both exist, then
    // writes the row and the entries with their pages.
    [[nodiscard]] bool Insert() override;
    // The row, then the entries merged with the stored ones.
    [[nodiscard]] bool Update() override;
    // The row with its entries, their pages and the playlist items that
    // play it.
    [[nodiscard]] bool Remove() override;
    // Columns, entries and unused sections; a `song` member is read into a
    // new song. False when any of them holds a value of the wrong type.
    [[nodiscard]] bool FromJson(const ClsJson& json) override;
    static void AddJsonMembers(ClsJsonRecordMembers& members);
    [[nodiscard]] bool ToJson(ClsJson& json) const override;
    // this is the stored record with its entries and their pages.
    [[nodiscard]] bool UpdateFrom(ClsArrangement& newer) override;
    // A column or the entries differ; song, userOwned and unusedSections are
    // not compared.
    bool Differs(const ClsArrangement& other) const;

    // Takes other's row, userOwned and song, and shares its entries and
    // unused sections; the page texts and the error stay.
    void Assign(const ClsArrangement& other);
    // Makes this record, with the row fields its caller set, a new stored
    // user-owned arrangement of source's song with copies of source's
    // entries and pages; source is left as it was.
    [[nodiscard]] bool InsertCopyOf(const ClsArrangement& source);

    // Whether the song can be walked through the order from its first state
    // to a state that ends it.
    bool IsPlayableSectionOrder(const ClsList<ClsPointer<ClsArrangementSection>>& order) const;
    // Whether the order stays playable after the change; the arrangement is
    // not changed. An index past the end appends (insert) or is refused.
    bool CanInsertSection(const ClsPointer<ClsArrangementSection>& section, uint64_t index) const;
    bool CanMoveSection(uint64_t from, uint64_t to) const;
    bool CanRemoveSection(uint64_t index) const;
    // The page texts of every state of every entry, overriding pages in
    // place of their state's; gathered once and kept.
    const ClsList<ClsString>& GetPageTexts();
    // The plain lyrics, each entry under its song section's name in
    // parentheses, entries separated by an empty line.
    ClsString& GetLyricsText(ClsString& out, bool withChords) const;

private:
    friend class ClsArrangementSet;

    // Links the entries to the song's sections by idSection and lists the
    // sections that none plays; without a song nothing changes.
    void LinkSections();
    // Points the entries back at this record.
    void AdoptSections();
    // Clears the back-pointers of the entries that point at this record.
    void ReleaseSections();
    // Writes the row, then the entries as entries of this id in place of
    // any stored under it.
    [[nodiscard]] bool InsertRowAndSections();
    // Deletes the stored entries of this id with their overriding pages.
    [[nodiscard]] bool DeleteSectionRows() const;
    // The stored entries with their overriding pages.
    [[nodiscard]] bool LoadStoredSections(ClsArrangementSectionList& stored) const;
    // Caches a copy of stored with copies of its entries and pages, linked
    // to song: the cache never shares what a caller goes on editing.
    static void CacheStored(const ClsArrangement& stored, const ClsPointer<ClsSong>& song);
};

// Which arrangements a load takes, shared by the loaders of full and light
// arrangement records.
class ClsArrangementChoice
{
public:
    bool defaults = false; // default arrangements (no owner)
    bool user = false;     // the current user's
    bool needed = false;   // only those the current user owns or has in a playlist
    bool useCache = false; // take default arrangements from the cache

    // The condition of the choice, with where (when not empty) added to it;
    // false when neither defaults nor user is chosen.
    [[nodiscard]] bool Condition(const ClsString& where, ClsString& condition) const;
    // The request's choice: without a `user` or `default` parameter both are
    // on, else each only when "true"; `needed` "true" and `useCache` "true" or
    // "false" set their options.
    void ReadOptions(const ClsList<ClsHttpParameter>& parameters);

    // Enters into set the cached records (of the set's record class) among
    // the arrangements of the condition whose song is in songs, and narrows
    // the condition to the others: "id IN (...)", "id IN ()" when none.
    // False, nothing entered and the condition untouched, when the
    // arrangements cannot be read.
    template <typename Set, typename Songs>
    [[nodiscard]] static bool TakeCached(Set& set, const Songs& songs, ClsString& condition);
    // Loads into songs the songs of the condition's arrangements, then, with
    // useCache, takes the cached records among them into found (TakeCached).
    // False when either cannot be read: an arrangement whose song was not
    // read would be left out unseen.
    template <typename Set, typename Songs>
    [[nodiscard]] bool LoadSongsAndCached(Songs& songs, Set& found, ClsString& condition) const
    {
        ClsString songWhere;
        songWhere.Format("id IN (SELECT idSong FROM Arrangements WHERE %s)", condition.CStr());
        return songs.LoadWhere(songWhere) && (!useCache || TakeCached(found, songs, condition));
    }
};

template <typename Set, typename Songs>
bool ClsArrangementChoice::TakeCached(Set& set, const Songs& songs, ClsString& condition)
{
    using Record = typename Set::RecordType;
    ClsString sql;
    sql.Format("SELECT id, idSong FROM Arrangements WHERE %s", condition.CStr());
    std::vector<ClsPointer<Record>> taken;
    ClsString unread;
    ClsRecordset rows;
    if (!rows.Prepare(sql)) return false;
    while (rows.Next(true))
    {
        int64_t id = 0;
        int64_t idSong = 0;
        if (!rows.GetInt64(0, id) || !rows.GetInt64(1, idSong)) return false;
        if (!songs.Contains(idSong)) continue;
        ClsPointer<Record> cached;
        if (Record::Cache().Find(id, cached))
            taken.push_back(cached);
        else
            ClsQueryFilter::AppendId(unread, id);
    }
    if (rows.Failed()) return false;
    for (const ClsPointer<Record>& record : taken)
        set.Add(record);
    condition.Format("id IN (%s)", unread.CStr());
    return true;
}

// Full arrangements with their songs, entries, pages and unused sections,
// loaded with a fixed number of statements whatever their number.
class ClsArrangementSet : public ClsDataObjectSet<ClsArrangement>, public ClsArrangementChoice
{
public:
    explicit ClsArrangementSet(bool useCache = false) { this->useCache = useCache; }

    // The arrangements of the choice and the condition (on the columns of
    // Arrangements) whose song is stored; false, loading nothing, when the
    // choice takes neither defaults nor the user's.
    [[nodiscard]] bool LoadWhere(const ClsString& where) override;
    // Reads the choice from the parameters; where is left as it is.
    [[nodiscard]] bool QueryHook(const ClsList<ClsHttpParameter>& parameters, ClsString& where) override;

private:
    // The entries of the arrangements read (those of condition), each with
    // its overriding pages, linked to their arrangements and songs' sections.
    [[nodiscard]] static bool LoadEntriesOf(const std::vector<ClsArrangement*>& read,
                                            const ClsMap<int64_t, ClsArrangement*>& readIds,
                                            const ClsString& condition);
};
