#pragma once

#include "data/DataObject.h"
#include "data/DataObjectSet.h"
#include "data/HttpParameter.h"
#include "data/QueryFilter.h"
#include "foundation/List.h"
#include "library/RecordCache.h"

#include <cstdint>
#include <span>

// A song summary: the row of Songs with the texts that lists and searches
// need (the song's distinct chord-free lyric pages, its themes, description,
// CCLI number and genre), without its audio structure. It writes the same
// row as the full song; its facts and pages are only read.
class ClsSongSimple : public ClsDataObject<ClsSongSimple>
{
public:
    // What MatchesSearch compares the search text with.
    enum ClsSearchKind : int32_t
    {
        SearchTitle = 0,
        SearchLyrics = 1,
        SearchKey = 2,
        SearchThemes = 3,
        SearchGenre = 4,
    };

    int32_t lvxID = 0;
    int64_t id = 0;
    ClsString productID;
    ClsString directory;
    ClsString title;
    ClsString subtitle;
    ClsString composer;
    int32_t version = 0;
    // Local only, as the full song's: never in JSON, and kept as stored by
    // UpdateFrom.
    bool downloaded = false;
    ClsString key;
    // Distinct chord-free page texts in the order the loader met them, not
    // the play order.
    ClsList<ClsString> lyrics;
    ClsList<ClsString> themes;
    ClsString description;
    ClsString ccli;
    ClsString genre;

    static constexpr const char* Table = "Songs";
    static std::span<const ClsColumn<ClsSongSimple>> Columns();
    // id, lvxID, productID, directory and title, each equal to the value, up
    // to the first other name; option parameters follow them.
    static std::span<const ClsQueryKey> QueryKeys();
    static constexpr bool QueryEndsAtUnknown = true;
    // Summaries by id, shared with the loaders that put them there; apart
    // from the full songs' cache.
    static ClsRecordCache<ClsSongSimple>& Cache();

    // The row only (no facts, no pages); a copy goes into the cache.
    [[nodiscard]] bool Insert() override;
    // The row only; its cache entry goes with it.
    [[nodiscard]] bool Remove() override;
    // Columns; lyrics and themes are appended to the lists.
    [[nodiscard]] bool FromJson(const ClsJson& json) override;
    static void AddJsonMembers(ClsJsonRecordMembers& members);
    [[nodiscard]] bool ToJson(ClsJson& json) const override;
    // Writes newer's row when anything differs; a copy of newer replaces the
    // cache entry.
    [[nodiscard]] bool UpdateFrom(ClsSongSimple& newer) override;
    bool Differs(const ClsSongSimple& other) const;

    // Whether the song answers a search for text of one kind. An empty text,
    // and a kind it does not know, match every song. Title, lyrics, themes
    // and genre contain the whole text ignoring case (UTF-8 case mapping);
    // the key equals it byte for byte.
    bool MatchesSearch(const ClsString& text, int32_t kind) const;
};

// Song summaries loaded in bulk: the rows, then the facts of all of them with
// one query and their lyric pages with another.
class ClsSongSimpleSet : public ClsDataObjectSet<ClsSongSimple>
{
public:
    explicit ClsSongSimpleSet(bool useCache = false) : useCache(useCache) {}

    // Summaries of the condition (on the columns of Songs alone); with
    // needed, only the songs the current user needs; with useCache, cached
    // summaries are taken as they are. False only when the song query fails.
    [[nodiscard]] bool LoadWhere(const ClsString& where) override;
    // The options of ReadSongOptions.
    [[nodiscard]] bool QueryHook(const ClsList<ClsHttpParameter>& parameters, ClsString& where) override;

    // The songs of the current user's arrangements, downloaded songs with any
    // arrangement, and the songs used in the current user's playlists.
    bool needed = false;
    bool useCache;

private:
    [[nodiscard]] bool AddFacts(const ClsString& songFilter);
    [[nodiscard]] bool AddLyrics(const ClsString& songFilter);
};
