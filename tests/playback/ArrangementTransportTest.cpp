#include "accounts/Session.h"
#include "data/Change.h"
#include "data/Database.h"
#include "data/Recordset.h"
#include "foundation/Log.h"
#include "library/DatabaseUpgrade.h"
#include "net/DataManager.h"
#include "net/LocalServer.h"
#include "net/SocketPump.h"
#include "net/TestCertificates.h"
#include "net/TestHooks.h"
#include "support/ManualClock.h"
#include "support/RefusedChanges.h"
#include "tests/playback/ArrangementTestSupport.h"
#include "toolkit/MessageView.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

namespace
{
const int64_t verse = 100, chorus = 101;

std::string Last(const ClsRecordingDisplay& display, const std::string& prefix)
{
    const std::vector<std::string> found = display.Of(prefix);
    return found.empty() ? "" : found.back();
}
} // namespace

// With the chorus's state handed over and its words due at 10 s, the next
// line leads with its page at 4.4 s and the lyric turns over half a second
// before the words.
TEST_F(ArrangementPlayerTest, LyricTurnsOverHalfASecondBeforeTheTarget)
{
    TestSong description = DefaultSong();
    description.states[1].duration = 1.5;
    description.states[3].pages = {{"Chorus", 0.0}, {"Chorus late", 4.4}};
    song = BuildSong(description);
    arrangement = BuildArrangement(song, {verse, chorus});
    MakePlayer();
    controller.nothingToPlay = [&] { Next(arrangement, chorus); };
    ASSERT_TRUE(Next(arrangement, verse));
    ASSERT_TRUE(player->Play());
    RunTo(9400);
    EXPECT_EQ(player->lyricSwitch, 10000);
    EXPECT_TRUE(player->advanced);
    EXPECT_EQ(Last(display, "next:"), "next:Chorus late");
    EXPECT_EQ(Last(display, "lyric:"), "lyric:Verse B");
    TickAt(9500);
    EXPECT_EQ(Last(display, "lyric:"), "lyric:Chorus");
    EXPECT_EQ(Last(display, "next:"), "next:");
}

// The current state's pages are read half a second ahead of the clock, as
// the target's are: a page shows as the next line once it is less than 5 s
// away, and moves from the next line to the lyric half a second before its
// time.
TEST_F(ArrangementPlayerTest, NextLineShowsAPageLessThanFiveSecondsAway)
{
    TestSong description = DefaultSong();
    description.states[2] = {20, "Verse", 20.0, {{1, "verse.ogg", 0.0}}, {{"V0", 0.0}, {"V12", 12.0}}};
    song = BuildSong(description);
    arrangement = BuildArrangement(song, {verse});
    MakePlayer();
    ASSERT_TRUE(Next(arrangement, verse));
    ASSERT_TRUE(player->Play());
    RunTo(9000); // 6.5 s into the verse, which started at 2.5 s
    EXPECT_EQ(player->currentStart, 2500);
    EXPECT_EQ(Last(display, "lyric:"), "lyric:V0");
    EXPECT_TRUE(display.Of("next:V12").empty());
    TickAt(9500);
    EXPECT_EQ(Last(display, "next:"), "next:V12");
    RunTo(13900);
    EXPECT_EQ(Last(display, "lyric:"), "lyric:V0");
    TickAt(14000);
    EXPECT_EQ(Last(display, "lyric:"), "lyric:V12");
    EXPECT_EQ(Last(display, "next:"), "next:");
}

TEST_F(ArrangementPlayerTest, KeyIsToldOnceWhenItChanges)
{
    arrangement->capoPosition = 2;
    arrangement->pitchChange = -1;
    MakePlayer();
    ASSERT_TRUE(Next(arrangement, verse));
    ASSERT_TRUE(player->Play());
    RunTo(3000);
    EXPECT_EQ(display.Of("key:"), std::vector<std::string>{"key:G,-1,2"});
    player->Stop(true);
    EXPECT_EQ(display.Of("key:"), (std::vector<std::string>{"key:G,-1,2", "key:,0,0"}));
}

TEST_F(ArrangementPlayerTest, FadeDownToSilenceStopsAndTellsTheController)
{
    MakePlayer();
    ASSERT_TRUE(Next(arrangement, verse));
    ASSERT_TRUE(player->Play());
    ASSERT_TRUE(player->Fade(false));
    {
        std::lock_guard lock(audio->Output().Mutex());
        audio->MasterVolume().gain = 0.0f;
    }
    controller.events.clear();
    TickAt(100);
    EXPECT_EQ(controller.events, (std::vector<std::string>{"stopped", "fade down", "stopped"}));
    EXPECT_FALSE(player->playing);
    EXPECT_EQ(Last(display, "lyric:"), "lyric:");
}

TEST_F(ArrangementPlayerTest, FadeStepsSpeedUpToTheFastest)
{
    MakePlayer();
    ASSERT_TRUE(Next(arrangement, verse));
    ASSERT_TRUE(player->Play());
    struct
    {
        bool up;
        bool accepted;
        int32_t step;
        float mult;
        float target;
    } cases[] = {
        {true, true, 1, 1.0f / 1.0004f, 1.0f}, {true, true, 2, 1.0f / 1.002f, 1.0f},
        {true, true, 3, 1.0f / 1.01f, 1.0f},   {true, false, 3, 1.0f / 1.01f, 1.0f},
        {false, true, -1, 1.0f / 1.0004f, 0.0f}, // a fade down after a fade up starts slowest
        {false, true, -2, 1.0f / 1.002f, 0.0f},  {true, true, 1, 1.0004f, 1.0f},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(player->Fade(c.up), c.accepted) << c.step;
        EXPECT_EQ(audio->fadeStep, c.step);
        EXPECT_FLOAT_EQ(audio->MasterVolume().mult, c.mult) << c.step;
        EXPECT_EQ(audio->MasterVolume().target, c.target) << c.step;
    }
}

// Nothing plays, so the machine may sleep: no request is left held.
TEST_F(ArrangementPlayerTest, PlayWithNothingQueuedTellsTheControllerAtOnce)
{
    MakePlayer();
    EXPECT_FALSE(player->Play());
    EXPECT_EQ(controller.events, std::vector<std::string>{"nothing"});
    EXPECT_FALSE(player->playing);
    EXPECT_TRUE(audio->calls.empty());
    EXPECT_EQ(power.sets, 0);
    EXPECT_EQ(power.outstanding, 0);
}

// The machine is kept awake by one request however often Play comes: Play
// after EnterIdle must not leave a second one behind when Stop clears.
TEST_F(ArrangementPlayerTest, OnePowerRequestIsHeldFromPlayToStop)
{
    MakePlayer();
    ASSERT_TRUE(Next(arrangement, verse));
    ASSERT_TRUE(player->Play());
    EXPECT_EQ(power.outstanding, 1);
    player->EnterIdle();
    EXPECT_EQ(controller.events.back(), "idle");
    // Idle keeps what was queued.
    ASSERT_TRUE(player->Play());
    ASSERT_TRUE(player->Play());
    EXPECT_EQ(power.outstanding, 1);
    player->Stop(true);
    EXPECT_EQ(power.sets, 1);
    EXPECT_EQ(power.outstanding, 0);
    ASSERT_TRUE(Next(arrangement, verse));
    ASSERT_TRUE(player->Play());
    player->Stop(true);
    EXPECT_EQ(power.sets, 2);
    EXPECT_EQ(power.outstanding, 0);
}

// Without a system bus the request is refused, logged once, and playback
// goes on.
TEST_F(ArrangementPlayerTest, MissingSystemBusIsLoggedOnce)
{
    const std::string logPath = folder.Path() + "test.log";
    ClsLog::Open(logPath.c_str(), false);
    const char* old = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
    const std::string saved = old ? old : "";
    setenv("DBUS_SYSTEM_BUS_ADDRESS", ("unix:path=" + folder.Path() + "no-bus").c_str(), 1);
    audio = std::make_unique<ClsRecordingMultiPlayer>();
    player = std::make_unique<ClsArrangementPlayer>(*audio, ClsPowerRequest::CreateSystem(), &loop);
    for (int round = 0; round < 2; ++round)
    {
        ASSERT_TRUE(Next(arrangement, verse));
        ASSERT_TRUE(player->Play());
        EXPECT_TRUE(player->playing);
        player->Stop(true);
    }
    if (old)
        setenv("DBUS_SYSTEM_BUS_ADDRESS", saved.c_str(), 1);
    else
        unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
    ClsLog::Close();
    std::ifstream file(logPath);
    std::stringstream text;
    text << file.rdbuf();
    const std::string log = text.str();
    const size_t first = log.find("The machine may sleep during playback");
    ASSERT_NE(first, std::string::npos) << log;
    EXPECT_EQ(log.find("The machine may sleep during playback", first + 1), std::string::npos);
}

TEST_F(ArrangementPlayerTest, CreditsNameTheSongInTheIntroAndTheLicenceElsewhere)
{
    TestSong description = DefaultSong();
    song = BuildSong(description);
    song->composer = ClsString::FromText("Composer");
    auto fact = ClsPointer<ClsSongFact>::FromObject(new ClsSongFact);
    fact->name = ClsString::FromText("CCLI");
    fact->value = ClsString::FromText("77");
    song->facts.Add(fact);
    arrangement = BuildArrangement(song, {verse});
    struct
    {
        const char* licence;
        uint64_t at;
        std::string credits;
    } cases[] = {
        {nullptr, 0, "Test Song\nComposer\nCCLI #77"},
        {nullptr, 2500, ""},
        {"123456", 2500, "\n\n\nCCLI: #123456"},
    };
    for (const auto& c : cases)
    {
        if (c.licence) SetSetting("ccliNumber", ClsVariant::FromText(c.licence));
        MakePlayer();
        display.credits = "unset";
        ASSERT_TRUE(Next(arrangement, verse));
        ASSERT_TRUE(player->Play());
        RunTo(c.at);
        EXPECT_EQ(display.credits, c.credits) << c.at;
    }
}

// Once idle and played out, the tick stops the output and its own timer
// from inside that tick; the loop goes on running other messages.
TEST_F(ArrangementPlayerTest, TickStopsItsOwnTimer)
{
    struct Probe : ClsMessageTarget
    {
        bool OnMessage(int32_t, uint64_t) override
        {
            ran = true;
            return true;
        }
        std::atomic<bool> ran{false};
    } probe;
    MakePlayer();
    ASSERT_TRUE(Next(arrangement, verse));
    ASSERT_TRUE(player->Play());
    player->EnterIdle();
    audio->playedOut = true;
    const int32_t asked = audio->playedOutAsked;
    loop.Start(0);
    const auto waitFor = [](const std::function<bool()>& condition)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!condition() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        return condition();
    };
    EXPECT_TRUE(waitFor([&] { return audio->playedOutAsked > asked; }));
    ASSERT_TRUE(loop.Post(&probe, 0, 0));
    EXPECT_TRUE(waitFor([&] { return probe.ran.load(); }));
    loop.Stop();
    EXPECT_FALSE(audio->Output().IsPlaying());
}

// A play is kept with the change that sends it to the server, or neither is;
// the operator is told why, whatever kept it: its change refused as on a
// full disk, no client id to give the play an id, its song's purchases
// unread. One database for every case, as its making takes most of the time.
TEST_F(ArrangementPlayerTest, APlayThatCannotBeKeptWithItsChangeKeepsNothingAndSaysWhy)
{
    ASSERT_NO_FATAL_FAILURE(LogInWithStoredSong());
    ClsDatabase& database = ClsDatabase::Instance();
    const int32_t clientId = database.ClientId();
    const auto execute = [&](const char* sql) { ASSERT_TRUE(database.Execute(ClsString::FromText(sql))); };
    const struct
    {
        const char* name;
        std::function<void()> fault;
        std::function<void()> mend;
        const char* cause;
    } cases[] = {
        {"change refused", [] { RefuseChanges(ClsChange::TablePlays); },
         [] { AcceptChanges(ClsChange::TablePlays); }, "database or disk is full"},
        {"no client id", [&] { database.ForgetClientId(); }, [&] { database.SetClientId(clientId); },
         "this computer is not registered with the Lumivox server yet"},
        {"purchases unread", [&] { execute("ALTER TABLE ProductItems RENAME TO Hidden"); },
         [&] { execute("ALTER TABLE Hidden RENAME TO ProductItems"); }, "no such table: ProductItems"},
    };
    MakePlayer();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(c.fault());
        ASSERT_TRUE(Next(arrangement, verse));
        ASSERT_TRUE(player->Play());
        player->Stop(true);
        ASSERT_NO_FATAL_FAILURE(c.mend());
        EXPECT_EQ(Count("SELECT COUNT(*) FROM Plays"), 0);
        EXPECT_EQ(Count("SELECT COUNT(*) FROM Changes"), 0);
        EXPECT_EQ(std::string(ClsMessageView::Instance()->Message().Text().CStr()),
                  std::string("Failed to record the song's play: ") + c.cause);
    }
    ClsMessageView::ReleaseShared();
    LogOut();
}

// The same cause is told once, not after every song: each message covers
// the transport until it is dismissed, all through a service. Another cause
// is told again.
TEST_F(ArrangementPlayerTest, APlayThatCannotBeKeptIsToldOnceForEachCause)
{
    ASSERT_NO_FATAL_FAILURE(LogInWithStoredSong());
    ClsDatabase& database = ClsDatabase::Instance();
    const int32_t clientId = database.ClientId();
    MakePlayer();
    const auto playAndStop = [&]
    {
        ClsMessageView::ReleaseShared();
        ASSERT_TRUE(Next(arrangement, verse));
        ASSERT_TRUE(player->Play());
        player->Stop(true);
    };
    RefuseChanges(ClsChange::TablePlays);
    ASSERT_NO_FATAL_FAILURE(playAndStop());
    ASSERT_FALSE(ClsMessageView::Instance().IsEmpty());
    ASSERT_NO_FATAL_FAILURE(playAndStop());
    EXPECT_TRUE(ClsMessageView::Instance().IsEmpty()) << ClsMessageView::Instance()->Message().Text().CStr();
    AcceptChanges(ClsChange::TablePlays);
    database.ForgetClientId();
    ASSERT_NO_FATAL_FAILURE(playAndStop());
    database.SetClientId(clientId);
    ASSERT_FALSE(ClsMessageView::Instance().IsEmpty());
    EXPECT_EQ(std::string(ClsMessageView::Instance()->Message().Text().CStr()),
              "Failed to record the song's play: this computer is not registered with the Lumivox server yet");
    EXPECT_EQ(Count("SELECT COUNT(*) FROM Plays"), 0);
    ClsMessageView::ReleaseShared();
    LogOut();
}

// A song whose first file cannot be played was never heard: it is no play.
TEST_F(ArrangementPlayerTest, ASongThatCannotStartIsNotRecordedAsPlayed)
{
    ASSERT_NO_FATAL_FAILURE(LogInWithStoredSong());
    MakePlayer();
    audio->failing = true;
    ASSERT_TRUE(Next(arrangement, verse));
    player->Play();
    EXPECT_FALSE(player->playing);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM Plays"), 0);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM Changes"), 0);
    LogOut();
}

// Stop records the play and schedules the upload of the recorded changes:
// 3 s later the play goes up to the server, and not while the player plays.
TEST_F(ArrangementPlayerTest, StopRecordsThePlayAndUploadsItAfterTheDelay)
{
    ASSERT_NO_FATAL_FAILURE(LogInWithStoredSong());
    ASSERT_TRUE(ClsTestCertificates::Get().ok);
    ClsTestCertificates::Get().TrustTestCa();
    ClsLocalServer server;
    ASSERT_TRUE(server.Start("rest_server.py", {"--port", std::to_string(TestHttpsPort()), "--cert",
                                                ClsTestCertificates::Get().Pem("server"), "--key",
                                                ClsTestCertificates::Get().Key("server"), "--log",
                                                folder.Path() + "requests.log"}));
    ManualClock clock;
    ClsDataManagerHost host;
    host.hasInternetConnection = [] { return true; };
    host.playerBusy = [this] { return player->playing || player->idle; };
    host.coreLoop = &loop;
    ClsDataManager::SetHost(host);
    ClsDataManager* manager = ClsDataManager::Instance();
    MakePlayer();
    ASSERT_TRUE(Next(arrangement, verse));
    ASSERT_TRUE(player->Play());
    player->Stop(true);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM Plays WHERE idUser = 7 AND idSong = 1 AND subscribed = 1"), 1);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM Changes WHERE idTable = 1 AND idUser = 7 AND \"change\" = 1"), 1);
    // Stopped again, nothing is current: no second record.
    player->Stop(true);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM Plays"), 1);

    clock.Advance(ClsDataManager::uploadDelayMs - 1);
    manager->OnMessage(0, 0);
    EXPECT_EQ(manager->Queue().count, 0u);
    clock.Advance(1);
    manager->OnMessage(0, 0);
    ASSERT_NE(manager->Queue().count, 0u);
    EXPECT_TRUE(PumpSocketsUntil([&] { return manager->Queue().count == 0; }));
    const std::string log = ReadWholeFile(folder.Path() + "requests.log");
    const size_t upload = log.find("PATCH\t/changes/");
    ASSERT_NE(upload, std::string::npos) << log;
    EXPECT_NE(log.find("\"idTable\":1", upload), std::string::npos) << log;
    LogOut();
}
