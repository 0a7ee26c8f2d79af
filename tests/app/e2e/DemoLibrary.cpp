// Writes a small library for the local REST server to serve, made of
// generated tones, so that the whole program can be tried and tested without
// the vendor's servers:
//   FOLDER/fixtures.json  the server's fixtures: settings, two accounts (the
//                         first with a playlist of its own), the catalogue
//                         of three songs with their default arrangements
//                         and the songs' file lists;
//   FOLDER/content/       the songs' files, served by the REST server;
//   FOLDER/site/          what the content server serves: a picture and the
//                         songs' previews;
//   FOLDER/pictures/      the backgrounds' catalogue that the picture
//                         chooser reads, with a gradient and the picture,
//                         served by the REST server over TLS.
// Each song plays an intro and its sections, each a tone of its own (listed
// on standard output as "song ID FILE HERTZ SECONDS"), so a recording of the
// sound tells which section played when. A song's extra sections, which its
// default arrangement leaves out, are listed as "extra ID FILE HERTZ SECONDS".
// One song also has an acoustic track, one tone under all its states (listed
// as "acoustic ID HERTZ"), so the tracks' switches can be heard.

#include "tests/playback/AudioEncoder.h"

#include "foundation/Json.h"
#include "library/Arrangement.h"
#include "library/Playlist.h"
#include "library/Song.h"

#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace
{

constexpr long rate = 44100;
constexpr int64_t userId = (int64_t{3} << 32) + 1;
constexpr int64_t fullUserId = (int64_t{3} << 32) + 2;
constexpr int64_t arrangementOffset = 1000;
constexpr const char* pictureName = "Sunrise.png";
// The song with an acoustic track, its tone and its states' level for it:
// the two tracks together stay below full scale.
constexpr int64_t acousticSongId = 1;
constexpr double acousticHertz = 698;
constexpr double acousticLevel = 0.5;
constexpr const char* wrongPassword =
    "Wrong email or password.\nPlease check them and try again: 100% of the letters count, %s and %n too.";

struct DemoState
{
    const char* name;
    const char* file;
    double seconds;
    double hertz;
    bool extra = false;
};

// The first state is the intro, which belongs to no section; every other
// state is a section of its own name, played in the order listed, except
// the extra ones, which only a choice of the operator plays.
struct DemoSong
{
    int64_t id;
    const char* title;
    const char* key;
    const char* theme;
    const char* lyrics;
    std::vector<DemoState> states;
};

// The second song has a soft verse and a soft break down beside its
// regular sections, for the queue's Soft and Talk; the soft verse is long
// enough that Talk, pressed once it is heard, counts down for seconds
// even on a busy machine of two cores. The third song has more
// sections than the others, so that an operator can end it early and take
// that back while it plays; its verse and its chorus are long enough for
// that on a busy machine of two cores.
const DemoSong songs[] = {
    {1,
     "Morning Light",
     "G",
     "Praise",
     "[G]Morning light has [D]broken\n[C]Sing to the [G]day",
     {{"Intro", "intro.ogg", 1.0, 330}, {"Verse", "verse.ogg", 3.0, 440}, {"End", "end.ogg", 1.0, 550}}},
    {2,
     "River of Grace",
     "D",
     "Grace",
     "[D]Grace like a [A]river\n[G]Flowing to [D]me",
     {{"Intro", "intro.ogg", 1.0, 392},
      {"Verse", "verse.ogg", 4.0, 494},
      {"End", "end.ogg", 1.0, 587},
      {"Soft Verse", "softverse.ogg", 6.0, 370, true},
      {"Soft Break Down", "softbreakdown.ogg", 3.0, 294, true}}},
    {3,
     "Evening Hymn",
     "C",
     "Hope",
     "[C]Evening [F]falls\n[G]Rest in [C]peace",
     {{"Intro", "intro.ogg", 1.0, 262},
      {"Verse", "verse.ogg", 6.0, 349},
      {"Chorus", "chorus.ogg", 5.0, 415},
      {"Break Down", "breakdown.ogg", 2.0, 311},
      {"End", "end.ogg", 1.0, 523}}},
};

ClsString Text(const std::string& text)
{
    return ClsString::FromText(text.c_str());
}

std::string Quoted(const std::string& text)
{
    std::string out = "\"";
    for (char c : text)
    {
        if (c == '"' || c == '\\') out += '\\';
        if (c == '\n')
            out += "\\n";
        else
            out += c;
    }
    return out + "\"";
}

// Section K of song S has the id S*100+K; the silent start state is
// S*100+50 and the state listed at index I is S*100+51+I.
int64_t SectionId(const DemoSong& song, size_t state)
{
    return song.id * 100 + static_cast<int64_t>(state) - 1;
}

int64_t StateId(const DemoSong& song, size_t state)
{
    return song.id * 100 + 51 + static_cast<int64_t>(state);
}

// From the silent start state the intro leads into any regular section, and
// each section's state straight into any later regular section and, but for
// the end, into itself, so a section can be repeated and the end chosen from
// anywhere. An extra section is reached from every section and leads into
// every one.
std::string TransitionsJson(const DemoSong& song)
{
    const int64_t start = song.id * 100 + 50;
    int64_t transitionId = song.id * 100 + 70;
    std::string out;
    const auto add = [&](int64_t from, int64_t section, int64_t to, int32_t sequence)
    {
        out += std::string(out.empty() ? "" : ",") + "{\"id\":" + std::to_string(transitionId++) +
               ",\"fromState\":" + std::to_string(from) + ",\"toSection\":" + std::to_string(section) +
               ",\"state\":" + std::to_string(to) + ",\"sequence\":" + std::to_string(sequence) + "}";
    };
    for (size_t to = 1; to < song.states.size(); ++to)
    {
        const bool extra = song.states[to].extra;
        if (!extra)
        {
            add(start, SectionId(song, to), StateId(song, 0), 0);
            add(start, SectionId(song, to), StateId(song, to), 1);
        }
        // The end leads nowhere, so the song ends after it.
        const bool repeats = std::string_view(song.states[to].name) != "End";
        for (size_t from = 1; from < song.states.size(); ++from)
            if (from < to || (from == to && repeats) || extra || song.states[from].extra)
                add(StateId(song, from), SectionId(song, to), StateId(song, to), 0);
    }
    return out;
}

// The acoustic track's file beside the main one: "verse.ogg" has
// "verse-acoustic.ogg".
std::string AcousticFile(const std::string& file)
{
    return file.substr(0, file.rfind('.')) + "-acoustic.ogg";
}

std::string SongJson(const DemoSong& song)
{
    const std::string id = std::to_string(song.id);
    const bool acoustic = song.id == acousticSongId;
    const auto state = [&](int64_t stateId, const char* name, double seconds, const char* file)
    {
        const std::string sid = std::to_string(stateId);
        const auto region = [&](int64_t regionId, int type, const std::string& name)
        {
            return "{\"id\":" + std::to_string(regionId) + ",\"idState\":" + sid +
                   ",\"type\":" + std::to_string(type) + ",\"filename\":\"" + name + "\",\"offset\":0.0}";
        };
        std::string regions;
        if (file != nullptr) regions = region(stateId, 1, file);
        if (file != nullptr && acoustic) regions += "," + region(stateId + 10000, 2, AcousticFile(file));
        return "{\"id\":" + sid + ",\"idSong\":" + id + ",\"name\":\"" + name +
               "\",\"duration\":" + std::to_string(seconds) +
               ",\"levelAcoustic\":" + std::to_string(acoustic ? acousticLevel : 1.0) + ",\"regions\":[" + regions +
               "],\"pages\":[{\"id\":" + sid + ",\"idState\":" + sid + ",\"lyrics\":" + Quoted(song.lyrics) +
               ",\"offset\":0.0}]}";
    };
    std::string sections, states = state(song.id * 100 + 50, "Start", 0.0, nullptr);
    for (size_t index = 0; index < song.states.size(); ++index)
    {
        const DemoState& played = song.states[index];
        states += "," + state(StateId(song, index), played.name, played.seconds, played.file);
        if (index == 0) continue;
        sections += std::string(sections.empty() ? "" : ",") +
                    "{\"id\":" + std::to_string(SectionId(song, index)) + ",\"idSong\":" + id +
                    ",\"name\":" + Quoted(played.name) + ",\"sequence\":" + std::to_string(index) + "}";
    }
    return "{\"id\":" + id + ",\"lvxID\":" + id + ",\"productID\":\"p" + id + "\",\"directory\":\"Song" + id +
           "\",\"title\":" + Quoted(song.title) +
           ",\"subtitle\":\"\",\"composer\":\"Demo Writers\",\"version\":1," + "\"key\":" + Quoted(song.key) +
           ",\"facts\":[{\"id\":" + std::to_string(song.id * 100) + ",\"idSong\":" + id +
           ",\"name\":\"Theme\",\"value\":" + Quoted(song.theme) + ",\"sequence\":0}],\"sections\":[" +
           sections + "],\"states\":[" + states + "],\"transitions\":[" + TransitionsJson(song) + "]}";
}

std::string ArrangementJson(const DemoSong& song)
{
    const int64_t id = song.id + arrangementOffset;
    std::string sections;
    for (size_t index = 1; index < song.states.size(); ++index)
        if (!song.states[index].extra)
            sections += std::string(sections.empty() ? "" : ",") +
                        "{\"id\":" + std::to_string(id * 10 + static_cast<int64_t>(index)) +
                        ",\"idSection\":" + std::to_string(SectionId(song, index)) +
                        ",\"sequence\":" + std::to_string(index) +
                        ",\"name\":" + Quoted(song.states[index].name) + ",\"playVocals\":1}";
    return "{\"id\":" + std::to_string(id) + ",\"idSong\":" + std::to_string(song.id) +
           ",\"name\":\"\",\"background\":\"\",\"colourFrom\":0,\"colourTo\":0,\"capoPosition\":0,"
           "\"pitchChange\":0,\"tempoChange\":0,\"sections\":[" +
           sections + "],\"unusedSections\":[]}";
}

// The record's own JSON, read back through the record class, so a key the
// records do not know shows here and not in the program.
template <typename Record> bool Rewrite(const std::string& text, ClsJson& out)
{
    ClsJson json;
    ClsJsonReader reader;
    ClsString error;
    Record record;
    if (!reader.Parse(Text(text), json, error) || !record.FromJson(json) || !record.ToJson(out))
    {
        std::fprintf(stderr, "A record does not read: %s\n%s\n", error.CStr(), text.c_str());
        return false;
    }
    return true;
}

// Two songs back to back, a picture, a pause and the second song again.
bool PlaylistJson(ClsJson& out)
{
    ClsPlaylist playlist;
    playlist.id = (int64_t{4} << 32) + 1;
    playlist.idUser = userId;
    playlist.name = Text("Sunday Service");
    int32_t sequence = 0;
    const auto add = [&](int64_t arrangement, const char* background, int32_t from, int32_t to)
    {
        auto item = ClsPointer<ClsPlaylistItem>::FromObject(new ClsPlaylistItem);
        item->id = (int64_t{5} << 32) + sequence;
        item->idPlaylist = playlist.id;
        item->sequence = sequence++;
        item->idArrangement = arrangement;
        item->background = Text(background);
        item->colourFrom = from;
        item->colourTo = to;
        playlist.items.Add(item);
    };
    add(1 + arrangementOffset, "", 0, 0);
    add(2 + arrangementOffset, "", 0, 0);
    add(0, pictureName, 0x20406000, 0x80A0C000);
    add(0, "", 0, 0);
    add(2 + arrangementOffset, "", 0, 0);
    return playlist.ToJson(out);
}

std::string Account(const char* email, int64_t id, const char* name, const std::string& extra)
{
    return std::string("{\"email\":\"") + email +
           "\",\"password\":\"hymns\",\"user\":{\"id\":" + std::to_string(id) + ",\"email\":\"" + email +
           "\",\"name\":\"" + name + "\"}" + extra + "}";
}

// The second account is at its limit of one session, held by another
// computer, so signing in asks which device to sign out. The server lists
// that session without its time, as it may.
std::string Accounts()
{
    const std::string other = "8";
    const std::string session = "{\"id\":" + std::to_string((int64_t{6} << 32) + 1) +
                                ",\"value\":\"token-other\",\"idUser\":" + std::to_string(fullUserId) +
                                ",\"idClient\":" + other + "}";
    return "[" + Account("singer@example.org", userId, "Singer", "") + "," +
           Account("full@example.org", fullUserId, "Choir",
                   ",\"limit\":1,\"sessions\":[" + session + "],\"clients\":[{\"id\":" + other +
                       ",\"name\":\"Church laptop\"}]") +
           "]";
}

void PngChunk(std::string& png, const char* type, const std::string& data)
{
    const uint32_t length = static_cast<uint32_t>(data.size());
    for (int shift = 24; shift >= 0; shift -= 8)
        png += static_cast<char>(length >> shift);
    const std::string body = type + data;
    png += body;
    const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()));
    for (int shift = 24; shift >= 0; shift -= 8)
        png += static_cast<char>(crc >> shift);
}

// A sky-to-sun gradient, 320 by 180, as an 8-bit RGB PNG.
bool WritePicture(const std::filesystem::path& path)
{
    constexpr uint32_t width = 320, height = 180;
    std::string rows;
    for (uint32_t y = 0; y < height; ++y)
    {
        rows += '\0';
        for (uint32_t x = 0; x < width; ++x)
        {
            rows += static_cast<char>(40 + y);
            rows += static_cast<char>(60 + x / 2);
            rows += static_cast<char>(200 - y / 2);
        }
    }
    uLongf packedSize = compressBound(static_cast<uLong>(rows.size()));
    std::string packed(packedSize, '\0');
    if (compress(reinterpret_cast<Bytef*>(packed.data()), &packedSize,
                 reinterpret_cast<const Bytef*>(rows.data()), static_cast<uLong>(rows.size())) != Z_OK)
        return false;
    packed.resize(packedSize);
    std::string header;
    for (uint32_t value : {width, height})
        for (int shift = 24; shift >= 0; shift -= 8)
            header += static_cast<char>(value >> shift);
    header += std::string("\x08\x02\x00\x00\x00", 5);
    std::string png = "\x89PNG\r\n\x1a\n";
    PngChunk(png, "IHDR", header);
    PngChunk(png, "IDAT", packed);
    PngChunk(png, "IEND", "");
    std::ofstream file(path, std::ios::binary);
    file << png;
    return static_cast<bool>(file.flush());
}

// A gradient first, then the picture; its preview is the picture itself.
constexpr const char* pictureCatalogue =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict><key>backgrounds</key><array>\n"
    "<dict><key>ColourFrom</key><dict><key>Red</key><integer>220</integer><key>Green</key><integer>40</integer>"
    "<key>Blue</key><integer>20</integer></dict>\n"
    "<key>ColourTo</key><dict><key>Red</key><integer>240</integer><key>Green</key><integer>160</integer>"
    "<key>Blue</key><integer>20</integer></dict></dict>\n"
    "<dict><key>Picture</key><string>Sunrise.png</string><key>PictureSmall</key><string>Sunrise.png</string></dict>\n"
    "</array></dict></plist>\n";

bool WritePictureCatalogue(const std::filesystem::path& folder)
{
    std::filesystem::create_directories(folder);
    if (!WritePicture(folder / pictureName)) return false;
    std::ofstream file(folder / "index.plist", std::ios::binary);
    file << pictureCatalogue;
    return static_cast<bool>(file.flush());
}

ClsTestSound Tone(const DemoState& state)
{
    return MakeTones({state.hertz, state.hertz}, rate, static_cast<uint64_t>(state.seconds * rate));
}

ClsTestSound AcousticTone(const DemoState& state)
{
    return MakeTones({acousticHertz, acousticHertz}, rate, static_cast<uint64_t>(state.seconds * rate));
}

bool WriteSongFiles(const DemoSong& song, const std::filesystem::path& folder, ClsJson& list)
{
    const std::string id = std::to_string(song.id);
    std::string entries;
    for (const DemoState& state : song.states)
    {
        const std::string served = id + "-" + state.file;
        if (!WriteVorbisFile((folder / "content" / served).string(), Tone(state))) return false;
        entries += std::string(entries.empty() ? "" : ",") + "{\"url\":\"/content/" + served +
                   "\",\"filename\":\"" + state.file + "\"}";
        std::printf("%s %s %s %.0f %.1f\n", state.extra ? "extra" : "song", id.c_str(), state.file,
                    state.hertz, state.seconds);
        if (song.id != acousticSongId) continue;
        const std::string file = AcousticFile(state.file);
        if (!WriteVorbisFile((folder / "content" / (id + "-" + file)).string(),
                             AcousticTone(state)))
            return false;
        entries += ",{\"url\":\"/content/" + id + "-" + file + "\",\"filename\":\"" + file + "\"}";
    }
    if (song.id == acousticSongId) std::printf("acoustic %s %.0f\n", id.c_str(), acousticHertz);
    // The preview: the verse's tone, as the content server's MP3.
    const std::filesystem::path preview = folder / "site" / "contentV1" / "audio" / ("Song" + id);
    std::filesystem::create_directories(preview);
    if (!WriteMp3File((preview / "Preview.mp3").string(), Tone(song.states[1]))) return false;
    ClsJsonReader reader;
    ClsString error;
    return reader.Parse(Text("[" + entries + "]"), list.Member(Text(id)), error);
}

bool WriteLibrary(const std::filesystem::path& folder)
{
    std::filesystem::create_directories(folder / "content");
    std::filesystem::create_directories(folder / "site");
    ClsJson fixtures;
    ClsJsonReader reader;
    ClsString error;
    if (!reader.Parse(Text("{\"data_host\":\"localhost\"}"), fixtures.Member(Text("/settings/")), error) ||
        !reader.Parse(Text(Accounts()), fixtures.Member(Text("accounts")), error))
        return false;
    // A server's text that reads as a format if the program misused it.
    fixtures.SetMember(Text("wrong_password"), ClsJson::FromText(wrongPassword));
    ClsJson& songList = fixtures.Member(Text("/songs/"));
    ClsJson& arrangementList = fixtures.Member(Text("/arrangements/"));
    ClsJson& files = fixtures.Member(Text("/songFiles"));
    if (!songList.SetArraySize(std::size(songs)) || !arrangementList.SetArraySize(std::size(songs)))
        return false;
    for (size_t i = 0; i < std::size(songs); ++i)
        if (!Rewrite<ClsSong>(SongJson(songs[i]), songList.Element(i)) ||
            !Rewrite<ClsArrangement>(ArrangementJson(songs[i]), arrangementList.Element(i)) ||
            !WriteSongFiles(songs[i], folder, files))
            return false;
    // The playlist is the first account's own: answered to its sessions only.
    ClsJson& playlists =
        fixtures.Member(Text("accounts")).Element(0).Member(Text("tables")).Member(Text("/playlists/"));
    if (!playlists.SetArraySize(1) || !PlaylistJson(playlists.Element(0)) ||
        !WritePicture(folder / "site" / pictureName) || !WritePictureCatalogue(folder / "pictures"))
        return false;
    ClsString text;
    ClsJsonWriter writer;
    writer.Write(fixtures, text);
    std::ofstream file(folder / "fixtures.json", std::ios::binary);
    file << text.CStr();
    return static_cast<bool>(file.flush());
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    std::filesystem::create_directories(argv[1]);
    if (!WriteLibrary(argv[1]))
    {
        std::fprintf(stderr, "The library could not be written to %s\n", argv[1]);
        return 1;
    }
    return 0;
}
