#pragma once

#include "data/Database.h"
#include "data/Settings.h"
#include "foundation/Variant.h"
#include "net/DataManager.h"
#include "platform/ContentFolder.h"
#include "platform/Folders.h"
#include "platform/UiFolder.h"
#include "playback/ArrangementPlayer.h"
#include "playback/MultiPlayer.h"
#include "screens/operator/PlayingListView.h"
#include "support/ViewHarness.h"
#include "tests/playback/ArrangementTestSupport.h"
#include "tests/playback/AudioEncoder.h"
#include "tests/playback/MultiPlayerPacing.h"
#include "tests/support/OfflineRender.h"
#include "tests/support/SoundAnalysis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

inline constexpr uint64_t framesPerSecond = 44100;
inline constexpr int64_t verse = 100, chorus = 101, bridge = 102, talk = 103, softChorus = 104,
                         softChorusLong = 105, end = 106;

// Every section of the generated song sounds a tone of its own.
struct ToneSection
{
    int64_t id;
    const char* name;
    double hertz;
};
inline const ToneSection toneSections[] = {{verse, "Verse", 440.0},
                                           {chorus, "Chorus", 550.0},
                                           {bridge, "Bridge", 660.0},
                                           {talk, "Soft Break Down", 330.0},
                                           {softChorus, "Soft Chorus", 770.0},
                                           {softChorusLong, "Chorus Soft Take", 990.0},
                                           {end, "End", 880.0}};
inline constexpr double introHertz = 220.0;
inline constexpr double sectionSeconds = 2.0;
inline constexpr double introSeconds = 1.0;
// A second song of the same sections (SecondToneSong) sounds every tone
// this much higher, in a folder of its own; its names begin with "2 ".
inline constexpr double secondSongRatio = 1.1;
inline constexpr const char* secondDirectory = "Second";

inline int64_t StateOf(int64_t section)
{
    return section + 100;
}

// The file of a second track (the acoustic one) of a state's tone.
inline std::string SecondTrack(const std::string& file)
{
    return file.substr(0, file.size() - 4) + "-acoustic.ogg";
}

// Intro (1 s, or none) from the first state into any section; from any
// section but End into any section, End included, but for the barred pairs
// (from, to); nothing after End. With two tracks each state also plays its
// tone on the acoustic track, at half the level (WriteSecondTracks).
inline TestSong ToneSong(const std::vector<std::pair<int64_t, int64_t>>& barred = {}, bool intro = true,
                         int32_t tracks = 1)
{
    const auto regions = [tracks](const std::string& file)
    {
        std::vector<TestRegion> list{{1, file, 0.0}};
        if (tracks > 1) list.push_back({2, SecondTrack(file), 0.0});
        return list;
    };
    TestSong song;
    song.states.push_back({1, "Start", 0.0, {}, {}});
    song.states.push_back({10, "Intro", introSeconds, regions("intro.ogg"), {}});
    for (const ToneSection& section : toneSections)
    {
        song.sections.emplace_back(section.id, section.name);
        const std::string lyric = std::string(section.name) + " line";
        song.states.push_back({StateOf(section.id),
                               section.name,
                               sectionSeconds,
                               regions(std::to_string(section.id) + ".ogg"),
                               {{lyric, 0.0}, {lyric + " 2", 1.0}}});
        if (intro)
            song.transitions.push_back({1, section.id, {10, StateOf(section.id)}});
        else
            song.transitions.push_back({1, section.id, {StateOf(section.id)}});
    }
    for (const ToneSection& from : toneSections)
        for (const ToneSection& to : toneSections)
        {
            const bool isBarred =
                std::find(barred.begin(), barred.end(), std::pair{from.id, to.id}) != barred.end();
            if (from.id != end && !isBarred)
                song.transitions.push_back({StateOf(from.id), to.id, {StateOf(to.id)}});
        }
    return song;
}

// ToneSong as a second song, with an id, a title and a folder of its own;
// its intro's file may have a name of its own too.
inline TestSong SecondToneSong(const std::string& introFile = "intro.ogg", int32_t tracks = 1)
{
    TestSong second = ToneSong({}, true, tracks);
    second.id = 2;
    second.directory = secondDirectory;
    second.title = "Second Song";
    for (TestState& state : second.states)
        if (state.name == "Intro" && !state.regions.empty())
        {
            state.regions[0].file = introFile;
            if (tracks > 1) state.regions[1].file = SecondTrack(introFile);
        }
    return second;
}

// The song's sections that an arrangement leaves out, as the loader lists
// them.
inline void ListUnused(const ClsPointer<ClsArrangement>& arrangement)
{
    for (const auto* node = arrangement->song->sections.head; node; node = node->next)
    {
        bool used = false;
        for (const auto* entry = arrangement->sections.head; entry; entry = entry->next)
            used = used || entry->value->idSection == node->value->id;
        if (!used) arrangement->unusedSections.Add(node->value);
    }
}

// The section name whose tone is nearest to the frequency, with "2 " before
// it for the second song's; "" when none is within 5 Hz.
inline std::string ToneName(double hertz)
{
    for (const auto& [ratio, prefix] : {std::pair{1.0, ""}, {secondSongRatio, "2 "}})
    {
        if (std::fabs(hertz - introHertz * ratio) < 5.0) return std::string(prefix) + "Intro";
        for (const ToneSection& section : toneSections)
            if (std::fabs(hertz - section.hertz * ratio) < 5.0) return std::string(prefix) + section.name;
    }
    return "";
}

// A steady tone on both channels for the seconds, at level times half of
// full scale.
inline bool WriteToneFile(const std::string& path, double hertz, double seconds, float level = 1.0f)
{
    ClsTestSound sound = MakeTones({hertz, hertz}, 44100, static_cast<uint64_t>(seconds * framesPerSecond));
    for (float& sample : sound.samples)
        sample *= level;
    return WriteVorbisFile(path, sound);
}

using Action = std::function<void(ClsPlayingListView&)>;

// A report of the player that left a row current: how much the device had
// played by then, and the section of the row then labelled as playing.
struct SectionStart
{
    uint64_t heardFrames;
    std::string row;
};

// One heard section: the row labelled as playing ("" for none) and the
// section whose tone sounds.
struct Heard
{
    std::string row;
    std::string tone;
};

// The playing screen as far as the queue needs it: it forwards the
// player's reports to the queue, as the screen does.
class StandInScreen : public ClsArrangementPlayerControllerTarget
{
public:
    void OnNothingToPlay() override
    {
        // A report that restarts the player brings one of its own: only the
        // innermost counts.
        const int32_t report = ++reports;
        queue->AdvanceCursors();
        if (reports == report && sectionStarted) sectionStarted();
    }
    void OnStopped() override
    {
        ++stops;
        queue->CueQueue();
    }
    void OnNextChanged() override { ++nextChanges; }

    ClsPlayingListView* queue = nullptr;
    std::function<void()> sectionStarted;
    int32_t reports = 0;
    int32_t stops = 0;
    int32_t nextChanges = 0;
};

// A queue in a view harness driving a real arrangement player over a memory
// wave device, on songs of tones.
// Taps a row of the queue as the operator does: at its middle, in the
// window.
inline void TapRow(ClsPlayingListView& queue, int64_t section, int64_t row, ViewHarness& harness)
{
    const ClsView& view = *queue.RowAt(section, row);
    double x = view.width.Target() / 2;
    double y = view.height.Target() / 2;
    for (const ClsView* at = &view; at != nullptr; at = at->Parent().Object())
    {
        x += at->x.Target();
        y += at->y.Target();
    }
    harness.Click(static_cast<int32_t>(x), static_cast<int32_t>(y));
}

class PlayingQueueTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetUiFontFolder(FindUiFolder(ExecutablePath()));
        SetContentFolder(folder.Path());
        ASSERT_TRUE(
            ClsDatabase::Instance().Open(ClsString::FromText((folder.Path() + "client.db").c_str()), 1000));
        WriteToneFiles("Song", "intro.ogg", 1.0, false);
        song = BuildSong(ToneSong());
        harness = std::make_unique<ViewHarness>(400, 700);
        MakePlayer();
    }
    void TearDown() override
    {
        if (queue.Object() != nullptr) harness->root->RemoveChild(queue);
        queue.Release();
        player.reset();
        audio.reset();
        harness.reset();
        ClsDataManager::DestroyInstance();
        ClsSettings::Destroy();
        ClsDatabase::Destroy();
        SetContentFolder("");
    }

    // A fresh player and an empty queue.
    void MakePlayer()
    {
        if (queue.Object() != nullptr) harness->root->RemoveChild(queue);
        queue.Release();
        player.reset();
        audio.reset();
        MemoryOutput memory = CreateMemoryOutput();
        device = memory.device;
        audio = std::make_unique<ClsMultiPlayer>(std::move(memory.output));
        audio->fadeTime = 2.0f;
        player = std::make_unique<ClsArrangementPlayer>(
            *audio, std::make_unique<ClsCountingPowerRequest>(power), &loop);
        queue = ClsPointer<ClsPlayingListView>::FromObject(new ClsPlayingListView());
        queue->player = player.get();
        queue->SetUpTable();
        harness->root->AddChild(queue);
        queue->SetSize(400, 700, 0, 0, 0);
        screen = StandInScreen();
        screen.queue = queue.Get();
        player->controller = &screen;
    }
    // The files of a ToneSong in audio/<directory>/, the intro's under the
    // name given, every tone times the ratio; with acoustic, only the
    // acoustic tracks of its two-track songs: each state's tone at half the
    // level of its main track.
    void WriteToneFiles(const std::string& directory, const std::string& introFile, double ratio,
                        bool acoustic)
    {
        const std::string path = folder.Path() + "audio/" + directory + "/";
        std::filesystem::create_directories(path);
        const auto write = [&](const std::string& file, double hertz, double seconds)
        {
            ASSERT_TRUE(WriteToneFile(path + (acoustic ? SecondTrack(file) : file), hertz * ratio, seconds,
                                      acoustic ? 0.5f : 1.0f));
        };
        write(introFile, introHertz, introSeconds);
        for (const ToneSection& section : toneSections)
            write(std::to_string(section.id) + ".ogg", section.hertz, sectionSeconds);
    }
    void WriteSecondTracks() { WriteToneFiles("Song", "intro.ogg", 1.0, true); }
    // The sections heard from the frame on, in order, each named by its tone
    // in windows of a tenth of a second and with how long it sounded; runs
    // of no tone are left out.
    std::vector<std::pair<std::string, double>> SectionsHeard(uint64_t fromFrame)
    {
        const std::vector<float> left = Channel(device->Recording(), 2, 0);
        const size_t window = framesPerSecond / 10;
        std::vector<std::pair<std::string, double>> runs;
        for (size_t at = fromFrame; at + window <= left.size(); at += window)
        {
            const std::vector<float> part(left.begin() + static_cast<int64_t>(at),
                                          left.begin() + static_cast<int64_t>(at + window));
            const std::string name =
                RmsEnvelope(part, window)[0] < 0.02 ? "" : ToneName(DominantFrequency(part));
            if (name.empty()) continue;
            if (runs.empty() || runs.back().first != name)
                runs.emplace_back(name, 0.1);
            else
                runs.back().second += 0.1;
        }
        return runs;
    }
    void SetSetting(const char* key, ClsVariant value)
    {
        ASSERT_TRUE(ClsSettings::Instance().Set(ClsString::FromText(key), value));
    }
    ClsPointer<ClsArrangement> Arrangement(const std::vector<int64_t>& sections)
    {
        return Arrangement(song, sections);
    }
    ClsPointer<ClsArrangement> Arrangement(const ClsPointer<ClsSong>& of,
                                           const std::vector<int64_t>& sections)
    {
        ClsPointer<ClsArrangement> arrangement = BuildArrangement(of, sections);
        arrangement->name = ClsString::FromText("Tones");
        ListUnused(arrangement);
        return arrangement;
    }
    void Queue(const std::vector<std::vector<int64_t>>& items)
    {
        for (const auto& sections : items)
        {
            ClsPlayingQueueItem item;
            item.arrangement = Arrangement(sections);
            queue->AppendItem(item);
        }
        queue->CueQueue();
    }
    // Plays up to the number of buffers, the player ticking every second one
    // as its timer would, until done says so; afterBuffer runs after each.
    bool Play(uint64_t buffers, const std::function<void()>& afterBuffer, const std::function<bool()>& done)
    {
        if (!player->Play()) return false;
        for (uint64_t count = 0; count < buffers && !(done && done()); ++count)
            if (!PlayPaced(*audio, *device, 1,
                           [&]
                           {
                               ++played;
                               if (afterBuffer) afterBuffer();
                               if (played % 2 == 0) player->OnMessage(0, 0);
                           }))
                return false;
        return true;
    }
    // Plays until the player has stopped stopsWanted times (or the buffers
    // run out), running each action as section k starts (after the queue
    // moved its cursors) or at the first buffer of section k at which the
    // player is committed to what follows.
    std::vector<SectionStart> PlayAndRecord(uint64_t buffers, const std::map<size_t, Action>& atStart,
                                            const std::map<size_t, Action>& whenCommitted,
                                            int32_t stopsWanted = 1)
    {
        std::vector<SectionStart> starts;
        size_t committedDone = SIZE_MAX;
        screen.sectionStarted = [&]
        {
            if (!queue->current.IsSet()) return;
            starts.push_back({played * ClsAudioPlayerUnitWave::bufferFrames, PlayingRow()});
            if (const auto action = atStart.find(starts.size() - 1); action != atStart.end())
                action->second(*queue);
        };
        const bool ok = Play(
            buffers,
            [&]
            {
                if (starts.empty() || !player->NextCommitted()) return;
                const size_t section = starts.size() - 1;
                if (committedDone == section) return;
                committedDone = section;
                if (const auto action = whenCommitted.find(section); action != whenCommitted.end())
                    action->second(*queue);
            },
            [&] { return screen.stops >= stopsWanted; });
        EXPECT_TRUE(ok);
        screen.sectionStarted = nullptr;
        return starts;
    }
    void ExpectHeard(const std::vector<SectionStart>& starts, const std::vector<Heard>& heard,
                     bool exactly = true)
    {
        if (exactly)
            ASSERT_EQ(starts.size(), heard.size());
        else
            ASSERT_GE(starts.size(), heard.size());
        for (size_t k = 0; k < heard.size(); ++k)
        {
            EXPECT_EQ(starts[k].row, heard[k].row) << k;
            EXPECT_EQ(ToneHeardAfter(starts[k].heardFrames), heard[k].tone) << k;
        }
    }
    // The tone heard for a quarter second from three quarters of a second
    // after the frame: the section reported there began up to half a second
    // before in what is heard (the clock runs ahead of it), and lasts 2 s.
    std::string ToneHeardAfter(uint64_t frame)
    {
        const std::vector<float> left = Channel(device->Recording(), 2, 0);
        const size_t from = frame + framesPerSecond * 3 / 4;
        const size_t length = framesPerSecond / 4;
        if (from + length > left.size()) return "(not played)";
        const std::vector<float> window(left.begin() + static_cast<int64_t>(from),
                                        left.begin() + static_cast<int64_t>(from + length));
        return ToneName(DominantFrequency(window));
    }
    double AmplitudeAfter(uint64_t frame, double hertz)
    {
        const std::vector<float> left = Channel(device->Recording(), 2, 0);
        const size_t from = frame + framesPerSecond * 3 / 4;
        const size_t length = framesPerSecond / 4;
        if (from + length > left.size()) return 0.0;
        return ToneAmplitude(std::vector<float>(left.begin() + static_cast<int64_t>(from),
                                                left.begin() + static_cast<int64_t>(from + length)),
                             hertz);
    }
    // The section name of the row labelled as playing; "" when none is.
    std::string PlayingRow()
    {
        for (uint64_t s = 0; s < queue->SectionCount(); ++s)
            for (uint64_t r = 0; r < queue->GetRowCount(static_cast<int64_t>(s)); ++r)
            {
                const ClsPlayingListRowView& row =
                    *queue->RowAt(static_cast<int64_t>(s), static_cast<int64_t>(r));
                const std::string status = row.Status().CStr();
                if (status == "Playing" || status == "Play & Repeat" || status == "Keep Repeating")
                    return row.songSection->name.CStr();
            }
        return "";
    }
    std::string StatusOf(int64_t section, int64_t row) { return queue->RowAt(section, row)->Status().CStr(); }

    ClsTempFolder folder;
    ClsMessageLoop loop;
    ClsCountingPowerRequest::Counts power;
    std::unique_ptr<ViewHarness> harness;
    ClsMemoryWaveDevice* device = nullptr;
    std::unique_ptr<ClsMultiPlayer> audio;
    std::unique_ptr<ClsArrangementPlayer> player;
    ClsPointer<ClsSong> song;
    ClsPointer<ClsPlayingListView> queue;
    StandInScreen screen;
    uint64_t played = 0;
};
