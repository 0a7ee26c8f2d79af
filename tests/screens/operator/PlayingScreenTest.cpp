#include "PlayingScreenTestSupport.h"

#include "library/ArrangementSimple.h"
#include "playback/ExternalView.h"
#include "support/DrawingHarness.h"
#include "tests/playback/LyricTestSupport.h"
#include "toolkit/EditView.h"
#include "toolkit/KeyboardManager.h"
#include "toolkit/Theme.h"

namespace
{
using Keys = ClsKeyboardManager;

// The operator's keys drive the whole song: each step's captions name what
// the next press does, and the sound follows.
TEST_F(PlayingScreenTest, KeyScriptRunsASongFromStartToStop)
{
    QueueSong({verse, chorus, bridge, end});
    EXPECT_EQ(Left(), "Clear");
    EXPECT_EQ(Right(), "Start");
    harness->Key(Keys::keyReturn);
    ASSERT_TRUE(player->playing);
    // Into the verse, before the player commits to what follows it.
    PullUntilHeard();
    Pull(27);
    EXPECT_EQ(Left(), "End Song");
    EXPECT_EQ(Right(), "Playing");
    EXPECT_EQ(ToneHeardAfter(played * ClsAudioPlayerUnitWave::bufferFrames - framesPerSecond), "Verse");

    struct Step
    {
        int32_t key;
        const char* left;
        const char* right;
        const char* next;
    };
    // Right lines up the bridge; End Song and Resume come back to it.
    const Step steps[] = {
        {Keys::keyRight, "End Song", "Playing", "Bridge"}, {Keys::keyEscape, "Fade", "Resume", "End"},
        {Keys::keyReturn, "End Song", "Playing", "Bridge"}, {Keys::keyEscape, "Fade", "Resume", "End"},
        {Keys::keyEscape, "Stop", "Play", "End"},          {Keys::keyEscape, "Stop Quickly", "Play", "End"},
    };
    for (const Step& step : steps)
    {
        harness->Key(step.key);
        EXPECT_EQ(Left(), step.left) << step.key;
        EXPECT_EQ(Right(), step.right) << step.key;
        EXPECT_EQ(NextSection(), step.next) << step.key;
    }
    const double before = LevelBefore(played * ClsAudioPlayerUnitWave::bufferFrames);
    ASSERT_GT(before, 0.1);
    Pull(20);
    // The fade has turned the music well down, and one more press at the
    // fastest step stops it.
    EXPECT_LT(LevelBefore(played * ClsAudioPlayerUnitWave::bufferFrames), before / 2);
    harness->Key(Keys::keyEscape);
    EXPECT_EQ(Left(), "Stop Quickly");
    harness->Key(Keys::keyEscape);
    EXPECT_FALSE(player->playing);
    EXPECT_EQ(Left(), "Clear");
    EXPECT_EQ(Right(), "Start");
}

// An arrow key onto the End row and off it again: the left button says what
// a press now does.
TEST_F(PlayingScreenTest, ArrowKeysRefreshTheLeftCaption)
{
    QueueSong({verse, chorus, end});
    harness->Key(Keys::keyReturn);
    Pull(30);
    ASSERT_EQ(Left(), "End Song");
    harness->Key(Keys::keyRight);
    EXPECT_TRUE(view->queueView.IsNextEnd());
    EXPECT_EQ(Left(), "Fade");
    harness->Key(Keys::keyLeft);
    EXPECT_FALSE(view->queueView.IsNextEnd());
    EXPECT_EQ(Left(), "End Song");
}

// Up and Down move the next row even when the queue is longer than its
// page, where the queue's list would otherwise scroll by them.
TEST_F(PlayingScreenTest, UpAndDownMoveTheNextRowOfALongQueue)
{
    for (int item = 0; item < 4; ++item)
        QueueSong({verse, chorus, bridge, end});
    SettleFades();
    const ClsScrollView& list = view->queueView.Scroll();
    ASSERT_GT(list.contentHeight, list.FinalHeight());
    harness->Key(Keys::keyReturn);
    Pull(30);
    ASSERT_EQ(NextSection(), "Chorus");
    harness->Key(Keys::keyDown);
    EXPECT_EQ(NextSection(), "Bridge");
    harness->Key(Keys::keyUp);
    EXPECT_EQ(NextSection(), "Chorus");
}

// Space typed into a text field stays there, even when the queue filled
// after the field took the focus.
TEST_F(PlayingScreenTest, SpaceInATextFieldStartsNothing)
{
    auto field = ClsPointer<ClsEditView>::FromObject(new ClsEditView());
    harness->root->AddChild(field);
    field->SetSize(200, 30, 0, 0, 0);
    ASSERT_TRUE(field->Focus());
    QueueSong({verse, end});
    harness->Type(" ");
    harness->Key(Keys::keyReturn);
    EXPECT_FALSE(player->playing);
    ClsFocusView::ClearFocus();
    harness->Type(" ");
    EXPECT_TRUE(player->playing);
    harness->root->RemoveChild(field);
}


// The page on each side of the narrow layout's edge: stopped, playing and
// pausing, with the mode button only below 701 pixels.
TEST_F(PlayingScreenTest, TheScreenAsShownAtEitherSideOfTheEdge)
{
    for (const int32_t width : {700, 701})
    {
        SCOPED_TRACE(width);
        NewPlayer();
        played = 0;
        view->queueView.ClearQueue();
        harness->Layout(width, 500);
        view->SetSize(width, 500, 0, 0, 0);
        view->Layout(width, 500);
        EXPECT_EQ(view->modeButton.Parent().Object() == view.Object(), width < ClsPlayingView::wideFrom);
        ClsPlayingQueueItem pause;
        view->queueView.AppendItem(pause);
        QueueSong({verse, chorus, end});
        harness->Advance(500);
        const std::string suffix = "-" + std::to_string(width);
        EXPECT_TRUE(MatchesGolden(harness->Render(), "screens/operator/playing-stopped" + suffix));
        harness->Key(Keys::keyReturn);
        ASSERT_TRUE(player->idle);
        harness->Advance(500);
        EXPECT_TRUE(MatchesGolden(harness->Render(), "screens/operator/playing-idle" + suffix));
        harness->Key(Keys::keyReturn);
        Pull(36);
        harness->Advance(500);
        EXPECT_TRUE(player->playing);
        EXPECT_TRUE(MatchesGolden(harness->Render(), "screens/operator/playing-playing" + suffix));
    }
}
// A pause showing in mid-service is not a stopped player: a song or a
// playlist queued then is appended, and the rest of the service keeps its
// place.
TEST_F(PlayingScreenTest, QueuingWhilePausingKeepsTheQueueAndItsPlace)
{
    const ClsPointer<ClsArrangement> stored = StoreArrangement({verse, chorus, end});
    for (const bool playlist : {false, true})
    {
        SCOPED_TRACE(playlist);
        NewPlayer();
        view->queueView.ClearQueue();
        view->queueView.AppendItem(ClsPlayingQueueItem());
        QueueSong({verse, end});
        harness->Key(Keys::keyReturn);
        ASSERT_TRUE(player->idle);
        ASSERT_FALSE(player->playing);
        EXPECT_EQ(Left(), "Stop");
        EXPECT_EQ(Right(), "Resume");
        const ClsPlayCursor next = view->queueView.next;
        const ClsPlayCursor current = view->queueView.current;
        if (playlist)
        {
            ClsList<ClsPointer<ClsPlaylistItem>> items;
            auto item = ClsPointer<ClsPlaylistItem>::FromObject(new ClsPlaylistItem());
            item->idArrangement = stored->id;
            items.Append(item);
            ASSERT_TRUE(view->QueuePlaylist(items));
        }
        else
            ASSERT_TRUE(view->QueueArrangement(stored));
        EXPECT_EQ(view->queueView.QueueLength(), 3u);
        EXPECT_TRUE(view->queueView.next.SamePlace(next));
        EXPECT_TRUE(view->queueView.current.SamePlace(current));
        EXPECT_TRUE(player->idle);
        EXPECT_EQ(Right(), "Resume");
    }
}

// A playlist song whose arrangement no longer loads is left out, and the
// operator is told which, instead of a silent pause in its place.
TEST_F(PlayingScreenTest, APlaylistSongThatNoLongerLoadsIsLeftOutAndNamed)
{
    ViewPointerState().dialogHost = harness->root->Self();
    const ClsPointer<ClsArrangement> stored = StoreArrangement({verse, chorus, end});
    ClsList<ClsPointer<ClsPlaylistItem>> items;
    for (const int64_t id : {stored->id, stored->id + 1000})
    {
        auto item = ClsPointer<ClsPlaylistItem>::FromObject(new ClsPlaylistItem());
        item->idArrangement = id;
        item->arrangement = ClsPointer<ClsArrangementSimple>::FromObject(new ClsArrangementSimple());
        item->arrangement->id = id;
        item->arrangement->name = ClsString::FromText(id == stored->id ? "Tones" : "Gone Away");
        items.Append(item);
    }
    ASSERT_TRUE(view->QueuePlaylist(items));
    EXPECT_EQ(view->queueView.QueueLength(), 1u);
    EXPECT_EQ(Left(), "Clear");
    ASSERT_NE(harness->root->ActiveModal(), nullptr);
    EXPECT_EQ(harness->root->ActiveModal(), ClsMessageView::Instance().Object());
    ClsMessageView::ReleaseShared();
}
// Soft chosen for the next section while Full plays counts down on the Soft
// button, in whole seconds, until that section starts.
TEST_F(PlayingScreenTest, SoftCountsDownToItsSection)
{
    QueueSong({verse, chorus, end});
    harness->Key(Keys::keyReturn);
    Pull(30);
    EXPECT_FALSE(view->CountdownRunning());
    const auto centreX = static_cast<int32_t>(view->softButton.x.Target() + view->softButton.width.Target() / 2);
    const auto centreY = static_cast<int32_t>(view->softButton.y.Target() + 20);
    ASSERT_TRUE(harness->Click(centreX, centreY));
    const std::string caption = view->softButton.Caption().Text().CStr();
    EXPECT_EQ(caption.rfind("Soft in ", 0), 0u) << caption;
    EXPECT_TRUE(view->CountdownRunning());
    EXPECT_EQ(view->fullButton.Caption().Text(), ClsString::FromText("Full"));
    Pull(40);
    EXPECT_EQ(view->queueView.DisplayedMode(), ClsPlayCursor::modeSoft);
    EXPECT_EQ(view->softButton.Caption().Text(), ClsString::FromText("Soft"));
    EXPECT_FALSE(view->CountdownRunning());
}

// Ten per cent faster, set while the song plays, the song's clock runs a
// tenth ahead of what is heard; the countdown still counts the seconds the
// operator hears, to the moment the soft section takes over. A long verse
// makes a countdown long enough for a tenth to show in its whole seconds.
TEST_F(PlayingScreenTest, SoftCountsDownTheSecondsHeardAtAFasterTempo)
{
    constexpr double verseSeconds = 8.0;
    TestSong longVerse = ToneSong();
    for (TestState& state : longVerse.states)
        if (state.id == StateOf(verse)) state.duration = verseSeconds;
    ASSERT_TRUE(
        WriteToneFile(folder.Path() + "audio/Song/" + std::to_string(verse) + ".ogg", 440.0, verseSeconds));
    song = BuildSong(longVerse);
    QueueSong({verse, chorus, end});
    harness->Key(Keys::keyReturn);
    PullUntilHeard();
    audio->RetimeCurrentChain(10);
    // Into the verse's own state, the chorus queued after it.
    const auto inVerse = [&]
    {
        return !player->currentState.IsEmpty() && player->currentState->name.EqualsText("Verse") &&
               !player->NextCommitted();
    };
    for (int32_t k = 0; k < 60 && !inVerse(); ++k)
        Pull(1);
    ASSERT_TRUE(inVerse());
    ASSERT_TRUE(Press(view->softButton));
    // Each caption seen, with the sound heard by then.
    std::vector<std::pair<uint64_t, std::string>> captions;
    for (int32_t k = 0; k < 200 && view->queueView.DisplayedMode() != ClsPlayCursor::modeSoft; ++k)
    {
        view->RefreshControls();
        captions.emplace_back(HeardFrames(), view->softButton.Caption().Text().CStr());
        Pull(1);
    }
    ASSERT_EQ(view->queueView.DisplayedMode(), ClsPlayCursor::modeSoft);
    const uint64_t switched = HeardFrames();
    ASSERT_GT(captions.size(), 100u);
    // "Soft in N" while N - 1 to N seconds are left to hear, give or take
    // the tick on which the screen saw the switch.
    constexpr int64_t slackMs = 150;
    for (const auto& [frame, caption] : captions)
    {
        ASSERT_EQ(caption.rfind("Soft in ", 0), 0u) << caption;
        const int64_t shown = std::stoll(caption.substr(8));
        const auto leftMs = static_cast<int64_t>((switched - frame) * 1000 / framesPerSecond);
        EXPECT_GE(leftMs + slackMs, (shown - 1) * 1000) << caption << " with " << leftMs << " ms left";
        EXPECT_LT(leftMs - slackMs, shown * 1000) << caption << " with " << leftMs << " ms left";
    }
}

// In a narrow window the mode button switches between the queue and the
// lyric preview; widening the window takes it away and brings the queue back.
TEST_F(PlayingScreenTest, TheModeButtonSwitchesTheNarrowPage)
{
    QueueSong({verse, end});
    ASSERT_EQ(view->modeButton.Caption().Text(), ClsString::FromText("Lyrics"));
    ASSERT_TRUE(harness->Click(400 - 44, 20));
    SettleFades();
    EXPECT_EQ(view->modeButton.Caption().Text(), ClsString::FromText("Sections"));
    EXPECT_EQ(view->lyricsPreview.Parent().Object(), view.Object());
    EXPECT_TRUE(view->queueView.Parent().IsEmpty());
    harness->Layout(800, 700);
    view->SetSize(800, 700, 0, 0, 0);
    view->Layout(800, 700);
    SettleFades();
    EXPECT_TRUE(view->modeButton.Parent().IsEmpty());
    EXPECT_EQ(view->queueView.Parent().Object(), view.Object());
    EXPECT_TRUE(view->lyricsPreview.Parent().IsEmpty());
}

// Content views fade over 400 ms: one hidden and shown again before its fade
// ends keeps its place and fades back in, and the fade timer stops once
// nothing fades any more, with the faded view taken out.
TEST_F(PlayingScreenTest, AContentViewShownAgainWhileFadingOutFadesBackIn)
{
    QueueSong({verse, end});
    SettleFades();
    ASSERT_TRUE(IsShown(view->queueView));
    ASSERT_FALSE(IsShown(view->welcomeView));
    ASSERT_TRUE(Press(view->modeButton));
    EXPECT_TRUE(view->FadeTimerRunning());
    harness->Advance(200);
    view->queueView.UpdateAnimations();
    EXPECT_TRUE(IsShown(view->queueView));
    EXPECT_GT(view->queueView.alpha.value, 0.0);
    EXPECT_LT(view->queueView.alpha.value, 1.0);
    EXPECT_TRUE(IsShown(view->lyricsPreview));
    ASSERT_TRUE(Press(view->modeButton));
    EXPECT_TRUE(IsShown(view->queueView));
    SettleFades();
    EXPECT_TRUE(IsShown(view->queueView));
    EXPECT_EQ(view->queueView.alpha.value, 1.0);
    EXPECT_FALSE(IsShown(view->lyricsPreview));
    // The welcome panel comes back the same way once the queue is cleared.
    ASSERT_TRUE(Press(view->leftButton));
    ASSERT_EQ(view->queueView.QueueLength(), 0u);
    EXPECT_TRUE(IsShown(view->welcomeView));
    SettleFades();
    EXPECT_FALSE(IsShown(view->queueView));
    EXPECT_EQ(view->welcomeView.alpha.value, 1.0);
}

// A button without action wears its own dimming: the transport buttons keep
// their captions readable, Talk, Soft and Full fade further.
TEST_F(PlayingScreenTest, EachInertButtonIsDimmedByItsOwnAmounts)
{
    struct Case
    {
        ClsButtonIconTextView ClsPlayingView::*button;
        float hue, saturation, value;
        float backgroundDim;
        float captionDim;
    };
    const Case cases[] = {{&ClsPlayingView::leftButton, 2, 0.59f, 0.871f, 0.2f, 0.5f},
                          {&ClsPlayingView::rightButton, 84, 0.515f, 0.671f, 0.2f, 0.4f},
                          {&ClsPlayingView::talkButton, 219, 0.182f, 0.302f, 0.15f, 0.75f},
                          {&ClsPlayingView::softButton, 219, 0.182f, 0.302f, 0.15f, 0.75f},
                          {&ClsPlayingView::fullButton, 219, 0.182f, 0.302f, 0.15f, 0.75f}};
    const auto expectShown = [](const ClsColour& shown, const ClsColour& colour, float dim)
    {
        ClsColour expected;
        ClsColour::Darken(colour, expected, dim);
        EXPECT_NEAR(shown.red.Target(), expected.red.Target(), 0.5) << dim;
        EXPECT_NEAR(shown.green.Target(), expected.green.Target(), 0.5) << dim;
        EXPECT_NEAR(shown.blue.Target(), expected.blue.Target(), 0.5) << dim;
    };
    for (const Case& entry : cases)
    {
        ClsButtonIconTextView& button = (*view).*entry.button;
        ASSERT_FALSE(button.IsEnabled());
        ClsColour background;
        background.hue = entry.hue;
        background.saturation = entry.saturation;
        background.value = entry.value;
        background.ApplyHsv(0);
        expectShown(button.shownBackground, background, entry.backgroundDim);
        expectShown(button.shownCaption, Theme().white, entry.captionDim);
    }
    // Pressed while inert, nothing happens; once a song is queued the
    // caption comes back to full white.
    EXPECT_FALSE(Press(view->rightButton));
    EXPECT_FALSE(player->playing);
    QueueSong({verse, end});
    expectShown(view->rightButton.shownCaption, Theme().white, 0);
}

// Talk has an action only when the song has a "Soft Break Down" section to
// talk over; without one a press lines nothing up.
TEST_F(PlayingScreenTest, TalkIsInertWithoutASoftBreakDown)
{
    for (const bool hasBreakDown : {false, true})
    {
        SCOPED_TRACE(hasBreakDown);
        NewPlayer();
        view->queueView.ClearQueue();
        for (const auto* node = song->sections.head; node; node = node->next)
            if (node->value->id == talk)
                node->value->name = ClsString::FromText(hasBreakDown ? "Soft Break Down" : "Quiet Part");
        QueueSong({verse, chorus, end});
        ASSERT_EQ(view->queueView.next.mode, ClsPlayCursor::modeFull);
        EXPECT_EQ(view->talkButton.IsEnabled(), hasBreakDown);
        EXPECT_EQ(Press(view->talkButton), hasBreakDown);
        EXPECT_EQ(view->queueView.next.mode == ClsPlayCursor::modeTalk, hasBreakDown);
    }
}

// The screen takes the keys once something is queued: then Tab goes
// nowhere, and a key it does not use passes on to the others.
TEST_F(PlayingScreenTest, TabIsSwallowedAndOtherKeysPassOn)
{
    class Recorder : public ClsKeyboardTarget
    {
    public:
        bool OnKey(int32_t code, bool, bool) override
        {
            keys.push_back(code);
            return true;
        }
        std::vector<int32_t> keys;
    } recorder;
    ASSERT_TRUE(ClsKeyboardManager::Get()->AddTarget(&recorder, false));
    // With nothing queued the screen does not take the keys at all.
    harness->Key(Keys::keyTab);
    QueueSong({verse, end});
    harness->Key(Keys::keyTab);
    harness->Key(Keys::keyHome);
    EXPECT_EQ(recorder.keys, (std::vector<int32_t>{Keys::keyTab, Keys::keyHome}));
    EXPECT_FALSE(player->playing);
    EXPECT_TRUE(ClsKeyboardManager::Get()->RemoveTarget(&recorder, false));
}

// Return while a dialog is up answers the dialog, never the song.
TEST_F(PlayingScreenTest, ReturnOnADialogStartsNothing)
{
    ViewPointerState().dialogHost = harness->root->Self();
    QueueSong({verse, end});
    ClsMessageView::Show("Notice", "%s", "Something to read");
    ASSERT_NE(harness->root->ActiveModal(), nullptr);
    harness->Key(Keys::keyReturn);
    harness->Type(" ");
    EXPECT_FALSE(player->playing);
    ClsMessageView::ReleaseShared();
}

// The transport captions and which buttons act, for every state of the
// player and for an empty queue. The Stop glyph stands at one height in its
// button wherever it shows, a pause's row as a song's.
TEST_F(PlayingScreenTest, TheTransportCaptionsFollowThePlayerState)
{
    struct Case
    {
        const char* state;
        const char* background;
        int32_t returns;
        const char* left;
        const char* right;
        bool rightActs;
    };
    const Case cases[] = {{"empty", nullptr, 0, "Stop", "Start", false},
                          {"stopped", "", 0, "Clear", "Start", true},
                          {"pausing", "", 1, "Stop", "Resume", true},
                          {"showing", "picture.png", 1, "Stop", "Next", true},
                          {"playing", "", 2, "End Song", "Playing", false}};
    // The empty queue's Stop icon: where the others stand.
    std::pair<std::string, int32_t> stopIcon;
    for (const Case& entry : cases)
    {
        SCOPED_TRACE(entry.state);
        NewPlayer();
        view->queueView.ClearQueue();
        if (entry.background != nullptr)
        {
            ClsPlayingQueueItem picture;
            picture.background = ClsString::FromText(entry.background);
            view->queueView.AppendItem(picture);
            QueueSong({verse, chorus, end});
        }
        view->RefreshControls();
        for (int32_t press = 0; press < entry.returns; ++press)
            harness->Key(Keys::keyReturn);
        if (player->playing) Pull(30);
        EXPECT_EQ(Left(), entry.left);
        EXPECT_EQ(Right(), entry.right);
        EXPECT_EQ(view->leftButton.IsEnabled(), entry.background != nullptr);
        EXPECT_EQ(view->rightButton.IsEnabled(), entry.rightActs);
        if (entry.background == nullptr) stopIcon = LeftIcon();
        ASSERT_FALSE(stopIcon.first.empty());
        // Every state but the stopped one's Clear shows the Stop glyph.
        if (Left() != "Clear") EXPECT_EQ(LeftIcon(), stopIcon);
    }
}

// Talk chosen in a song that has a "Soft Break Down" and the song stopped
// with Escape: the song queued next starts in Full, its Full button marked,
// and walks through its sections to its End (with Talk carried over, the
// new song, without a section to talk over, played its verse again and
// again, with no mode button marked).
TEST_F(PlayingScreenTest, TalkStaysWithItsSongAndTheNextWalksToItsEnd)
{
    WriteSecondTracks();
    song = BuildSong(ToneSong({}, true, 2));
    for (const auto* node = song->sections.head; node; node = node->next)
        if (node->value->id == talk) node->value->name = ClsString::FromText("Quiet Part");
    const ClsPointer<ClsArrangement> next = StoreArrangement({verse, chorus, end});
    song = BuildSong(ToneSong({}, true, 2));
    QueueSong({verse, chorus, end});
    harness->Key(Keys::keyReturn);
    Pull(30);
    ASSERT_TRUE(Press(view->talkButton));
    EXPECT_TRUE(Ringed(view->talkButton));
    for (int32_t buffers = 0; buffers < 200 && view->queueView.DisplayedMode() != ClsPlayCursor::modeTalk;
         ++buffers)
        Pull(1);
    ASSERT_EQ(view->queueView.DisplayedMode(), ClsPlayCursor::modeTalk);
    Pull(30);
    ASSERT_EQ(ToneHeardAfter(HeardFrames() - framesPerSecond), "Soft Break Down");
    // Escape fades, faster at each press, and stops at the fastest.
    for (int32_t press = 0; press < 4 && player->playing; ++press)
        harness->Key(Keys::keyEscape);
    ASSERT_FALSE(player->playing);
    ASSERT_EQ(Right(), "Start");

    ASSERT_TRUE(view->QueueArrangement(next));
    EXPECT_EQ(view->queueView.next.mode, ClsPlayCursor::modeFull);
    EXPECT_TRUE(Ringed(view->fullButton));
    EXPECT_FALSE(Ringed(view->talkButton));
    EXPECT_EQ(ScreenStatusOf(0, 0), "Next");
    const uint64_t start = HeardFrames();
    harness->Key(Keys::keyReturn);
    ASSERT_TRUE(player->playing);
    std::vector<std::string> rows;
    for (int32_t buffers = 0; buffers < 400 && player->playing; ++buffers)
    {
        Pull(1);
        const std::string row = ScreenPlayingRow();
        if (!row.empty() && (rows.empty() || rows.back() != row)) rows.push_back(row);
        EXPECT_TRUE(Ringed(view->fullButton));
    }
    EXPECT_FALSE(player->playing);
    EXPECT_EQ(Right(), "Start");
    EXPECT_EQ(rows, (std::vector<std::string>{"Verse", "Chorus", "End"}));
    const auto heard = SectionsHeard(start);
    std::vector<std::string> names;
    for (const auto& [name, seconds] : heard)
    {
        names.push_back(name);
        // Each once, as long as it is (the windows at its joins aside).
        EXPECT_LT(seconds, (name == "Intro" ? introSeconds : sectionSeconds) + 0.25) << name;
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Intro", "Verse", "Chorus", "End"}));
}

// A song whose recording has no way from its beginning into its first
// queued section: the row keeps its plain look, Start says so, naming the
// arrangement, and no row shows "Playing" while nothing sounds.
TEST_F(PlayingScreenTest, StartRefusesAFirstSectionTheSongCannotBeginWith)
{
    ViewPointerState().dialogHost = harness->root->Self();
    WriteSecondTracks();
    TestSong noWayIn = ToneSong({}, true, 2);
    std::erase_if(noWayIn.transitions,
                  [](const TestTransition& way) { return way.from == 1 && way.section == verse; });
    song = BuildSong(noWayIn);
    QueueSong({verse, chorus, end});
    EXPECT_EQ(ScreenStatusOf(0, 0), "");
    harness->Key(Keys::keyReturn);
    EXPECT_FALSE(player->playing);
    auto* message = dynamic_cast<ClsMessageView*>(harness->root->ActiveModal());
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(std::string(message->Title().Text().CStr()), "Cannot Start");
    const std::string text = message->Message().Text().CStr();
    EXPECT_NE(text.find("Tones"), std::string::npos) << text;
    EXPECT_NE(text.find("Verse"), std::string::npos) << text;
    EXPECT_EQ(ScreenPlayingRow(), "");
    EXPECT_EQ(ScreenStatusOf(0, 0), "");
    EXPECT_EQ(Left(), "Clear");
    EXPECT_EQ(Right(), "Start");
    EXPECT_TRUE(device->Recording().empty());
    ClsMessageView::ReleaseShared();
}

// At the song's End the words stay until End's sound has ended, and the
// transport shows stopped only once nothing sounds (the words were cleared
// as the walk ended, some 0.6 s ahead of a clock that runs ahead of the
// sound, and the end reported 0.7 s before the sound had ended).
TEST_F(PlayingScreenTest, EndsWordsStayToTheEndOfItsSoundAndThenStartComesBack)
{
    WriteSecondTracks();
    // End's recording rings on for a second past its state, as a last chord
    // does.
    const double ringing = sectionSeconds + 1.0;
    for (const auto& [file, level] : {std::pair{"end-ringing.ogg", 1.0f}, {"end-ringing-acoustic.ogg", 0.5f}})
    {
        ClsTestSound tone =
            MakeTones({880.0, 880.0}, 44100, static_cast<uint64_t>(ringing * framesPerSecond));
        for (float& sample : tone.samples)
            sample *= level;
        ASSERT_TRUE(WriteVorbisFile(folder.Path() + "audio/Song/" + file, tone));
    }
    TestSong ringingEnd = ToneSong({}, true, 2);
    for (TestState& state : ringingEnd.states)
        if (state.id == StateOf(end))
            state.regions = {{1, "end-ringing.ogg", 0.0}, {2, "end-ringing-acoustic.ogg", 0.0}};
    song = BuildSong(ringingEnd);
    QueueSong({verse, end});
    harness->Key(Keys::keyReturn);
    uint64_t endWordsFrom = 0;
    uint64_t wordsGone = 0;
    uint64_t startBack = 0;
    for (int32_t buffers = 0; buffers < 300 && startBack == 0; ++buffers)
    {
        Pull(1);
        const std::string words = PreviewWords();
        if (endWordsFrom == 0 && words.rfind("End line", 0) == 0) endWordsFrom = HeardFrames();
        if (endWordsFrom != 0 && wordsGone == 0 && words.empty()) wordsGone = HeardFrames();
        if (Right() == "Start") startBack = HeardFrames();
    }
    ASSERT_NE(endWordsFrom, 0u);
    ASSERT_NE(startBack, 0u);
    ASSERT_NE(wordsGone, 0u);
    // Whatever still sounds after Start came back.
    for (int32_t buffers = 0; buffers < 40 && PlayPaced(*audio, *device, 1); ++buffers)
        ++played;
    const uint64_t soundEnd = LastSoundingFrame();
    ASSERT_GT(soundEnd, endWordsFrom + static_cast<uint64_t>(ringing * framesPerSecond) * 3 / 4);
    // What was played when each was seen, against the last sound: both come
    // after it, within half a second (the stretcher's tail, the output's
    // buffers and the tick).
    const uint64_t late = framesPerSecond / 2;
    EXPECT_GE(wordsGone, soundEnd) << "words gone "
                                   << (double(soundEnd) - double(wordsGone)) / framesPerSecond
                                   << " s before the sound ended";
    EXPECT_LE(wordsGone, soundEnd + late);
    EXPECT_GE(startBack, soundEnd) << "Start back "
                                   << (double(soundEnd) - double(startBack)) / framesPerSecond
                                   << " s before the sound ended";
    EXPECT_LE(startBack, soundEnd + late);
    EXPECT_EQ(ScreenPlayingRow(), "");
}

// A playlist whose arrangements cannot be read, queued while a song is cued:
// the queue and the cue stay as they were (the queue was cleared first).
TEST_F(PlayingScreenTest, APlaylistThatCannotBeReadChangesNothing)
{
    const ClsPointer<ClsArrangement> stored = StoreArrangement({verse, chorus, end});
    QueueSong({verse, end});
    ASSERT_EQ(ScreenStatusOf(0, 0), "Next");
    // The summaries read, the arrangements with their pages do not.
    ASSERT_TRUE(ClsDatabase::Instance().Execute(ClsString::FromText("DROP TABLE Transitions")));
    ClsList<ClsPointer<ClsPlaylistItem>> items;
    auto item = ClsPointer<ClsPlaylistItem>::FromObject(new ClsPlaylistItem());
    item->idArrangement = stored->id;
    items.Append(item);
    EXPECT_FALSE(view->QueuePlaylist(items));
    ASSERT_EQ(view->queueView.QueueLength(), 1u);
    ASSERT_EQ(view->queueView.GetRowCount(0), 2u);
    EXPECT_EQ(ScreenStatusOf(0, 0), "Next");
    EXPECT_FALSE(player->queued.section.IsEmpty());
    EXPECT_EQ(Left(), "Clear");
    EXPECT_EQ(Right(), "Start");
}

// An arrangement two semitones up, chords shown on the operator's lyric
// view and the external window: every page names its chords in the key
// heard, the first page as the later ones, whether the song's text writes
// its chords as pitch codes or with note letters (as the demonstration
// library's texts do, whose first page kept the written key).
TEST_F(PlayingScreenTest, EveryPageShowsItsChordsInTheKeyHeardOnBothWindows)
{
    SetSetting("showChordsExternal", ClsVariant::FromInt(1));
    ClsExternalView external;
    external.SetUp(*player);
    external.SetSize(1280, 720, 0, ClsAnimatedValue::easeExponentialOut, 1.2);
    view->lyricsPreview.SetChordsVisible(true);
    WriteSecondTracks();
    TestSong chorded = ToneSong({}, true, 2);
    const std::map<int64_t, std::vector<TestPage>> pages = {
        {StateOf(verse), {{"[C]Verse [F]one", 0.0}, {"[%4]Verse [%B]two", 1.0}}},
        {StateOf(chorus), {{"[Am]Chorus [%9/%B]one", 0.0}}},
        {StateOf(end), {{"[%4]End [G]one", 0.0}}}};
    for (TestState& state : chorded.states)
        if (const auto found = pages.find(state.id); found != pages.end()) state.pages = found->second;
    song = BuildSong(chorded);
    ClsPlayingQueueItem item;
    item.arrangement = Arrangement({verse, chorus, end});
    item.arrangement->pitchChange = 2;
    view->queueView.AppendItem(item);
    view->queueView.CueQueue();
    view->RefreshControls();
    // Each page's chords as drawn, by its words, on each window.
    std::map<std::string, std::vector<std::string>> shown[2];
    const auto look = [&](const ClsLyricsView& lyrics, std::map<std::string, std::vector<std::string>>& seen)
    {
        const auto* newest = lyrics.Lyrics().tail;
        if (newest == nullptr || newest->value->removing) return;
        std::string words;
        std::vector<std::string> chords;
        for (const TextItem& text : DrawnText(*newest->value))
            (text.bold ? chords.push_back(text.text) : void(words += text.text));
        if (!words.empty()) seen[words] = chords;
    };
    harness->Key(Keys::keyReturn);
    ASSERT_TRUE(player->playing);
    for (int32_t buffers = 0; buffers < 300 && player->playing; ++buffers)
    {
        Pull(1);
        look(view->lyricsPreview, shown[0]);
        look(external.Lyrics(), shown[1]);
    }
    const std::map<std::string, std::vector<std::string>> heard = {{"Verse one", {"D", "G"}},
                                                                   {"Verse two", {"D", "A"}},
                                                                   {"Chorus one", {"Bm", "G/A"}},
                                                                   {"End one", {"D", "A"}}};
    EXPECT_EQ(shown[0], heard) << "the operator's window";
    EXPECT_EQ(shown[1], heard) << "the external window";
}
} // namespace
