/*
 * Builds the JSON fixtures a test REST server serves for one user's library. Songs are written as
 * JSON text and read back through ClsSong, so each fixture is what the record class itself writes.
 * Arrangements and playlists are filled in as records and written with their own ToJson.
 * FixturesJson sizes the three arrays first, then fills each element in place; any failed parse,
 * read or write empties the whole result. Every id comes from the header's bases.
 */
#include "SyncLibrary.h"

#include "foundation/Json.h"
#include "library/Arrangement.h"
#include "library/Playlist.h"
#include "library/Song.h"

#include <fstream>

namespace
{

ClsString Text(const std::string& text)
{
    return ClsString::FromText(text.c_str());
}

int64_t SectionId(int64_t song)
{
    // A song's single section, state and page all share this id, and its regions point at it
    // through idState. For example, song 1000 gives 10001.
    return song * 10 + 1;
}

std::string RegionsJson(int64_t song, int32_t count)
{
    std::string text;
    // Region r of song 1000 gets id 100000 + r and type r % 3 + 1, cycling through 1, 2, 3. Its
    // offset is r plus one half, so r = 2 gives 2.5. Region ids stay apart from the next song's
    // only while count is under 100. Only the first region has no leading comma.
    for (int32_t r = 0; r < count; ++r)
        text += (r == 0 ? "" : ",") + std::string(R"({"id":)") +
                std::to_string(song * 100 + r) + R"(,"idState":)" +
                std::to_string(SectionId(song)) + R"(,"type":)" + std::to_string(r % 3 + 1) +
                R"(,"filename":"track)" + std::to_string(r) + R"(.ogg","offset":)" + std::to_string(r) +
                ".5}";
    return text;
}

std::string SongJson(int64_t id, bool full, int32_t regions)
{
    const std::string n = std::to_string(id);
    std::string text = R"({"id":)" + n + R"(,"lvxID":)" + n + R"(,"productID":"p)" + n + R"(","directory":"Song)" +
                       n + R"(","title":"Song )" + n + R"(","subtitle":"","composer":"","version":1,"key":"G")";
    // A full song adds one section, one state holding the regions and one page; otherwise the song
    // stays a summary.
    if (full)
    {
        const std::string section = std::to_string(SectionId(id));
        text += R"(,"sections":[{"id":)" + section + R"(,"idSong":)" + n +
                R"(,"name":"Verse","sequence":1}],"states":[{"id":)" + section + R"(,"idSong":)" + n +
                R"(,"name":"Verse","duration":8.0,"regions":[)" + RegionsJson(id, regions) +
                R"(],"pages":[{"id":)" + section + R"(,"idState":)" + section +
                R"(,"lyrics":"Words of song )" + n + R"(","offset":0.0}]}],"transitions":[])";
    }
    return text + "}";
}

// The record's own JSON, read back through the record class.
template <typename Record> bool Rewrite(const std::string& text, ClsJson& out)
{
    ClsJson json;
    ClsJsonReader reader;
    ClsString error;
    Record record;
    // The && chain stops at the first failure, so FromJson runs only on parsed input; the parse
    // error text is dropped.
    return reader.Parse(Text(text), json, error) && record.FromJson(json) && record.ToJson(out);
}

bool ArrangementJson(int64_t id, int64_t idSong, int64_t idUser, bool withSection, ClsJson& out)
{
    ClsArrangement arrangement;
    arrangement.id = id;
    arrangement.idSong = idSong;
    arrangement.idUser = idUser;
    // An idUser of 0 marks the song's default arrangement, which is named "Default" and is not
    // user-owned.
    arrangement.userOwned = idUser != 0;
    arrangement.name = Text(idUser != 0 ? "Mine " + std::to_string(id) : "Default");
    // The section entry points at the song's one section, so it is added only when the song has
    // sections.
    if (withSection)
    {
        ClsPointer<ClsArrangementSection> entry =
            ClsPointer<ClsArrangementSection>::FromObject(new ClsArrangementSection);
        entry->id = id;
        entry->idArrangement = id;
        entry->idSection = SectionId(idSong);
        entry->sequence = 1;
        entry->name = Text("Verse");
        arrangement.sections.Add(entry);
    }
    return arrangement.ToJson(out);
}

} // namespace

std::string ClsSyncLibrary::FixturesJson() const
{
    ClsJson fixtures;
    ClsJson& songList = fixtures.Member(Text("/songs/"));
    ClsJson& arrangementList = fixtures.Member(Text("/arrangements/"));
    ClsJson& playlistList = fixtures.Member(Text("/playlists/"));
    // Default arrangements take elements 0 to songs - 1, and user arrangements follow them.
    if (!songList.SetArraySize(songs) || !arrangementList.SetArraySize(songs + userArrangements) ||
        !playlistList.SetArraySize(playlists))
        return std::string();
    for (int32_t i = 0; i < songs; ++i)
    {
        const bool full = i < fullSongs;
        if (!Rewrite<ClsSong>(SongJson(songBase + i, full, regionsPerState), songList.Element(i)) ||
            !ArrangementJson(defaultBase + i, songBase + i, 0, full, arrangementList.Element(i)))
            return std::string();
    }
    for (int32_t j = 0; j < userArrangements; ++j)
        if (!ArrangementJson(userBase + j, songBase + j % fullSongs, idUser, true,
                             arrangementList.Element(songs + j)))
            return std::string();
    // Item ids keep counting across playlists: with two items each, playlist 1 holds 400002 and
    // 400003.
    int64_t item = itemBase;
    for (int32_t k = 0; k < playlists; ++k)
    {
        ClsPlaylist playlist;
        playlist.id = playlistBase + k;
        playlist.idUser = idUser;
        playlist.name = Text("Service " + std::to_string(k));
        for (int32_t i = 0; i < itemsPerPlaylist; ++i)
        {
            ClsPointer<ClsPlaylistItem> entry = ClsPointer<ClsPlaylistItem>::FromObject(new ClsPlaylistItem);
            entry->id = item++;
            entry->idPlaylist = playlist.id;
            entry->sequence = i;
            // Items cycle through the user arrangements across playlists. With 2 items per
            // playlist and 2 user arrangements, playlist 1, item 0 gets (2 + 0) % 2 = 0, which is
            // 200000.
            entry->idArrangement = userBase + (k * itemsPerPlaylist + i) % userArrangements;
            playlist.items.Add(entry);
        }
        if (!playlist.ToJson(playlistList.Element(k))) return std::string();
    }
    ClsString text;
    ClsJsonWriter().Write(fixtures, text);
    return text.CStr();
}

bool WriteTextFile(const std::string& path, const std::string& text)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << text;
    // Converts to false when the file could not be opened or written.
    return static_cast<bool>(file.flush());
}
