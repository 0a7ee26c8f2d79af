#pragma once
#include "foundation/MessageLoop.h"
#include "foundation/Variant.h"
#include "library/Arrangement.h"
#include "library/Song.h"
#include "platform/PowerRequest.h"
#include "playback/ArrangementPlayer.h"
#include "playback/MultiPlayer.h"
#include "tests/platform/TempFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// Songs described in the tests' own terms, turned into library records.
struct TestRegion
{
    int32_t type;
    std::string file;
    double offset;
};

struct TestPage
{
    std::string lyrics;
    double offset;
};

struct TestState
{
    int64_t id;
    std::string name;
    double duration;
    std::vector<TestRegion> regions;
    std::vector<TestPage> pages;
};

struct TestTransition
{
    int64_t from;
    int64_t section;
    std::vector<int64_t> states;
};

struct TestSong
{
    int64_t id = 1;
    // The folder of its files below the content folder's audio/.
    std::string directory = "Song";
    std::string title = "Test Song";
    std::string key = "G";
    std::vector<std::pair<int64_t, std::string>> sections;
    std::vector<TestState> states;
    std::vector<TestTransition> transitions;
};

// Sections 100 Verse, 101 Chorus, 102 End; from the first state (1) Intro
// (2 s) leads into Verse (8 s, vocals 0.25 s early), which repeats or goes
// on to Chorus (4 s), which repeats or ends with End (2 s).
TestSong DefaultSong();
ClsPointer<ClsSong> BuildSong(const TestSong& song);
ClsPointer<ClsSection> SectionOf(const ClsPointer<ClsSong>& song, int64_t id);
// An arrangement of the song with one entry per section id, in that order.
ClsPointer<ClsArrangement> BuildArrangement(const ClsPointer<ClsSong>& song, std::vector<int64_t> sectionIds);
ClsPointer<ClsArrangementSection> EntryOf(const ClsPointer<ClsArrangement>& arrangement, int64_t sectionId);

// The one integer the query answers; -1 when it fails.
int64_t Count(const char* sql);
// Brings the test database up to date and logs user 7 in, with the songs'
// song 1 stored and not bought, so that stopping records a play.
void LogInWithStoredSong();
void LogOut();

// The multi-track player with its track files left unopened: Queue records
// the call, and the clock and the end of the output are the test's.
class ClsRecordingMultiPlayer : public ClsMultiPlayer
{
public:
    struct Call
    {
        std::string file; // the name below the song's folder
        uint64_t frame;
        int32_t kind;
        float level;
        float gain;
        uint64_t atMs; // the clock when it was queued
    };

    ClsRecordingMultiPlayer();
    bool Queue(const ClsString& path, uint64_t startOffset, int32_t trackKind, float level, float gain) override;
    uint64_t Position() override;
    // The test's clock, as though nothing were held between feed and output.
    uint64_t DeliveredPosition() override { return Position(); }
    bool PlayedOut() override
    {
        ++playedOutAsked;
        return playedOut;
    }

    std::vector<Call> calls;
    uint64_t positionMs = 0;
    bool playedOut = false;
    std::atomic<int32_t> playedOutAsked{0};
    bool failing = false;
};

// Counts like the platform's requests do: each Set needs a Clear.
class ClsCountingPowerRequest : public ClsPowerRequest
{
public:
    struct Counts
    {
        int32_t sets = 0;
        int32_t clears = 0;
        int32_t outstanding = 0;
    };
    explicit ClsCountingPowerRequest(Counts& shared) : counts(shared) {}
    bool Set(std::string& /*error*/) override
    {
        ++counts.sets;
        ++counts.outstanding;
        return true;
    }
    void Clear() override
    {
        ++counts.clears;
        if (counts.outstanding > 0) --counts.outstanding;
    }

private:
    Counts& counts;
};

// Writes every notification as one line; credits only when they change.
class ClsRecordingDisplay : public ClsArrangementPlayerDisplayTarget
{
public:
    void OnPagesChanged(const ClsList<ClsString>& pageTexts) override;
    void OnLyricChanged(const ClsString& text) override;
    void OnNextLyricChanged(const ClsString& text) override;
    void OnBackgroundChanged(const ClsString& path, const ClsColour3& from, const ClsColour3& to) override;
    void OnKeyChanged(const ClsString& key, int32_t pitchChange, int32_t capoPosition) override;
    void OnCreditsChanged(const ClsString& text) override;
    // The events that start with the prefix.
    std::vector<std::string> Of(const std::string& prefix) const;

    std::vector<std::string> events;
    std::string credits;
};

class ClsRecordingController : public ClsArrangementPlayerControllerTarget
{
public:
    void OnNothingToPlay() override;
    void OnFadeFinished(bool up) override { events.push_back(up ? "fade up" : "fade down"); }
    void OnStopped() override { events.push_back("stopped"); }
    void OnIdle() override { events.push_back("idle"); }

    std::vector<std::string> events;
    std::function<void()> nothingToPlay;
};

// A player on the recording multi-track player, with a database of its own
// for the settings and the plays.
class ArrangementPlayerTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;
    void MakePlayer();
    void SetSetting(const char* key, ClsVariant value);
    // Queues the section of the arrangement through its entry.
    bool Next(const ClsPointer<ClsArrangement>& arrangement, int64_t sectionId);
    // One tick at the clock's time.
    void TickAt(uint64_t ms);
    // Ticks every 100 ms from the clock's time up to ms.
    void RunTo(uint64_t ms);

    ClsTempFolder folder;
    ClsMessageLoop loop;
    std::unique_ptr<ClsRecordingMultiPlayer> audio;
    ClsCountingPowerRequest::Counts power;
    std::unique_ptr<ClsArrangementPlayer> player;
    ClsRecordingDisplay display;
    ClsRecordingController controller;
    ClsPointer<ClsSong> song;
    ClsPointer<ClsArrangement> arrangement;
};
