#include "data/Database.h"
#include "data/Settings.h"
#include "platform/ContentFolder.h"
#include "platform/TickClock.h"
#include "playback/ExternalView.h"
#include "tests/playback/ArrangementTestSupport.h"
#include "tests/playback/AudioEncoder.h"
#include "tests/playback/LyricTestSupport.h"
#include "tests/playback/LyricsViewTestSupport.h"
#include "tests/playback/MultiPlayerPacing.h"
#include "tests/support/DrawingHarness.h"
#include "tests/support/OfflineRender.h"
#include "tests/support/SoundAnalysis.h"
#include "tests/support/ViewHarness.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace
{
constexpr uint64_t second = 44100;
// Two seconds longer than the next section's lead, so that a section's own
// second page is its next line at first.
constexpr double sectionSeconds = 7.0;
// Each section's second page, which is its next line at first: read half a
// second ahead, it still comes after the section's frame.
constexpr double secondPageSeconds = 2.5;
// From a section's start to its frame: long enough for the next line's
// cross-fade, which begins on the first tick after the boundary.
constexpr int64_t frameDelayMs = 1200;
// From a page's arrival to the frame of its cross-fade.
constexpr uint64_t fadeFrameDelayMs = 400;

struct Section
{
    int64_t id;
    int64_t state;
    std::string name;
    std::string firstLine() const { return name + " line one"; }
    std::string secondLine() const { return name + " line two"; }
};
const Section sections[] = {{100, 10, "Verse"}, {101, 20, "Chorus"}, {102, 30, "Bridge"}};

// Three sections, each a vocal line whose click starts with the section and
// two lyric pages, the second half-way through.
TestSong ThreeSectionSong()
{
    TestSong song;
    song.states = {{1, "Start", 0.0, {}, {}}};
    int64_t from = 1;
    for (const Section& section : sections)
    {
        song.sections.push_back({section.id, section.name});
        song.states.push_back({section.state,
                               section.name,
                               sectionSeconds,
                               {{3, "vocals.ogg", 0.0}},
                               {{section.firstLine(), 0.0}, {section.secondLine(), secondPageSeconds}}});
        song.transitions.push_back({from, section.id, {section.state}});
        from = section.state;
    }
    return song;
}

std::string FramesFolder()
{
    const char* binary = std::getenv("LUMIVOX_BINARY_DIR");
    const std::string folder = std::string(binary ? binary : ".") + "/lyrics-frames/";
    std::filesystem::create_directories(folder);
    return folder;
}

// The page a lyrics view shows last, its lines joined.
std::string NewestPage(const ClsLyricsView& view)
{
    if (view.Lyrics().tail == nullptr) return "";
    std::string page;
    for (const auto* line = view.Lyrics().tail->value->Lines().head; line; line = line->next)
        page += (page.empty() ? "" : "\n") + std::string(line->value.text.CStr());
    return page;
}

// The operator's full-size lyrics view (not live) and the external window
// (live, cross-fading, zoomed) follow one arrangement player that plays a
// generated song through the real graph into a memory device; the player
// and the views' removal timers tick every 100 ms of sound, and the hand
// clock moves with them.
class LyricsPlaybackTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetContentFolder(folder.Path());
        std::filesystem::create_directories(folder.Path() + "audio/Song");
        ASSERT_TRUE(ClsDatabase::Instance().Open(ClsString::FromText((folder.Path() + "client.db").c_str()), 1000));
        const struct
        {
            const char* key;
            ClsVariant value;
        } settings[] = {{"smoothChanges", ClsVariant::FromInt(2)},
                        {"zoom", ClsVariant::FromReal(0.9)},
                        {"colourFrom", ClsVariant::FromInt(0x1E3C8C00)},
                        {"colourTo", ClsVariant::FromInt(0x7A1E5000)}};
        for (auto setting : settings)
            ASSERT_TRUE(ClsSettings::Instance().Set(ClsString::FromText(setting.key), setting.value));
        harness = std::make_unique<ViewHarness>(1280, 720);
    }
    void TearDown() override
    {
        external.reset();
        if (!operatorLyrics.IsEmpty()) harness->root->RemoveChild(operatorLyrics);
        operatorLyrics.Release();
        player.reset();
        audio.reset();
        harness.reset();
        ClsSettings::Destroy();
        ClsDatabase::Destroy();
        SetContentFolder("");
    }
    void SaveFrame(ClsView& view, const std::string& name)
    {
        ClsSurface surface;
        RenderView(view, surface);
        EXPECT_TRUE(WritePng(FramesFolder() + name + ".png", CapturePicture(surface))) << name;
    }

    UiFontFolderScope fonts;
    ClsTempFolder folder;
    ClsMessageLoop loop;
    std::unique_ptr<ViewHarness> harness;
    ClsCountingPowerRequest::Counts power;
    ClsMemoryWaveDevice* device = nullptr;
    std::unique_ptr<ClsMultiPlayer> audio;
    std::unique_ptr<ClsArrangementPlayer> player;
    std::unique_ptr<ClsExternalView> external;
    ClsPointer<ClsLyricsView> operatorLyrics;
    ClsRecordingController controller;
};
} // namespace

TEST_F(LyricsPlaybackTest, BothWindowsFollowTheSectionsAheadOfTheirVocals)
{
    ASSERT_TRUE(WriteVorbisFile(folder.Path() + "audio/Song/vocals.ogg", MakeClicks({0}, 44100, second / 2)));
    MemoryOutput memory = CreateMemoryOutput();
    device = memory.device;
    audio = std::make_unique<ClsMultiPlayer>(std::move(memory.output));
    player = std::make_unique<ClsArrangementPlayer>(*audio, std::make_unique<ClsCountingPowerRequest>(power), &loop);
    const ClsPointer<ClsSong> song = BuildSong(ThreeSectionSong());
    const ClsPointer<ClsArrangement> arrangement = BuildArrangement(song, {100, 101, 102});

    external = std::make_unique<ClsExternalView>();
    external->SetUp(*player);
    external->SetSize(1920, 1080, 0, ClsAnimatedValue::easeExponentialOut, 1.2);
    operatorLyrics = ClsPointer<ClsLyricsView>::FromObject(new ClsLyricsView());
    harness->root->AddChild(operatorLyrics);
    operatorLyrics->SetSize(1280, 720, 0, ClsAnimatedValue::easeExponentialOut, 1.2);
    ASSERT_TRUE(operatorLyrics->AttachToPlayer(*player, false));
    ClsLyricsView& externalLyrics = external->Lyrics();
    ASSERT_EQ(externalLyrics.FadeTimeMs(), 750);

    size_t queued = 0;
    player->controller = &controller;
    controller.nothingToPlay = [&]
    {
        if (queued < std::size(sections) &&
            player->SetNext(arrangement, EntryOf(arrangement, sections[queued].id),
                            SectionOf(song, sections[queued].id), ClsString(), {}, {}))
            ++queued;
    };
    controller.nothingToPlay();
    ASSERT_TRUE(player->Play());

    std::vector<uint64_t> shownAt(std::size(sections), 0);
    std::vector<bool> framed(std::size(sections), false);
    std::vector<uint64_t> fadeFrameAt(std::size(sections), 0);
    std::vector<bool> fadeFramed(std::size(sections), false);
    uint64_t played = 0;
    const auto afterBuffer = [&]
    {
        ++played;
        if (played % 2 != 0) return;
        harness->Advance(ClsArrangementPlayer::tickMs);
        player->OnMessage(0, 0);
        externalLyrics.OnMessage(0, 0);
        operatorLyrics->OnMessage(0, 0);
        harness->RunUntilIdle();
        const auto position = static_cast<int64_t>(player->PositionMs());
        for (size_t k = 0; k < std::size(sections); ++k)
        {
            const Section& section = sections[k];
            if (shownAt[k] == 0 && NewestPage(externalLyrics) == section.firstLine())
            {
                shownAt[k] = played * ClsAudioPlayerUnitWave::bufferFrames;
                fadeFrameAt[k] = TickCountMs() + fadeFrameDelayMs;
            }
            // Half-way through the external window's cross-fade from the page
            // before.
            if (k > 0 && !fadeFramed[k] && fadeFrameAt[k] != 0 && TickCountMs() >= fadeFrameAt[k])
            {
                fadeFramed[k] = true;
                const double incoming = TextOpacity(*external, section.firstLine());
                const double outgoing = TextOpacity(*external, sections[k - 1].secondLine());
                EXPECT_GT(incoming, 0.2) << section.name;
                EXPECT_LT(incoming, 0.8) << section.name;
                EXPECT_NEAR(incoming + outgoing, 1.0, 0.01) << section.name;
                SaveFrame(*external, section.name + "-external-crossfade");
            }
            if (framed[k] || player->currentState.IsEmpty() || player->currentState->id != section.state ||
                position < player->currentStart + frameDelayMs)
                continue;
            framed[k] = true;
            for (ClsView* window : {static_cast<ClsView*>(external.get()), static_cast<ClsView*>(harness->root.Get())})
            {
                const bool isExternal = window == external.get();
                EXPECT_EQ(TextOpacity(*window, section.firstLine()), 1.0) << section.name << ' ' << isExternal;
                EXPECT_EQ(TextOpacity(*window, section.secondLine()), 1.0) << section.name << ' ' << isExternal;
                SaveFrame(*window, section.name + (isExternal ? "-external" : "-operator"));
            }
            EXPECT_EQ(TextOpacity(*external, "umi"), 0.0) << "no word mark while playing";
        }
    };
    // Into the last section's silence, before the walk ends the song.
    const auto buffers = static_cast<uint64_t>((0.5 + sectionSeconds * 2.0 + 2.0) * 20.0);
    ASSERT_TRUE(PlayPaced(*audio, *device, buffers, afterBuffer));

    for (size_t k = 0; k < std::size(sections); ++k)
    {
        EXPECT_TRUE(framed[k]) << sections[k].name;
        EXPECT_EQ(fadeFramed[k], k > 0) << sections[k].name;
    }
    const std::vector<uint64_t> heard = ClickPeaks(Channel(device->Recording(), 2, 0), second / 8);
    ASSERT_EQ(heard.size(), std::size(sections));
    for (size_t k = 0; k < std::size(sections); ++k)
    {
        ASSERT_NE(shownAt[k], 0u) << sections[k].name;
        const double lead = (static_cast<double>(heard[k]) - static_cast<double>(shownAt[k])) / second;
        EXPECT_GT(lead, 0.0) << sections[k].name;
        EXPECT_LE(lead, 1.5) << sections[k].name;
    }

    // Stopped: the pages go and the word mark comes back.
    player->Stop(true);
    harness->Advance(1000);
    externalLyrics.OnMessage(0, 0);
    EXPECT_EQ(TextOpacity(*external, "umi"), 1.0) << "the word mark's middle run";
    EXPECT_EQ(TextOpacity(*external, sections[2].secondLine()), 0.0);
    SaveFrame(*external, "stopped-external");
}
