#include "PlayingQueueTestSupport.h"

#include "data/Recordset.h"
#include "support/DrawingHarness.h"
#include "library/DatabaseUpgrade.h"
#include "screens/library/ArrangementView.h"
#include "toolkit/StackView.h"
#include "toolkit/Theme.h"

#include <gtest/gtest.h>

namespace
{

// The queue on the stack of a library panel, as in the operator's window,
// with the read-ahead double buffer on; the header's icon opens the
// temporary editor over it.
class ArrangementLiveEditTest : public PlayingQueueTest
{
protected:
    void SetUp() override
    {
        PlayingQueueTest::SetUp();
        ClsString error;
        ASSERT_TRUE(UpgradeDatabase(error)) << error.CStr();
        ASSERT_TRUE(audio->UsesDoubleBuffer());
        harness->root->RemoveChild(queue);
        stack = ClsPointer<ClsStackView>::FromObject(new ClsStackView());
        stack->InitHeaderButton();
        harness->root->AddChild(stack);
        stack->SetSize(400, 700, 0, 0, 0);
        stack->PushImmediate(queue);
        harness->Layout(400, 700);
        harness->RunUntilIdle();
    }
    void TearDown() override
    {
        harness->root->RemoveChild(stack);
        stack.Release();
        PlayingQueueTest::TearDown();
    }

    std::pair<int32_t, int32_t> Origin(const ClsView& shown)
    {
        double left = 0;
        double top = 0;
        for (const ClsView* node = &shown; node != nullptr && node != harness->root.Object(); node = node->parent.Object())
        {
            left += node->x.Target();
            top += node->y.Target();
        }
        return {int32_t(left), int32_t(top)};
    }
    void Settle()
    {
        for (int32_t i = 0; i < 100 && stack->IsTicking(); ++i)
        {
            harness->Advance(100);
            harness->RunUntilIdle();
            std::this_thread::yield();
        }
        harness->Build();
    }
    // The first queued item's header in the tree.
    static ClsPlayingListHeaderView* FindHeader(ClsView& view)
    {
        if (auto* header = dynamic_cast<ClsPlayingListHeaderView*>(&view)) return header;
        for (auto* node = view.children.head; node; node = node->next)
            if (ClsPlayingListHeaderView* found = FindHeader(*node->value)) return found;
        return nullptr;
    }
    // Presses the edit icon of the first item's header.
    ClsArrangementView& OpenEditor()
    {
        ClsPlayingListHeaderView* header = FindHeader(*queue);
        EXPECT_NE(header, nullptr);
        const ClsView& icon = header->Icon();
        const auto [left, top] = Origin(icon);
        harness->Click(left + icon.FinalWidth() / 2, top + icon.FinalHeight() / 2);
        Settle();
        auto* editor = dynamic_cast<ClsArrangementView*>(stack->TopPage());
        EXPECT_NE(editor, nullptr);
        return *editor;
    }
    ClsTableSliderRowView& Slider(ClsArrangementView& editor, int32_t tag)
    {
        for (uint64_t section = 0; section < editor.SectionCount(); ++section)
        {
            ClsPointer<ClsTableRowView> row;
            if (editor.GetRow(int64_t(section), 0, row) && row->tag == tag)
            {
                editor.ScrollRowIntoView(row.Object());
                harness->RunUntilIdle();
                return dynamic_cast<ClsTableSliderRowView&>(*row);
            }
        }
        ADD_FAILURE() << "no slider " << tag;
        static ClsTableSliderRowView none;
        return none;
    }
    // Presses the slider where the value sits and lets go.
    void SetSlider(ClsTableSliderRowView& row, double value)
    {
        const ClsSliderView& slider = row.Slider();
        const auto [left, top] = Origin(slider);
        const int32_t thumb = Theme().sliderThumbSize;
        const double fraction = (value - slider.Min()) / (slider.Max() - slider.Min());
        const int32_t x = left + thumb / 2 + int32_t(std::lround(fraction * (slider.FinalWidth() - thumb)));
        const int32_t y = top + slider.FinalHeight() / 2;
        harness->PointerDown(x, y);
        harness->PointerUp(x, y);
        harness->RunUntilIdle();
    }
    // Plays on without a new Play, the player ticking as its timer would.
    void PlayOn(uint64_t buffers)
    {
        ASSERT_TRUE(PlayPaced(*audio, *device, buffers,
                              [&]
                              {
                                  ++played;
                                  if (played % 2 == 0) player->OnMessage(0, 0);
                              }));
    }
    std::vector<float> Heard() { return Channel(device->Recording(), 2, 0); }
    static std::vector<float> Window(const std::vector<float>& left, uint64_t from, uint64_t length)
    {
        if (from + length > left.size()) return {};
        return {left.begin() + int64_t(from), left.begin() + int64_t(from + length)};
    }
    int64_t Count(const char* sql)
    {
        ClsRecordset rows;
        int64_t value = -1;
        EXPECT_TRUE(rows.Prepare(ClsString::FromText(sql)));
        EXPECT_TRUE(rows.Next(true));
        EXPECT_TRUE(rows.GetInt64(0, value));
        return value;
    }

    // Two semitones up from the temporary editor while the verses play, and
    // the tempo changed by percent (when not 0): the tone rises at once, with
    // no gap around the change, and nothing is stored.
    void RaiseTheRunningToneWithoutAGap(int32_t percent)
    {
        Queue({{verse, verse, verse, verse, end}});
        ClsArrangementView& editor = OpenEditor();
        ASSERT_TRUE(editor.Temporary());
        ASSERT_TRUE(player->Play());
        // Well into the verses.
        PlayOn(50);
        const uint64_t changedAt = device->Recording().size() / 2;
        SetSlider(Slider(editor, ClsArrangementView::tagTranspose), 2.0);
        EXPECT_EQ(queue->RowAt(0, 0)->arrangement->pitchChange, 2);
        if (percent != 0) SetSlider(Slider(editor, ClsArrangementView::tagTempo), percent);
        PlayOn(50);
        const std::vector<float> left = Heard();
        const uint64_t quarter = framesPerSecond / 4;
        const double before = DominantFrequency(Window(left, changedAt - quarter, quarter));
        const double after = DominantFrequency(Window(left, changedAt + framesPerSecond, quarter));
        EXPECT_NEAR(before, 440.0, 3.0);
        EXPECT_NEAR(after / before, 1.1225, 0.01);
        // No gap: every 10 ms around the change keeps most of the tone's level.
        const std::vector<double> envelope =
            RmsEnvelope(Window(left, changedAt - framesPerSecond / 2, 2 * framesPerSecond), framesPerSecond / 100);
        ASSERT_FALSE(envelope.empty());
        const double typical = envelope.front();
        for (size_t i = 0; i < envelope.size(); ++i) EXPECT_GT(envelope[i], typical * 0.5) << i;
        intoDipDb = DeepestDipDb(changedAt);
        // Nothing stored.
        EXPECT_EQ(Count("SELECT COUNT(*) FROM Changes"), 0);
        EXPECT_EQ(Count("SELECT COUNT(*) FROM Arrangements"), 0);
    }

    // The deepest 5 ms of what is heard in the 600 ms from a change, in dB
    // against the level of the quarter second before it: a hole where the
    // source and the stretcher cancel is some 3 to 12 dB deep and 5 to
    // 20 ms long, which 10 ms steps would average away.
    double DeepestDipDb(uint64_t changedAt)
    {
        const std::vector<float> left = Heard();
        const uint64_t quarter = framesPerSecond / 4;
        const double level = RmsEnvelope(Window(left, changedAt - quarter, quarter), quarter).front();
        const std::vector<double> envelope =
            RmsEnvelope(Window(left, changedAt, framesPerSecond * 3 / 5), framesPerSecond / 200);
        if (envelope.empty() || level <= 0.0) return -100.0;
        return 20.0 * std::log10(*std::min_element(envelope.begin(), envelope.end()) / level);
    }

    ClsPointer<ClsStackView> stack;
    // DeepestDipDb of the last RaiseTheRunningToneWithoutAGap's change.
    double intoDipDb = 0.0;
};

TEST_F(ArrangementLiveEditTest, TwoSemitonesUpRaiseTheRunningToneAtOnceWithoutAGap)
{
    RaiseTheRunningToneWithoutAGap(0);
}

// With the tempo changed too, the source playing through fades out in step
// with the stretcher rather than beating against it into a hole; and back in
// the song's own key and tempo it fades in where the stretcher's sound is,
// not where the clock puts it, so that the two do not partly cancel.
TEST_F(ArrangementLiveEditTest, TwoSemitonesUpAndTenPercentFasterLeaveNoGap)
{
    RaiseTheRunningToneWithoutAGap(10);
    ClsArrangementView& editor = *dynamic_cast<ClsArrangementView*>(stack->TopPage());
    const uint64_t returnedAt = device->Recording().size() / 2;
    SetSlider(Slider(editor, ClsArrangementView::tagTranspose), 0.0);
    SetSlider(Slider(editor, ClsArrangementView::tagTempo), 0.0);
    EXPECT_EQ(queue->RowAt(0, 0)->arrangement->pitchChange, 0);
    EXPECT_EQ(queue->RowAt(0, 0)->arrangement->tempoChange, 0);
    PlayOn(30);
    // Unmended, the fade out sank to some -12 dB and the fade in as low;
    // mended, the first stays above -8 dB (the stretcher's own change of
    // key, then of tempo, comes on top of the fade) and the second within
    // half a dB of the level.
    EXPECT_GT(intoDipDb, -9.0);
    EXPECT_GT(DeepestDipDb(returnedAt), -2.0);
}

TEST_F(ArrangementLiveEditTest, TenPercentFasterShortensTheNextSections)
{
    Queue({{verse, chorus, bridge, end}});
    ClsArrangementView& editor = OpenEditor();
    ASSERT_TRUE(player->Play());
    PlayOn(20);
    SetSlider(Slider(editor, ClsArrangementView::tagTempo), 10.0);
    EXPECT_EQ(queue->RowAt(0, 0)->arrangement->tempoChange, 10);
    EXPECT_NEAR(audio->TempoRatio(), 1.0 / 1.1, 1e-9);
    PlayOn(150);
    // Where the verse's tone gives way to the chorus's, and the chorus's to
    // the bridge's, in 20 ms steps of what is heard.
    const std::vector<float> left = Heard();
    const uint64_t step = framesPerSecond / 50;
    const uint64_t length = framesPerSecond / 25;
    const auto toneAt = [&](uint64_t from)
    {
        const std::vector<float> window = Window(left, from, length);
        double loudest = 0.0;
        double tone = 0.0;
        for (const double hertz : {introHertz, 440.0, 550.0, 660.0, 880.0})
            if (const double amplitude = ToneAmplitude(window, hertz); amplitude > loudest)
            {
                loudest = amplitude;
                tone = hertz;
            }
        return tone;
    };
    uint64_t chorusStart = 0;
    uint64_t bridgeStart = 0;
    for (uint64_t at = 0; at + length < left.size() && bridgeStart == 0; at += step)
    {
        const double tone = toneAt(at);
        if (chorusStart == 0 && tone == 550.0) chorusStart = at;
        if (chorusStart != 0 && tone == 660.0) bridgeStart = at;
    }
    ASSERT_NE(chorusStart, 0u);
    ASSERT_NE(bridgeStart, 0u);
    const double seconds = double(bridgeStart - chorusStart) / framesPerSecond;
    EXPECT_NEAR(seconds, sectionSeconds / 1.1, 0.06);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM Changes"), 0);
}

TEST_F(ArrangementLiveEditTest, TheTemporaryEditorShowsOnlyTheKeyCapoTempoAndBackground)
{
    Queue({{verse, end}});
    ClsArrangementView& editor = OpenEditor();
    std::vector<int32_t> tags;
    for (uint64_t section = 0; section < editor.SectionCount(); ++section)
        for (uint64_t index = 0; index < editor.GetRowCount(int64_t(section)); ++index)
        {
            ClsPointer<ClsTableRowView> row;
            ASSERT_TRUE(editor.GetRow(int64_t(section), int64_t(index), row));
            tags.push_back(row->tag);
        }
    EXPECT_EQ(tags, (std::vector<int32_t>{ClsArrangementView::tagTranspose, ClsArrangementView::tagCapo,
                                          ClsArrangementView::tagTempo, ClsArrangementView::tagBackground}));
    EXPECT_TRUE(MatchesGolden(harness->Render(), "screens/operator/arrangement-temporary"));
}

} // namespace
