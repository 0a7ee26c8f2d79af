/*
 * Builds the fixtures the arrangement player tests share: a song described in plain test structs
 * is written out as JSON text, parsed and loaded into library records, and an arrangement is
 * assembled over its sections. Recording versions of the multi-track player, display and
 * controller keep each call or notification as data the tests compare. ArrangementPlayerTest opens
 * a database in a temporary content folder before each test and tears the singletons down after,
 * player first. The test drives the clock: TickAt sets the recording player's millisecond position
 * and delivers one player message.
 */
#include "tests/playback/ArrangementTestSupport.h"

#include "accounts/Session.h"
#include "data/Database.h"
#include "data/Recordset.h"
#include "data/Settings.h"
#include "foundation/Json.h"
#include "library/DatabaseUpgrade.h"
#include "net/DataManager.h"
#include "platform/ContentFolder.h"
#include "tests/support/OfflineRender.h"

#include <cstdio>

namespace
{
std::string Number(double value)
{
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

// Text fields are inserted without escaping, so names, files and lyrics must hold no quotes or
// backslashes. Sections get sequence numbers from 1 in list order.
std::string SongJson(const TestSong& song)
{
    const std::string idSong = std::to_string(song.id);
    std::string json = "{\"id\":" + idSong + ",\"directory\":\"" + song.directory + "\",\"title\":\"" +
                       song.title + "\",\"key\":\"" + song.key + "\",\"sections\":[";
    int32_t sequence = 0;
    for (const auto& [id, name] : song.sections)
    {
        json += std::string(sequence ? "," : "");
        json += "{\"id\":" + std::to_string(id) + ",\"idSong\":" + idSong + ",\"name\":\"" + name +
                "\",\"sequence\":" + std::to_string(++sequence) + "}";
    }
    json += "],\"states\":[";
    // Regions, pages and transition rows share one id counter, so child ids never repeat within a
    // song. With DefaultSong the Intro's region is 1001, the Verse's regions 1002 and 1003, its
    // pages 1004 and 1005, and the first transition row 1009.
    int64_t childId = 1000;
    for (size_t s = 0; s < song.states.size(); ++s)
    {
        const TestState& state = song.states[s];
        const std::string idState = std::to_string(state.id);
        json += std::string(s ? "," : "") + "{\"id\":" + idState + ",\"idSong\":" + idSong + ",\"name\":\"" +
                state.name + "\",\"duration\":" + Number(state.duration) + ",\"regions\":[";
        for (size_t r = 0; r < state.regions.size(); ++r)
            json += std::string(r ? "," : "") + "{\"id\":" + std::to_string(++childId) + ",\"idState\":" + idState +
                    ",\"type\":" + std::to_string(state.regions[r].type) + ",\"filename\":\"" +
                    state.regions[r].file + "\",\"offset\":" + Number(state.regions[r].offset) + "}";
        json += "],\"pages\":[";
        for (size_t p = 0; p < state.pages.size(); ++p)
            json += std::string(p ? "," : "") + "{\"id\":" + std::to_string(++childId) + ",\"idState\":" + idState +
                    ",\"lyrics\":\"" + state.pages[p].lyrics + "\",\"offset\":" + Number(state.pages[p].offset) + "}";
        json += "]}";
    }
    json += "],\"transitions\":[";
    bool first = true;
    for (const TestTransition& transition : song.transitions)
    {
        int32_t step = 0;
        // One row per target state, written as [id, from, section, state, step] with the step
        // counting from 1. For example, {1, 100, {10, 20}} gives [1009,1,100,10,1] and
        // [1010,1,100,20,2].
        for (int64_t state : transition.states)
        {
            json += std::string(first ? "" : ",") + "[" + std::to_string(++childId) + "," +
                    std::to_string(transition.from) + "," + std::to_string(transition.section) + "," +
                    std::to_string(state) + "," + std::to_string(++step) + "]";
            first = false;
        }
    }
    return json + "]}";
}
} // namespace

TestSong DefaultSong()
{
    TestSong song;
    song.sections = {{100, "Verse"}, {101, "Chorus"}, {102, "End"}};
    song.states = {
        {1, "Start", 0.0, {}, {}},
        {10, "Intro", 2.0, {{1, "intro.ogg", 0.0}}, {}},
        {20, "Verse", 8.0, {{1, "verse.ogg", 0.0}, {3, "verse-vocals.ogg", -0.25}}, {{"Verse A", 0.0}, {"Verse B", 4.0}}},
        {30, "Chorus", 4.0, {{1, "chorus.ogg", 0.0}}, {{"Chorus", 0.0}}},
        {40, "End", 2.0, {{1, "end.ogg", 0.0}}, {}},
    };
    song.transitions = {{1, 100, {10, 20}}, {20, 100, {20}}, {20, 101, {30}}, {30, 101, {30}}, {30, 102, {40}}};
    return song;
}

ClsPointer<ClsSong> BuildSong(const TestSong& description)
{
    ClsJson json;
    ClsJsonReader reader;
    ClsString error;
    // On failure the parser's error text is streamed into the test's message.
    EXPECT_TRUE(reader.Parse(ClsString::FromText(SongJson(description).c_str()), json, error)) << error.CStr();
    ClsPointer<ClsSong> song = ClsPointer<ClsSong>::FromObject(new ClsSong);
    EXPECT_TRUE(song->FromJson(json));
    return song;
}

ClsPointer<ClsSection> SectionOf(const ClsPointer<ClsSong>& song, int64_t id)
{
    // Walks the song's section list in order; an unknown id gives an empty pointer, which
    // BuildArrangement stores as is.
    for (const auto* node = song->sections.head; node; node = node->next)
        if (node->value->id == id) return node->value;
    return ClsPointer<ClsSection>();
}

ClsPointer<ClsArrangement> BuildArrangement(const ClsPointer<ClsSong>& song, std::vector<int64_t> sectionIds)
{
    auto arrangement = ClsPointer<ClsArrangement>::FromObject(new ClsArrangement);
    arrangement->idSong = song->id;
    arrangement->song = song;
    int32_t sequence = 0;
    for (int64_t id : sectionIds)
    {
        auto entry = ClsPointer<ClsArrangementSection>::FromObject(new ClsArrangementSection);
        entry->idSection = id;
        entry->sequence = ++sequence;
        entry->section = SectionOf(song, id);
        // The entry keeps a plain pointer back to its arrangement, while the arrangement's list
        // holds the entry itself.
        entry->arrangement = arrangement.Get();
        arrangement->sections.Add(entry);
    }
    return arrangement;
}

// Returns the first entry for the section, so a section listed twice always yields its earlier
// entry.
ClsPointer<ClsArrangementSection> EntryOf(const ClsPointer<ClsArrangement>& arrangement, int64_t sectionId)
{
    for (const auto* node = arrangement->sections.head; node; node = node->next)
        if (node->value->idSection == sectionId) return node->value;
    return ClsPointer<ClsArrangementSection>();
}

ClsRecordingMultiPlayer::ClsRecordingMultiPlayer() : ClsMultiPlayer(CreateMemoryOutput().output)
{
    fadeTime = 2.0f;
}

bool ClsRecordingMultiPlayer::Queue(const ClsString& path, uint64_t startOffset, int32_t trackKind, float level,
                                    float gain)
{
    const std::string full = path.CStr();
    // Only the text after the last slash is kept; with no slash, rfind gives npos and npos + 1
    // wraps to 0, keeping the whole path. The clock at queue time is stored too, and setting
    // failing makes every queue report failure.
    calls.push_back({full.substr(full.rfind('/') + 1), startOffset, trackKind, level, gain, positionMs});
    return !failing;
}

// At 44.1 frames per millisecond, rounded up: 1 ms gives (441 + 9) / 10 = 45 frames.
uint64_t ClsRecordingMultiPlayer::Position()
{
    // The first frame at or after the millisecond, which reads back as it.
    return (positionMs * 441 + 9) / 10;
}

void ClsRecordingDisplay::OnPagesChanged(const ClsList<ClsString>& pageTexts)
{
    std::string line = "pages:";
    // Each page is followed by a bar, so two pages give "pages:A|B|" and none gives "pages:".
    for (const auto* node = pageTexts.head; node; node = node->next)
        line += std::string(node->value.CStr()) + "|";
    events.push_back(line);
}

void ClsRecordingDisplay::OnLyricChanged(const ClsString& text)
{
    events.push_back(std::string("lyric:") + text.CStr());
}

void ClsRecordingDisplay::OnNextLyricChanged(const ClsString& text)
{
    events.push_back(std::string("next:") + text.CStr());
}

void ClsRecordingDisplay::OnBackgroundChanged(const ClsString& path, const ClsColour3& from, const ClsColour3& to)
{
    // Only the first component of the start colour and the third of the end colour are recorded.
    events.push_back(std::string("background:") + path.CStr() + "," + std::to_string(from[0]) + "," +
                     std::to_string(to[2]));
}

void ClsRecordingDisplay::OnKeyChanged(const ClsString& key, int32_t pitchChange, int32_t capoPosition)
{
    events.push_back(std::string("key:") + key.CStr() + "," + std::to_string(pitchChange) + "," +
                     std::to_string(capoPosition));
}

void ClsRecordingDisplay::OnCreditsChanged(const ClsString& text)
{
    // A repeated text adds no event; presetting credits to a value no notification sends ensures
    // the first one is recorded.
    if (credits == text.CStr()) return;
    credits = text.CStr();
    events.push_back("credits:" + credits);
}

std::vector<std::string> ClsRecordingDisplay::Of(const std::string& prefix) const
{
    std::vector<std::string> found;
    for (const std::string& event : events)
        if (event.rfind(prefix, 0) == 0) found.push_back(event);
    return found;
}

void ClsRecordingController::OnNothingToPlay()
{
    events.push_back("nothing");
    // The callback runs inside the notification, so a test can queue the next section at the
    // moment the player runs out.
    if (nothingToPlay) nothingToPlay();
}

void ArrangementPlayerTest::SetUp()
{
    SetContentFolder(folder.Path());
    ASSERT_TRUE(ClsDatabase::Instance().Open(ClsString::FromText((folder.Path() + "client.db").c_str()), 1000));
    song = BuildSong(DefaultSong());
    arrangement = BuildArrangement(song, {100, 101, 102});
}

void ArrangementPlayerTest::TearDown()
{
    // The player was made with a reference to the recording player, so it must be destroyed first.
    player.reset();
    audio.reset();
    // Made by the player's Stop, which schedules the upload of its plays.
    ClsDataManager::DestroyInstance();
    // Restores a default host, undoing any host a test installed for uploads.
    ClsDataManager::SetHost(ClsDataManagerHost());
    ClsSettings::Destroy();
    ClsDatabase::Destroy();
    SetContentFolder("");
}

void ArrangementPlayerTest::MakePlayer()
{
    audio = std::make_unique<ClsRecordingMultiPlayer>();
    // The power request counts into the fixture's shared counts, so they outlive each player.
    player = std::make_unique<ClsArrangementPlayer>(*audio, std::make_unique<ClsCountingPowerRequest>(power), &loop);
    player->controller = &controller;
    player->displays.Append(&display);
}

void ArrangementPlayerTest::SetSetting(const char* key, ClsVariant value)
{
    ASSERT_TRUE(ClsSettings::Instance().Set(ClsString::FromText(key), value));
}

bool ArrangementPlayerTest::Next(const ClsPointer<ClsArrangement>& chosen, int64_t sectionId)
{
    return player->SetNext(chosen, EntryOf(chosen, sectionId), SectionOf(chosen->song, sectionId), ClsString(), {},
                           {});
}

void ArrangementPlayerTest::TickAt(uint64_t ms)
{
    audio->positionMs = ms;
    // One message to the player stands for one timer tick.
    player->OnMessage(0, 0);
}

void ArrangementPlayerTest::RunTo(uint64_t ms)
{
    // The first tick is 100 ms after the current clock, and the last is the final 100 ms step not
    // past ms. From 9400, RunTo(13900) ticks at 9500, 9600 … 13900.
    for (uint64_t at = audio->positionMs + 100; at <= ms; at += 100)
        TickAt(at);
}

int64_t Count(const char* sql)
{
    ClsRecordset recordset;
    int64_t count = -1;
    // Returns -1 when the statement does not prepare, yields no row, or its first column cannot be
    // read as an integer.
    if (!recordset.Prepare(ClsString::FromText(sql)) || !recordset.Next(true) || !recordset.GetInt64(0, count))
        return -1;
    return count;
}

void LogInWithStoredSong()
{
    ClsString error;
    // The upgrade creates the tables the inserts below need.
    ASSERT_TRUE(UpgradeDatabase(error)) << error.CStr();
    ASSERT_TRUE(ClsDatabase::Instance().Execute(ClsString::FromText(
        "INSERT INTO Users(id, email, password, salt, name, stripeID, maxClients) VALUES(7, '', '', '', '', '', 3)")));
    ASSERT_TRUE(ClsDatabase::Instance().Execute(ClsString::FromText(
        "INSERT INTO Songs(id, lvxID, productID, directory, title, subtitle, version) VALUES(1, 1, '', 'Song', "
        "'Test Song', '', 1)")));
    ClsSession session;
    session.idUser = 7;
    // Installs user 7 as the current session; LogOut replaces it with an empty one.
    SetCurrentSession(session);
}

void LogOut()
{
    SetCurrentSession(ClsSession());
}
