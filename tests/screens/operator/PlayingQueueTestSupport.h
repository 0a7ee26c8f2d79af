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

#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr uint64_t framesPerSecond = 44100;
constexpr int64_t verse = 100, chorus = 101, bridge = 102, talk = 103, softChorus = 104, softChorusLong = 105,
                  end = 106;

// Every section of the generated song sounds a tone of its own.
struct ToneSection
{
    int64_t id;
    const char* name;
    double hertz;
};
const ToneSection toneSections[] = {{verse, "Verse", 440.0},
                                    {chorus, "Chorus", 550.0},
                                    {bridge, "Bridge", 660.0},
                                    {talk, "Soft Break Down", 330.0},
                                    {softChorus, "Soft Chorus", 770.0},
                                    {softChorusLong, "Chorus Soft Take", 990.0},
                                    {end, "End", 880.0}};
constexpr double introHertz = 220.0;
constexpr double sectionSeconds = 2.0;
constexpr double introSeconds = 1.0;

int64_t StateOf(int64_t section)
{
    return section + 100;
}

// Intro (1 s) from the first state into any section; from any section but
// End into any section, End included; nothing after End.
TestSong ToneSong()
{
    TestSong song;
    song.states.push_back({1, "Start", 0.0, {}, {}});
    song.states.push_back({10, "Intro", introSeconds, {{1, "intro.ogg", 0.0}}, {}});
    for (const ToneSection& section : toneSections)
    {
        song.sections.emplace_back(section.id, section.name);
        const std::string lyric = std::string(section.name) + " line";
        song.states.push_back({StateOf(section.id),
                               section.name,
                               sectionSeconds,
                               {{1, std::to_string(section.id) + ".ogg", 0.0}},
                               {{lyric, 0.0}, {lyric + " 2", 1.0}}});
        song.transitions.push_back({1, section.id, {10, StateOf(section.id)}});
    }
    for (const ToneSection& from : toneSections)
        for (const ToneSection& to : toneSections)
            if (from.id != end) song.transitions.push_back({StateOf(from.id), to.id, {StateOf(to.id)}});
    return song;
}

// The song's sections that an arrangement leaves out, as the loader lists
// them.
void ListUnused(const ClsPointer<ClsArrangement>& arrangement)
{
    for (const auto* node = arrangement->song->sections.head; node; node = node->next)
    {
        bool used = false;
        for (const auto* entry = arrangement->sections.head; entry; entry = entry->next)
            used = used || entry->value->idSection == node->value->id;
        if (!used) arrangement->unusedSections.Add(node->value);
    }
}

// The section name whose tone is nearest to the frequency; "" when none is
// within 5 Hz.
std::string ToneName(double hertz)
{
    if (std::fabs(hertz - introHertz) < 5.0) return "Intro";
    for (const ToneSection& section : toneSections)
        if (std::fabs(hertz - section.hertz) < 5.0) return section.name;
    return "";
}

double ToneOf(const char* name)
{
    for (const ToneSection& section : toneSections)
        if (std::string(section.name) == name) return section.hertz;
    return 0.0;
}

// The playing screen as far as the queue needs it: it forwards the
// player's reports to the queue, as the screen does.
class StandInScreen : public ClsArrangementPlayerControllerTarget
{
public:
    void OnNothingToPlay() override
    {
        queue->AdvanceCursors();
        if (sectionStarted) sectionStarted();
    }
    void OnStopped() override
    {
        ++stops;
        queue->CueQueue();
    }
    void OnNextChanged() override { ++nextChanges; }

    ClsPlayingListView* queue = nullptr;
    std::function<void()> sectionStarted;
    int32_t stops = 0;
    int32_t nextChanges = 0;
};

// A queue in a view harness driving a real arrangement player over a memory
// wave device, on songs of tones.
class PlayingQueueTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetUiFontFolder(FindUiFolder(ExecutablePath()));
        SetContentFolder(folder.Path());
        std::filesystem::create_directories(folder.Path() + "audio/Song");
        ASSERT_TRUE(
            ClsDatabase::Instance().Open(ClsString::FromText((folder.Path() + "client.db").c_str()), 1000));
        ASSERT_TRUE(WriteVorbisFile(folder.Path() + "audio/Song/intro.ogg",
                                    MakeTones({introHertz, introHertz}, 44100, framesPerSecond)));
        for (const ToneSection& section : toneSections)
            ASSERT_TRUE(WriteVorbisFile(folder.Path() + "audio/Song/" + std::to_string(section.id) + ".ogg",
                                        MakeTones({section.hertz, section.hertz}, 44100,
                                                  static_cast<uint64_t>(sectionSeconds * framesPerSecond))));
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
    void SetSetting(const char* key, ClsVariant value)
    {
        ASSERT_TRUE(ClsSettings::Instance().Set(ClsString::FromText(key), value));
    }
    ClsPointer<ClsArrangement> Arrangement(const std::vector<int64_t>& sections)
    {
        ClsPointer<ClsArrangement> arrangement = BuildArrangement(song, sections);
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
    // The tone heard a little after the song clock's millisecond: clear of
    // the join, and of the output's lead over what is heard.
    std::string ToneHeardAfter(int64_t clockMs)
    {
        const std::vector<float> left = Channel(device->Recording(), 2, 0);
        const auto from = static_cast<size_t>((clockMs + 750) * 441 / 10);
        const size_t length = framesPerSecond / 4;
        if (from + length > left.size()) return "(not played)";
        const std::vector<float> window(left.begin() + static_cast<int64_t>(from),
                                        left.begin() + static_cast<int64_t>(from + length));
        return ToneName(DominantFrequency(window));
    }
    double AmplitudeAfter(int64_t clockMs, double hertz)
    {
        const std::vector<float> left = Channel(device->Recording(), 2, 0);
        const auto from = static_cast<size_t>((clockMs + 750) * 441 / 10);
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
} // namespace
