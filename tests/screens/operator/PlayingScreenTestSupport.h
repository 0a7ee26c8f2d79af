#pragma once

#include "PlayingQueueTestSupport.h"

#include "data/Change.h"
#include "graphics/FontDraw.h"
#include "library/DatabaseUpgrade.h"
#include "screens/library/ArrangementView.h"
#include "screens/operator/PlayingView.h"
#include "toolkit/MessageView.h"

#include <chrono>
#include <thread>
#include <utility>

// The playing screen over a real player on tone songs; the screen is the
// player's controller.
class PlayingScreenTest : public PlayingQueueTest
{
protected:
    void SetUp() override
    {
        PlayingQueueTest::SetUp();
        view = ClsPointer<ClsPlayingView>::FromObject(new ClsPlayingView());
        harness->root->AddChild(view);
        view->SetSize(400, 700, 0, 0, 0);
        ASSERT_TRUE(view->SetUp());
        NewPlayer();
        view->Layout(400, 700);
    }
    void TearDown() override
    {
        if (view.Object() != nullptr) harness->root->RemoveChild(view);
        view.Release();
        PlayingQueueTest::TearDown();
    }
    // A fresh player driven by the screen alone: the queue of the base
    // fixture leaves the window.
    void NewPlayer()
    {
        MakePlayer();
        harness->root->RemoveChild(queue);
        view->AttachToPlayer(*player);
    }
    void QueueSong(const std::vector<int64_t>& sections) { QueueSong(song, sections); }
    void QueueSong(const ClsPointer<ClsSong>& of, const std::vector<int64_t>& sections)
    {
        ClsPlayingQueueItem item;
        item.arrangement = Arrangement(of, sections);
        view->queueView.AppendItem(item);
        view->queueView.CueQueue();
        view->RefreshControls();
    }
    // Pulls audio buffer by buffer, ticking the player as its timer would.
    void Pull(uint64_t buffers)
    {
        ASSERT_TRUE(PlayPaced(*audio, *device, buffers,
                              [&]
                              {
                                  if (++played % 2 == 0) player->OnMessage(0, 0);
                              }));
    }
    // Pulls until the song is heard: its first state starts half a second
    // ahead of the clock, and what is heard lags the clock by however far
    // the read-ahead had got when the output started, which varies with how
    // soon the fill threads ran.
    void PullUntilHeard()
    {
        for (int32_t k = 0; k < 40 && LastSoundingFrame() == 0; ++k)
            Pull(1);
        ASSERT_GT(LastSoundingFrame(), 0u);
    }
    // The level of whatever section tone sounds in the quarter second before
    // the frame.
    double LevelBefore(uint64_t frame)
    {
        double level = AmplitudeAfter(frame - framesPerSecond, introHertz);
        for (const ToneSection& section : toneSections)
            level += AmplitudeAfter(frame - framesPerSecond, section.hertz);
        return level;
    }
    // Moves a slider of the queue's temporary editor of the song shown (the
    // key's or the tempo's), as the operator does while it plays; false when
    // no song is shown.
    bool ChangeShownSong(bool key, int32_t value)
    {
        const ClsPointer<ClsArrangement>& shown = player->DisplayedSelection().arrangement;
        if (shown.IsEmpty()) return false;
        auto editor = ClsPointer<ClsArrangementView>::FromObject(new ClsArrangementView());
        editor->player = player.get();
        editor->SetArrangement(shown, ClsPointer<ClsChange>::FromObject(new ClsChange()), true);
        const int32_t tag = key ? ClsArrangementView::tagTranspose : ClsArrangementView::tagTempo;
        for (uint64_t section = 0; section < editor->SectionCount(); ++section)
        {
            ClsPointer<ClsTableRowView> row;
            if (!editor->GetRow(static_cast<int64_t>(section), 0, row) || row->tag != tag) continue;
            dynamic_cast<ClsTableSliderRowView&>(*row).SetValue(value);
            editor->OnRowChanged(static_cast<int64_t>(section), 0, 0);
            return true;
        }
        ADD_FAILURE() << "no slider " << tag;
        return false;
    }
    // The tone song stored, with one arrangement of its sections.
    ClsPointer<ClsArrangement> StoreArrangement(const std::vector<int64_t>& sections)
    {
        ClsString error;
        EXPECT_TRUE(UpgradeDatabase(error)) << error.CStr();
        EXPECT_TRUE(song->Insert());
        ClsPointer<ClsArrangement> stored = BuildArrangement(song, sections);
        stored->song.Release();
        stored->name = ClsString::FromText("Tones");
        EXPECT_TRUE(stored->Insert());
        return stored;
    }
    // Lets the content fades end and the fade timer take the faded views out.
    void SettleFades()
    {
        harness->Advance(ClsPlayingView::fadeMs);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (view->FadeTimerRunning() && std::chrono::steady_clock::now() < deadline)
        {
            harness->RunUntilIdle();
            std::this_thread::yield();
        }
        EXPECT_FALSE(view->FadeTimerRunning());
    }
    // Clicks the middle of a child of the screen; whether it took the click.
    bool Press(const ClsView& button)
    {
        return harness->Click(static_cast<int32_t>(button.x.Target() + button.width.Target() / 2),
                              static_cast<int32_t>(button.y.Target() + button.height.Target() / 2));
    }
    // The name of the section on the next row.
    std::string NextSection()
    {
        const ClsPlayingListRowView* row = view->queueView.RowAt(view->queueView.next);
        return row != nullptr && !row->songSection.IsEmpty() ? row->songSection->name.CStr() : "";
    }
    bool IsShown(const ClsView& child) { return child.Parent().Object() == view.Object(); }
    // The section of the screen's row labelled as playing; "" when none is.
    std::string ScreenPlayingRow()
    {
        ClsPlayingListView& rows = view->queueView;
        for (uint64_t s = 0; s < rows.SectionCount(); ++s)
            for (uint64_t r = 0; r < rows.GetRowCount(static_cast<int64_t>(s)); ++r)
            {
                const ClsPlayingListRowView& row =
                    *rows.RowAt(static_cast<int64_t>(s), static_cast<int64_t>(r));
                const std::string status = row.Status().CStr();
                if (status == "Playing" || status == "Play & Repeat" || status == "Keep Repeating")
                    return row.songSection->name.CStr();
            }
        return "";
    }
    std::string ScreenStatusOf(int64_t section, int64_t row)
    {
        return view->queueView.RowAt(section, row)->Status().CStr();
    }
    // The words on the screen's lyric preview: its newest page, unless it is
    // on its way out.
    std::string PreviewWords()
    {
        const auto* newest = view->lyricsPreview.Lyrics().tail;
        if (newest == nullptr || newest->value->removing) return "";
        std::string words;
        for (const auto* line = newest->value->Lines().head; line; line = line->next)
            words += line->value.text.CStr();
        return words;
    }
    // Frames of sound played so far.
    uint64_t HeardFrames() const { return played * ClsAudioPlayerUnitWave::bufferFrames; }
    // The last frame of the recording at which anything still sounds.
    uint64_t LastSoundingFrame()
    {
        const std::vector<float> left = Channel(device->Recording(), 2, 0);
        for (size_t at = left.size(); at > 0; --at)
            if (std::fabs(left[at - 1]) > 0.01f) return at;
        return 0;
    }
    // Whether the button wears the ring of the mode in force.
    static bool Ringed(const ClsButtonIconTextView& button) { return button.ring.Target() == 255; }
    std::string Left() { return view->leftButton.Caption().Text().CStr(); }
    std::string Right() { return view->rightButton.Caption().Text().CStr(); }
    // The glyph the left button draws as its icon, and the top it draws it
    // at inside the button.
    std::pair<std::string, int32_t> LeftIcon()
    {
        ClsViewDraw node(ClsAnimatedValue(1), ClsAnimatedValue(0), ClsAnimatedValue(0), ClsAnimatedValue(0),
                         ClsAnimatedValue(0));
        view->leftButton.Draw(&node);
        for (const auto* entry = node.draws.head; entry; entry = entry->next)
            if (const auto* text = dynamic_cast<const ClsFontDraw*>(entry->value.get()))
                return {text->text.CStr(), text->y};
        return {};
    }

    ClsPointer<ClsPlayingView> view;
};
