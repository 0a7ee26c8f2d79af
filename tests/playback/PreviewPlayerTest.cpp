// Song previews played through the memory device, fetched from the network
// tests' content server on 127.0.0.1 in place of port 80 when missing.
#include "playback/PreviewPlayer.h"
#include "data/Database.h"
#include "data/Settings.h"
#include "net/LocalServer.h"
#include "net/SocketPump.h"
#include "net/TestHooks.h"
#include "platform/ContentFolder.h"
#include "playback/AudioEncoder.h"
#include "playback/SourceTestSupport.h"
#include "tests/support/OfflineRender.h"
#include "tests/support/SoundAnalysis.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

namespace
{
constexpr uint64_t second = 44100;

ClsString Str(const std::string& text)
{
    return ClsString::FromText(text.c_str());
}

class PreviewPlayerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetContentFolder(content.Path());
        ASSERT_TRUE(ClsDatabase::Instance().Open(Str(content.Path() + "client.db"), 1000));
        ClsVariant host = ClsVariant::FromString(Str("127.0.0.1"));
        ASSERT_TRUE(ClsSettings::Instance().Set(Str("data_host"), host));
        ASSERT_TRUE(server.Start("content_server.py",
                                 {"--port", std::to_string(TestHttpPort()), "--root", served.Path()}));
        player = std::make_unique<ClsPreviewPlayer>(
            [this]
            {
                MemoryOutput memory = CreateMemoryOutput();
                device = memory.device;
                return std::move(memory.output);
            });
    }
    void TearDown() override
    {
        player.reset();
        server.Stop();
        ClsSettings::Destroy();
        ClsDatabase::Destroy();
        SetContentFolder("");
    }

    // The file the server holds under the remote path.
    std::string Served(const std::string& remotePath) const { return served.Path() + remotePath.substr(1); }
    void Serve(const std::string& remotePath, double hertz, const std::string& fault = "")
    {
        const std::string path = Served(remotePath);
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        ASSERT_TRUE(WriteMp3File(path, MakeTones({hertz, hertz}, 44100, second)));
        if (!fault.empty()) served.File(remotePath.substr(1) + ".fault", fault);
    }
    std::string Local(const std::string& directory) const
    {
        return content.Path() + "audio/" + directory + "/Preview.mp3";
    }
    std::vector<std::string> Requests() const { return ReadLines(served.Path() + "requests.log"); }
    void Fetch()
    {
        ASSERT_TRUE(PumpSocketsUntil([&] { return !player->IsFetching(); }));
    }
    // The left channel of the next buffers the device plays.
    std::vector<float> Heard(uint64_t buffers)
    {
        device->ClearRecording();
        EXPECT_TRUE(device->PlayBuffers(buffers));
        return Channel(device->Recording(), 2, 0);
    }
    bool Sounding() const { return player->Output() && player->Output()->IsPlaying(); }

    ClsTempFolder content;
    ClsTempFolder served;
    ClsLocalServer server;
    ClsLogCapture log;
    ClsMemoryWaveDevice* device = nullptr;
    std::unique_ptr<ClsPreviewPlayer> player;
    const ClsString title = Str("Morning Light");
};

// A quiet recording saved as WAV: its samples hold false MPEG frame headers.
bool WriteQuietWav(const std::string& path)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    ClsTestSound quiet = MakeTones({110.0, 110.0}, 44100, second);
    for (float& sample : quiet.samples)
        sample *= 0.002f;
    return WriteWavFile(path, quiet);
}

void WriteText(const std::string& path, const char* text)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream file(path, std::ios::binary);
    file << text;
}

// Songs up to 290 are fetched from the first content path, later ones from
// the second; a folder name is percent-encoded in the request and kept as
// it is on disk. A second preview reuses the output.
TEST_F(PreviewPlayerTest, AMissingPreviewIsFetchedFromItsSongsPathStoredAndPlayed)
{
    const struct
    {
        int64_t id;
        const char* directory;
        const char* requested;
        double hertz;
    } cases[] = {
        {290, "abc", "/contentV1/audio/abc/Preview.mp3", 440.0},
        {291, "def", "/contentV2/audio/def/Preview.mp3", 550.0},
        {17, "my song", "/contentV1/audio/my%20song/Preview.mp3", 660.0},
    };
    ClsAudioPlayerUnitWave* output = nullptr;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.directory);
        Serve(std::string("/") + (c.id <= 290 ? "contentV1" : "contentV2") + "/audio/" + c.directory +
                  "/Preview.mp3",
              c.hertz);
        EXPECT_TRUE(player->Play(c.id, Str(c.directory), title));
        EXPECT_TRUE(player->IsFetching());
        Fetch();
        EXPECT_EQ(Requests().back(), c.requested);
        EXPECT_TRUE(std::filesystem::is_regular_file(Local(c.directory)));
        EXPECT_FALSE(std::filesystem::exists(Local(c.directory) + ".part"));
        ASSERT_TRUE(Sounding());
        EXPECT_NEAR(DominantFrequency(Heard(10)), c.hertz, 1.0);
        if (!output) output = player->Output();
        EXPECT_EQ(player->Output(), output);
    }
    EXPECT_EQ(Requests().size(), 3u);
}

// A preview on disk plays at once without a request; mono at 48 kHz it
// comes out at its own pitch and length on both channels.
TEST_F(PreviewPlayerTest, APresentMono48kHzPreviewPlaysAtItsPitchAndLengthWithoutARequest)
{
    std::filesystem::create_directories(content.Path() + "audio/abc");
    ASSERT_TRUE(WriteMp3File(Local("abc"), MakeTones({440.0}, 48000, 48000)));
    EXPECT_TRUE(player->Play(290, Str("abc"), title));
    EXPECT_FALSE(player->IsFetching());
    ASSERT_TRUE(Sounding());
    ASSERT_TRUE(device->PlayBuffers(30));
    const std::vector<int16_t> recording = device->Recording();
    const std::vector<float> left = Channel(recording, 2, 0);
    EXPECT_EQ(left, Channel(recording, 2, 1));
    EXPECT_NEAR(DominantFrequency(std::vector<float>(left.begin(), left.begin() + second)), 440.0, 0.5);
    uint64_t first = left.size(), last = 0;
    for (uint64_t i = 0; i < left.size(); ++i)
        if (std::fabs(left[i]) > 0.01f)
        {
            first = std::min(first, i);
            last = i;
        }
    EXPECT_LT(first, 64u);
    EXPECT_NEAR(static_cast<double>(last - first), static_cast<double>(second), 64.0);
    EXPECT_TRUE(Requests().empty());
}

// A fetch that ends after its Play was stopped, or replaced by another
// song's, starts nothing: the operator hears what they chose last.
TEST_F(PreviewPlayerTest, AFetchThatEndsAfterStopOrAnotherPlayStartsNothing)
{
    Serve("/contentV1/audio/slow/Preview.mp3", 440.0, "delay 300");
    Serve("/contentV2/audio/fast/Preview.mp3", 660.0);

    EXPECT_TRUE(player->Play(10, Str("slow"), title));
    player->Stop();
    EXPECT_FALSE(player->IsFetching());
    ASSERT_TRUE(PumpSocketsUntil([&] { return std::filesystem::exists(Local("slow")); }));
    EXPECT_FALSE(Sounding());

    std::filesystem::remove(Local("slow"));
    EXPECT_TRUE(player->Play(10, Str("slow"), title));
    EXPECT_TRUE(player->Play(300, Str("fast"), title));
    Fetch();
    ASSERT_TRUE(Sounding());
    ASSERT_TRUE(PumpSocketsUntil([&] { return std::filesystem::exists(Local("slow")); }));
    const std::vector<float> heard = Heard(10);
    EXPECT_NEAR(DominantFrequency(heard), 660.0, 1.0);
    EXPECT_LT(ToneAmplitude(heard, 440.0), 0.01);
}

// A 404 or a body cut short plays nothing and stores nothing, so the next
// Play asks again and then plays.
TEST_F(PreviewPlayerTest, AFailedFetchPlaysNothingLeavesNoFileAndIsMadeAgain)
{
    const struct
    {
        const char* directory;
        const char* fault;
    } cases[] = {{"missing", "status 404"}, {"cut", "cut"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.directory);
        const std::string remote = std::string("/contentV1/audio/") + c.directory + "/Preview.mp3";
        Serve(remote, 440.0, c.fault);
        const size_t before = Requests().size();
        EXPECT_TRUE(player->Play(5, Str(c.directory), title));
        Fetch();
        EXPECT_FALSE(Sounding());
        EXPECT_FALSE(std::filesystem::exists(Local(c.directory)));
        EXPECT_FALSE(std::filesystem::exists(Local(c.directory) + ".part"));
        EXPECT_NE(log.Take().find("Failed to open file: " + Local(c.directory)), std::string::npos);
        EXPECT_STREQ(player->error.CStr(), "The preview cannot be fetched.");

        std::filesystem::remove(Served(remote) + ".fault");
        EXPECT_TRUE(player->Play(5, Str(c.directory), title));
        Fetch();
        EXPECT_EQ(Requests().size(), before + 2);
        ASSERT_TRUE(Sounding());
        EXPECT_NEAR(DominantFrequency(Heard(10)), 440.0, 1.0);
    }
}

// A fetched preview that is not MPEG audio (a WAV file holds false frame
// headers) is refused with the reason, never played, and not kept: the next
// press fetches it again.
TEST_F(PreviewPlayerTest, AFetchedPreviewThatCannotBePlayedIsRefusedAndNotKept)
{
    const std::string remote = "/contentV1/audio/wave/Preview.mp3";
    ASSERT_TRUE(WriteQuietWav(Served(remote)));
    for (int press = 1; press <= 2; ++press)
    {
        SCOPED_TRACE(press);
        EXPECT_TRUE(player->Play(5, Str("wave"), title));
        Fetch();
        EXPECT_FALSE(Sounding());
        EXPECT_STREQ(player->error.CStr(), "The preview of \"Morning Light\" cannot be played.");
        EXPECT_FALSE(std::filesystem::exists(Local("wave")));
        EXPECT_EQ(Requests().size(), static_cast<size_t>(press));
    }
}

// A folder name from the server that is not a plain name is neither
// fetched nor looked for outside the audio folder.
TEST_F(PreviewPlayerTest, AFolderNameThatIsNotPlainPlaysNothing)
{
    std::filesystem::create_directories(content.Path() + "x");
    ASSERT_TRUE(WriteMp3File(content.Path() + "x/Preview.mp3", MakeTones({440.0, 440.0}, 44100, second)));
    for (const char* directory : {"../x", "a/b", "", "a\\b"})
    {
        SCOPED_TRACE(directory);
        EXPECT_FALSE(player->Play(5, Str(directory), title));
        EXPECT_FALSE(player->error.IsEmpty());
        EXPECT_FALSE(player->IsFetching());
        EXPECT_FALSE(Sounding());
        EXPECT_NE(log.Take().find("is not a plain name"), std::string::npos);
    }
    EXPECT_TRUE(Requests().empty());
    player->Stop();
}

// A preview that cannot be played, nor fetched again, is refused at once,
// with the reason, and what played before is stopped: nothing is left
// looking as if it played.
TEST_F(PreviewPlayerTest, APreviewThatCannotBePlayedIsRefusedWithTheReason)
{
    std::filesystem::create_directories(content.Path() + "audio/good");
    ASSERT_TRUE(WriteMp3File(Local("good"), MakeTones({440.0, 440.0}, 44100, second)));
    WriteText(Local("broken"), "not a sound file at all");
    ASSERT_TRUE(WriteQuietWav(Local("wave")));
    const struct
    {
        const char* name;
        const char* directory;
        bool hostSet;
        const char* reason;
    } cases[] = {
        {"unreadable file", "broken", false, "no content server"},
        {"WAV file", "wave", false, "no content server"},
        {"no content server", "absent", false, "no content server"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ClsVariant host = ClsVariant::FromString(Str(c.hostSet ? "127.0.0.1" : ""));
        ASSERT_TRUE(ClsSettings::Instance().Set(Str("data_host"), host));
        ASSERT_TRUE(player->Play(1, Str("good"), title));
        ASSERT_TRUE(Sounding());
        EXPECT_FALSE(player->Play(2, Str(c.directory), title));
        EXPECT_NE(std::string(player->error.CStr()).find(c.reason), std::string::npos) << player->error.CStr();
        EXPECT_FALSE(Sounding());
        EXPECT_FALSE(player->IsFetching());
    }
    EXPECT_TRUE(Requests().empty());
}

// A preview stored by an earlier version that checked less (a WAV file, or
// no sound at all) is fetched again at the next press, like a missing one,
// and plays; one the server still holds spoilt is refused after its one
// fetch, named by its song, not by its path, and not kept.
TEST_F(PreviewPlayerTest, AStoredPreviewThatCannotBePlayedIsFetchedAgainOnce)
{
    const struct
    {
        const char* directory;
        bool servedGood;
    } cases[] = {{"wave", true}, {"broken", true}, {"spoilt", false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.directory);
        if (std::string(c.directory) == "broken")
            WriteText(Local(c.directory), "not a sound file at all");
        else
            ASSERT_TRUE(WriteQuietWav(Local(c.directory)));
        const std::string remote = std::string("/contentV1/audio/") + c.directory + "/Preview.mp3";
        if (c.servedGood)
            Serve(remote, 550.0);
        else
            ASSERT_TRUE(WriteQuietWav(Served(remote)));
        const size_t before = Requests().size();
        EXPECT_TRUE(player->Play(5, Str(c.directory), title));
        EXPECT_TRUE(player->IsFetching());
        Fetch();
        EXPECT_EQ(Requests().size(), before + 1);
        if (c.servedGood)
        {
            ASSERT_TRUE(Sounding());
            EXPECT_NEAR(DominantFrequency(Heard(10)), 550.0, 1.0);
            EXPECT_TRUE(player->error.IsEmpty()) << player->error.CStr();
            continue;
        }
        EXPECT_FALSE(Sounding());
        EXPECT_STREQ(player->error.CStr(), "The preview of \"Morning Light\" cannot be played.");
        EXPECT_FALSE(std::filesystem::exists(Local(c.directory)));
    }
}

// Previews replaced and stopped while the device takes buffers as fast as
// the output renders them: the MP3 units are stopped, detached and deleted
// without a render in between (the sanitizers watch).
TEST_F(PreviewPlayerTest, StopAndReplaceNeverMeetARender)
{
    for (const char* directory : {"a", "b"})
    {
        std::filesystem::create_directories(content.Path() + "audio/" + directory);
        ASSERT_TRUE(WriteMp3File(Local(directory), MakeTones({440.0, 440.0}, 44100, second / 4)));
    }
    EXPECT_TRUE(player->Play(1, Str("a"), title));
    ASSERT_TRUE(Sounding());
    std::atomic<bool> done{false};
    std::thread card(
        [&]
        {
            while (!done.load())
            {
                if (!device->PlayBuffer()) std::this_thread::yield();
            }
        });
    for (int32_t round = 0; round < 40; ++round)
    {
        EXPECT_TRUE(player->Play(1, Str(round % 2 ? "a" : "b"), title));
        if (round % 3 == 0)
        {
            player->Stop();
        }
    }
    EXPECT_TRUE(player->Play(1, Str("a"), title));
    done.store(true);
    card.join();
    EXPECT_TRUE(Sounding());
}

} // namespace
