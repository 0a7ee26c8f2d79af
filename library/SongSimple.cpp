#include "library/SongSimple.h"

#include "accounts/Session.h"
#include "data/DataObjectQuery.h"
#include "foundation/Log.h"
#include "foundation/Map.h"
#include "library/Page.h"
#include "library/Song.h"
#include "library/SongFact.h"

#include <algorithm>
#include <limits>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace
{
// The JSON members that are not columns.
struct ClsSummaryKeys
{
    ClsString lyrics = ClsString::FromText("lyrics");
    ClsString themes = ClsString::FromText("themes");
    ClsString description = ClsString::FromText("description");
    ClsString ccli = ClsString::FromText("ccli");
    ClsString genre = ClsString::FromText("genre");
};

const ClsSummaryKeys& SummaryKeys()
{
    static const ClsSummaryKeys keys;
    return keys;
}

bool ListsEqual(const ClsList<ClsString>& a, const ClsList<ClsString>& b)
{
    if (a.count != b.count) return false;
    for (const auto *x = a.head, *y = b.head; x; x = x->next, y = y->next)
        if (!x->value.Equals(y->value)) return false;
    return true;
}

// Appends texts to one list after another, each unless its list holds it
// already; a text is copied into a string only when it is added. The texts
// known to be in the current list are kept side by side: a song's rows
// mostly follow one another, its pages mostly differ in length, and walking
// its list node by node for every page cost more than the page itself.
class ClsDistinctTexts
{
public:
    void Add(ClsList<ClsString>& list, std::string_view text)
    {
        if (&list != current)
        {
            current = &list;
            known.clear();
            for (const auto* node = list.head; node; node = node->next)
                known.emplace_back(node->value.CStr(), node->value.Length());
        }
        if (std::find(known.begin(), known.end(), text) != known.end()) return;
        list.Append(text.empty() ? ClsString() : ClsString::FromBytes(text.data(), text.size()));
        known.emplace_back(list.tail->value.CStr(), text.size());
    }

private:
    const ClsList<ClsString>* current = nullptr;
    std::vector<std::string_view> known;
};

// The set's record of an id; the last one is remembered, as a song's rows
// mostly follow one another.
class ClsSongLookup
{
public:
    explicit ClsSongLookup(const ClsSongSimpleSet& set) : set(set) {}
    ClsSongSimple* Find(int64_t id)
    {
        if (!looked || id != lastId)
        {
            last = set.Record(id);
            lastId = id;
            looked = true;
        }
        return last;
    }

private:
    const ClsSongSimpleSet& set;
    ClsSongSimple* last = nullptr;
    int64_t lastId = 0;
    bool looked = false;
};

// The order of a song's pages: by state, then by offset.
struct ClsPageKey
{
    int64_t idState = std::numeric_limits<int64_t>::min();
    double offset = -std::numeric_limits<double>::infinity();

    bool Before(const ClsPageKey& other) const
    {
        return idState < other.idState || (idState == other.idState && offset < other.offset);
    }
};

// Puts the words of page rows into their songs' lists as the rows come, so
// that no row is kept: rows read in table order mostly follow each song's
// order already. A song with a row that comes before one of its rows already
// taken is only noted; its own rows are read again, in order, afterwards,
// and rows read so are taken as they come.
class ClsPageStream
{
public:
    explicit ClsPageStream(const ClsSongSimpleSet& set) : songs(set) { progress.Reserve(set.Count()); }

    // Rows of idState, idSong, offset and lyrics; false when one cannot be read.
    [[nodiscard]] bool Take(ClsRecordset& recordset)
    {
        while (recordset.Next(true))
        {
            ClsPageKey key;
            int64_t idSong = 0;
            std::string_view lyrics;
            if (!recordset.GetInt64(0, key.idState) || !recordset.GetInt64(1, idSong) ||
                !recordset.GetDouble(2, key.offset) || !recordset.GetTextView(3, lyrics))
                return false;
            ClsSongSimple* song = songs.Find(idSong);
            if (!song)
                orphans.push_back(key.idState);
            else if (!lyrics.empty() && lyrics[0] != '\0')
                Add(*song, key, lyrics);
        }
        return !recordset.Failed();
    }
    // The songs to read again, each once, in the order they were noted.
    const std::vector<ClsSongSimple*>& Unordered() const { return unordered; }
    // Empties the song's list for its rows to be read again, in order: from
    // now on every row is taken as it comes.
    void Restart(ClsSongSimple& song)
    {
        song.lyrics.Clear();
        distinct = ClsDistinctTexts();
        inOrder = true;
    }
    // Each missing song's state once, in order.
    void LogOrphans()
    {
        std::sort(orphans.begin(), orphans.end());
        orphans.erase(std::unique(orphans.begin(), orphans.end()), orphans.end());
        for (const int64_t idState : orphans)
            ClsLog::Printf("Error: Orphaned state %lld\n", static_cast<long long>(idState));
    }

private:
    struct ClsProgress
    {
        ClsPageKey last;
        bool unordered = false;
    };

    void Add(ClsSongSimple& song, const ClsPageKey& key, std::string_view lyrics)
    {
        if (!inOrder && !Follows(song, key)) return;
        ClsPage::PlainWords(lyrics, words);
        distinct.Add(song.lyrics, words);
    }

    // Whether the song's row of key is taken now.
    bool Follows(ClsSongSimple& song, const ClsPageKey& key)
    {
        if (&song != current)
        {
            current = &song;
            at = progress.Slot(song.id);
        }
        if (at->unordered) return false;
        if (key.Before(at->last))
        {
            at->unordered = true;
            unordered.push_back(&song);
            return false;
        }
        at->last = key;
        return true;
    }

    ClsSongLookup songs;
    ClsDistinctTexts distinct;
    ClsMap<int64_t, ClsProgress> progress;
    const ClsSongSimple* current = nullptr;
    ClsProgress* at = nullptr;
    std::vector<ClsSongSimple*> unordered;
    std::vector<int64_t> orphans;
    std::string words;
    bool inOrder = false;
};

// Rows read in table order are mostly in order already: a look costs far
// less than a sort. Equal rows keep the table's order either way.
template <class Row, class Less> void SortKeepingTies(std::vector<Row>& rows, Less less)
{
    if (!std::is_sorted(rows.begin(), rows.end(), less)) std::stable_sort(rows.begin(), rows.end(), less);
}

// sql, followed by songColumn and songFilter when there is a filter.
bool PrepareForSongs(ClsRecordset& recordset, const char* sql, const char* songColumn,
                     const ClsString& songFilter)
{
    ClsString text = ClsString::FromText(sql);
    if (!songFilter.IsEmpty())
    {
        text.AppendText(songColumn);
        text.Append(songFilter);
    }
    return recordset.Prepare(text);
}

// The facts a summary keeps, by their exact names.
enum class ClsFactKind
{
    Other,
    Theme,
    Description,
    Ccli,
    Genre,
};

// A name is compared as a C string: up to its first NUL.
ClsFactKind FactKind(std::string_view name)
{
    name = name.substr(0, name.find('\0'));
    if (name == "Theme") return ClsFactKind::Theme;
    if (name == "Description") return ClsFactKind::Description;
    if (name == "CCLI") return ClsFactKind::Ccli;
    if (name == "Genre") return ClsFactKind::Genre;
    return ClsFactKind::Other;
}

bool AnyContains(const ClsList<ClsString>& list, const ClsString& text)
{
    for (const auto* node = list.head; node; node = node->next)
        if (node->value.Find(text, true) >= 0) return true;
    return false;
}

// False when json is neither null nor an array of texts.
bool AppendArray(const ClsJson& json, ClsList<ClsString>& list)
{
    if (json.IsNull()) return true;
    if (json.GetType() != ClsJson::typeArray) return false;
    for (uint64_t i = 0; i < json.Count(); i++)
    {
        const ClsJson& element = json.ElementOrNull(i);
        if (!JsonHoldsPlain(element)) return false;
        ClsString text;
        JsonGetString(text, element);
        list.Append(std::move(text));
    }
    return true;
}

// Sets the member key of json to an array of the texts.
bool SetArrayMember(ClsJson& json, const ClsString& key, const ClsList<ClsString>& list)
{
    ClsJson array;
    if (!array.SetArraySize(list.count)) return false;
    uint64_t index = 0;
    for (const auto* node = list.head; node; node = node->next)
        array.Element(index++) = ClsJson::FromStringRef(node->value);
    json.SetMember(key, array);
    return true;
}

// A text member; false when an array or an object stands in its place.
bool ReadText(const ClsJson& json, const ClsString& key, ClsString& text)
{
    const ClsJson& member = json.MemberOrNull(key);
    if (!JsonHoldsPlain(member)) return false;
    JsonGetString(text, member);
    return true;
}

// Every "Theme" fact is a comma-separated list; empty pieces are kept, as
// the server sent them.
void AddThemes(const ClsString& value, ClsList<ClsString>& themes)
{
    ClsList<ClsString> pieces;
    value.Split(",", pieces);
    for (auto* node = pieces.head; node; node = node->next)
    {
        node->value.Trim(false);
        themes.Append(std::move(node->value));
    }
}
} // namespace

std::span<const ClsColumn<ClsSongSimple>> ClsSongSimple::Columns()
{
    static const ClsColumn<ClsSongSimple> columns[] = {
        {"lvxID", &ClsSongSimple::lvxID},
        {"productID", &ClsSongSimple::productID},
        {"directory", &ClsSongSimple::directory},
        {"title", &ClsSongSimple::title},
        {"subtitle", &ClsSongSimple::subtitle},
        {"composer", &ClsSongSimple::composer},
        {"version", &ClsSongSimple::version},
        {"downloaded", &ClsSongSimple::downloaded, ColumnNotInJson},
        {"key", &ClsSongSimple::key},
    };
    return columns;
}

std::span<const ClsQueryKey> ClsSongSimple::QueryKeys()
{
    static const ClsQueryKey keys[] = {
        {"id", "id = %s", QueryLiteral},
        {"lvxID", "lvxID = %s", QueryLiteral},
        {"productID", "productID = %s", QueryLiteral},
        {"directory", "directory = %s", QueryLiteral},
        {"title", "title = %s", QueryLiteral},
    };
    return keys;
}

ClsRecordCache<ClsSongSimple>& ClsSongSimple::Cache()
{
    static ClsRecordCache<ClsSongSimple> cache;
    return cache;
}

bool ClsSongSimple::Insert()
{
    if (!InsertRow()) return false;
    Cache().Put(id, ClsPointer<ClsSongSimple>::FromObject(new ClsSongSimple(*this)));
    return true;
}

bool ClsSongSimple::Remove()
{
    if (!ClsDataObject<ClsSongSimple>::Remove()) return false;
    Cache().Remove(id);
    return true;
}

void ClsSongSimple::AddJsonMembers(ClsJsonRecordMembers& members)
{
    const ClsSummaryKeys& keys = SummaryKeys();
    for (const ClsString* key : {&keys.lyrics, &keys.themes, &keys.description, &keys.ccli, &keys.genre})
        members.names.Insert(*key, nullptr);
}

bool ClsSongSimple::FromJson(const ClsJson& json)
{
    return ClsDataObject<ClsSongSimple>::FromJson(json) &&
           AppendArray(json.MemberOrNull(SummaryKeys().lyrics), lyrics) &&
           AppendArray(json.MemberOrNull(SummaryKeys().themes), themes) &&
           ReadText(json, SummaryKeys().description, description) && ReadText(json, SummaryKeys().ccli, ccli) &&
           ReadText(json, SummaryKeys().genre, genre);
}

bool ClsSongSimple::ToJson(ClsJson& json) const
{
    if (!ClsDataObject<ClsSongSimple>::ToJson(json) || !SetArrayMember(json, SummaryKeys().lyrics, lyrics) ||
        !SetArrayMember(json, SummaryKeys().themes, themes))
        return false;
    json.SetMember(SummaryKeys().description, ClsJson::FromStringRef(description));
    json.SetMember(SummaryKeys().ccli, ClsJson::FromStringRef(ccli));
    json.SetMember(SummaryKeys().genre, ClsJson::FromStringRef(genre));
    return true;
}

bool ClsSongSimple::Differs(const ClsSongSimple& other) const
{
    return !SameRow(other) || !ListsEqual(lyrics, other.lyrics) || !ListsEqual(themes, other.themes) ||
           !description.Equals(other.description) || !ccli.Equals(other.ccli) || !genre.Equals(other.genre);
}

bool ClsSongSimple::UpdateFrom(ClsSongSimple& newer)
{
    // The server never knows what is on this computer's disk.
    newer.downloaded = downloaded;
    if (!Differs(newer)) return true;
    if (!InTransaction([&] { return newer.Update(); })) return false;
    Cache().Put(id, ClsPointer<ClsSongSimple>::FromObject(new ClsSongSimple(newer)));
    return true;
}

bool ClsSongSimple::MatchesSearch(const ClsString& text, int32_t kind) const
{
    if (text.IsEmpty()) return true;
    switch (kind)
    {
    case SearchTitle:
        return title.Find(text, true) >= 0;
    case SearchLyrics:
        return AnyContains(lyrics, text);
    case SearchKey:
        return key.Equals(text);
    case SearchThemes:
        return AnyContains(themes, text);
    case SearchGenre:
        return genre.Find(text, true) >= 0;
    }
    return true;
}

bool ClsSongSimpleSet::QueryHook(const ClsList<ClsHttpParameter>& parameters, ClsString&)
{
    ReadSongOptions(parameters, needed, useCache);
    return true;
}

bool ClsSongSimpleSet::LoadWhere(const ClsString& where)
{
    ClsString songs = where;
    if (needed)
    {
        // The caller's condition is parenthesised so that an OR in it cannot
        // reach past the user's songs. The downloaded in it is the song's:
        // Arrangements has no such column.
        const long long user = static_cast<long long>(GetCurrentSession().idUser);
        ClsString neededSongs;
        neededSongs.Format(
            "id IN (SELECT idSong FROM Arrangements WHERE idUser = %lld OR downloaded = 1 OR id IN "
            "(SELECT idArrangement FROM PlaylistItems WHERE idPlaylist IN (SELECT id FROM "
            "Playlists WHERE idUser = %lld)))",
            user, user);
        if (songs.IsEmpty())
            songs = neededSongs;
        else
            songs.Format("(%s) AND %s", where.CStr(), neededSongs.CStr());
    }
    std::vector<ClsPointer<ClsSongSimple>> cached;
    if (useCache && !ClsSongSimple::Cache().TakeCached(ClsSongSimple::Table, songs,
                                                       [&](const ClsPointer<ClsSongSimple>& song)
                                                       { cached.push_back(song); }))
        return false;

    // What this load reads reaches the set and the cache only once all of
    // it has been read.
    ClsSongSimpleSet read;
    if (!ClsDataObjectQuery<ClsSongSimple>::LoadRows(
            songs, ClsString(), [&](const ClsPointer<ClsSongSimple>& song) { read.Add(song); }))
        return false;
    if (read.Count() > 0)
    {
        ClsString songFilter;
        if (!songs.IsEmpty()) songFilter.Format("IN (SELECT id FROM Songs WHERE %s)", songs.CStr());
        if (!read.AddFacts(songFilter) || !read.AddLyrics(songFilter)) return false;
    }
    for (const ClsPointer<ClsSongSimple>& song : cached)
        Add(song);
    for (const auto* node = std::as_const(read).First(); node; node = std::as_const(read).Next(node))
    {
        Add(node->value);
        ClsSongSimple::Cache().Put(node->key, node->value);
    }
    return true;
}

// songFilter: "IN (...)" after a song id column, or empty for all songs. The
// facts are read in table order and put in song, sequence order here, as the
// pages are below; a value is read only for the names a summary keeps.
bool ClsSongSimpleSet::AddFacts(const ClsString& songFilter)
{
    ClsRecordset recordset;
    if (!PrepareForSongs(recordset, "SELECT idSong, name, sequence, value, id FROM SongFacts",
                         " WHERE idSong ", songFilter))
        return false;
    // A song of null is a fact of a missing song, kept to be logged in order.
    struct ClsFactText
    {
        ClsSongSimple* song;
        int64_t idSong;
        int32_t sequence;
        ClsFactKind kind;
        int64_t id;
        ClsString value;
    };
    std::vector<ClsFactText> facts;
    ClsSongLookup songs(*this);
    while (recordset.Next(true))
    {
        ClsFactText fact{nullptr, 0, 0, ClsFactKind::Other, 0, ClsString()};
        std::string_view name;
        if (!recordset.GetInt64(0, fact.idSong, true) || !recordset.GetTextView(1, name) ||
            !recordset.GetInt(2, fact.sequence))
            return false;
        fact.song = songs.Find(fact.idSong);
        if (fact.song)
        {
            fact.kind = FactKind(name);
            if (fact.kind == ClsFactKind::Other) continue;
            if (!recordset.GetText(3, fact.value)) return false;
        }
        else if (!recordset.GetInt64(4, fact.id, true))
            return false;
        facts.push_back(std::move(fact));
    }
    if (recordset.Failed()) return false;
    SortKeepingTies(facts, [](const ClsFactText& a, const ClsFactText& b)
                    { return a.idSong < b.idSong || (a.idSong == b.idSong && a.sequence < b.sequence); });
    for (ClsFactText& fact : facts)
    {
        if (!fact.song)
        {
            ClsLog::Printf("Error: Orphaned song fact %lld\n", static_cast<long long>(fact.id));
            continue;
        }
        switch (fact.kind)
        {
        case ClsFactKind::Theme:
            AddThemes(fact.value, fact.song->themes);
            break;
        case ClsFactKind::Description:
            fact.song->description = std::move(fact.value);
            break;
        case ClsFactKind::Ccli:
            fact.song->ccli = std::move(fact.value);
            break;
        case ClsFactKind::Genre:
            fact.song->genre = std::move(fact.value);
            break;
        case ClsFactKind::Other:
            break;
        }
    }
    return true;
}

// Only the texts of the states' own pages are read, not the states with
// their regions: a summary needs nothing else of them, and a library of
// thousands of songs holds hundreds of thousands of regions. They are read in
// table order: sorting them in the query would read the table through its
// index, row by row. Only a song whose rows are out of its order is read
// through the index, in order; equal keys keep the table's order.
bool ClsSongSimpleSet::AddLyrics(const ClsString& songFilter)
{
    static constexpr const char* pages =
        "SELECT Pages.idState, States.idSong, CAST(Pages.offset AS REAL), Pages.lyrics FROM Pages, States "
        "WHERE Pages.idState = States.id AND Pages.idArrangementSection IS NULL";
    ClsRecordset recordset;
    ClsPageStream stream(*this);
    if (!PrepareForSongs(recordset, pages, " AND States.idSong ", songFilter) || !stream.Take(recordset))
        return false;
    for (ClsSongSimple* song : stream.Unordered())
    {
        stream.Restart(*song);
        ClsString sql;
        sql.Format("%s AND States.idSong = %lld ORDER BY 1, 3, Pages.id", pages,
                   static_cast<long long>(song->id));
        if (!recordset.Prepare(sql) || !stream.Take(recordset)) return false;
    }
    stream.LogOrphans();
    return true;
}
