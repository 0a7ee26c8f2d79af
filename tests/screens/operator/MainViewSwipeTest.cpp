#include "PlayingQueueTestSupport.h"

#include "screens/operator/InternalView.h"
#include "support/DrawingHarness.h"
#include "toolkit/ButtonView.h"
#include "toolkit/EditView.h"
#include "toolkit/FocusView.h"
#include "toolkit/KeyboardManager.h"
#include "toolkit/SliderView.h"
#include "toolkit/StackView.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{
using Keys = ClsKeyboardManager;

constexpr int32_t windowWidth = 1000;
constexpr int32_t windowHeight = 700;

struct Point
{
    int32_t x;
    int32_t y;
};

int32_t clicks = 0;

bool CountClick(ClsView*, const ClsPointer<ClsView>&)
{
    ++clicks;
    return true;
}

// A page of controls pushed on the library panel, as a settings page is:
// a slider, a text field and a button, each wide enough for a 100-pixel drag.
class ControlsPage : public ClsStackableView
{
public:
    ControlsPage()
    {
        for (ClsView* control : std::initializer_list<ClsView*>{&slider, &field, &button})
            AddChild(ClsPointer<ClsView>::FromUnowned(control));
        slider.SetRange(0, 300);
        slider.SetValue(0);
        slider.SetPosition(20, 100, 0, 0, 0);
        slider.SetSize(300, 40, 0, 0, 0);
        field.SetText(ClsString::FromText("a text to select"));
        field.SetPosition(20, 200, 0, 0, 0);
        field.SetSize(300, 40, 0, 0, 0);
        button.LoadFonts();
        button.SetText(ClsString::FromText("Press"));
        button.SetCallback(clickTarget, CountClick);
        button.SetPosition(20, 300, 0, 0, 0);
        button.SetSize(300, 40, 0, 0, 0);
    }
    ~ControlsPage() override
    {
        for (ClsView* control : std::initializer_list<ClsView*>{&slider, &field, &button})
            RemoveChild(ClsPointer<ClsView>::FromUnowned(control));
    }

    ClsPointer<ClsView> clickTarget = ClsPointer<ClsView>::FromObject(new ClsView());
    ClsSliderView slider;
    ClsEditView field;
    ClsButtonView button;
};

// The operator's main view over a real player playing a song of tones:
// verse, chorus and End, some way into the verse, with the chorus next.
class MainViewSwipeTest : public PlayingQueueTest
{
protected:
    void SetUp() override
    {
        PlayingQueueTest::SetUp();
        harness->root->RemoveChild(queue);
        ASSERT_TRUE(harness->Layout(windowWidth, windowHeight));
        main = std::make_unique<ClsInternalView>();
        harness->root->AddChild(ClsPointer<ClsView>::FromUnowned(main.get()));
        main->SetSize(windowWidth, windowHeight, 0, 0, 0);
        main->SetUp();
        main->AttachToPlayer(*player);
        ClsPlayingQueueItem item;
        item.arrangement = Arrangement({verse, chorus, end});
        main->playingView.queueView.AppendItem(item);
        main->playingView.queueView.CueQueue();
        main->playingView.RefreshControls();
        harness->Key(Keys::keyReturn);
        ASSERT_TRUE(player->playing);
        ASSERT_TRUE(PlayPaced(*audio, *device, 30,
                              [&]
                              {
                                  if (++played % 2 == 0) player->OnMessage(0, 0);
                              }));
        ASSERT_EQ(NextRow(), 1);
        ASSERT_EQ(LeftCaption(), "End Song");
    }
    void TearDown() override
    {
        if (main)
        {
            harness->root->RemoveChild(ClsPointer<ClsView>::FromUnowned(main.get()));
            main.reset();
        }
        PlayingQueueTest::TearDown();
    }
    // One press: down at the first point, through the others, up at the last.
    void Drag(const std::vector<Point>& path)
    {
        harness->PointerDown(path.front().x, path.front().y);
        for (const Point& point : path)
            harness->PointerMove(point.x, point.y);
        harness->PointerUp(path.back().x, path.back().y);
    }
    int64_t NextRow() const { return main->playingView.queueView.next.row; }
    std::string LeftCaption() const { return main->playingView.leftButton.Caption().Text().CStr(); }
    // The chorus next again, as before the case.
    void LineUpChorus()
    {
        if (NextRow() != 1) main->playingView.queueView.MoveNextCursor(NextRow() > 1);
        main->playingView.RefreshControls();
        ASSERT_EQ(NextRow(), 1);
    }

    std::unique_ptr<ClsInternalView> main;
};

// A sideways travel of 100 pixels over the preview moves the next section
// once per press, whichever way the pointer went, and the transport's
// caption follows; less, or as much up or down, moves nothing.
TEST_F(MainViewSwipeTest, ASwipeOverThePreviewMovesTheNextSectionOncePerPress)
{
    struct Case
    {
        const char* name;
        std::vector<Point> path;
        int64_t nextRow;
        const char* left;
    };
    const Case cases[] = {
        {"99 px right", {{600, 300}, {699, 300}}, 1, "End Song"},
        {"100 px right", {{600, 300}, {700, 300}}, 2, "Fade"},
        {"100 px left", {{700, 300}, {600, 300}}, 0, "End Song"},
        {"100 px right, 99 down", {{600, 300}, {700, 399}}, 2, "Fade"},
        {"100 px right, 100 up", {{600, 300}, {700, 200}}, 1, "End Song"},
        {"step by step", {{600, 300}, {650, 300}, {699, 310}, {700, 310}}, 2, "Fade"},
        {"right, further and back in one press", {{500, 300}, {600, 300}, {900, 300}, {500, 300}}, 2, "Fade"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(LineUpChorus());
        Drag(c.path);
        EXPECT_EQ(NextRow(), c.nextRow);
        EXPECT_EQ(LeftCaption(), c.left);
    }
    // A new press swipes again.
    ASSERT_NO_FATAL_FAILURE(LineUpChorus());
    Drag({{600, 300}, {700, 300}});
    Drag({{700, 300}, {600, 300}});
    EXPECT_EQ(NextRow(), 1);
}

// A drag that a control claims is that control's: 100 pixels along a
// slider, across a text field or from a button move nothing in the queue.
TEST_F(MainViewSwipeTest, ADragOfAControlIsNoSwipe)
{
    auto page = ClsPointer<ControlsPage>::FromObject(new ControlsPage());
    ASSERT_TRUE(main->stackView.PushImmediate(page));
    harness->Advance(ClsStackView::moveMs);
    clicks = 0;
    struct Case
    {
        const char* name;
        Point from;
        // That the control took the press.
        std::function<bool()> taken;
    };
    const Case cases[] = {
        {"slider", {40, 120}, [&] { return page->slider.Value() > 100.0; }},
        {"text field", {40, 220}, [&] { return ClsFocusView::Focused() == &page->field; }},
        {"button", {40, 320}, [&] { return clicks == 1; }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Drag({c.from, {c.from.x + 150, c.from.y}, {c.from.x + 250, c.from.y}});
        EXPECT_TRUE(c.taken());
        EXPECT_EQ(NextRow(), 1);
        EXPECT_EQ(LeftCaption(), "End Song");
    }
    // Space of the page that no control claims still swipes.
    Drag({{200, 500}, {300, 500}});
    EXPECT_EQ(NextRow(), 2);
}

// The words of the section playing beside the library panel; with the
// panel folded away, across the whole window.
TEST_F(MainViewSwipeTest, ThePreviewBesideThePanelAndFolded)
{
    ClsVariant never = ClsVariant::FromInt(0);
    ASSERT_TRUE(ClsSettings::Instance().Set(ClsString::FromText("showKeyboardShortcuts"), never));
    harness->PointerMove(700, 300);
    harness->Advance(ClsInternalView::hideFadeMs);
    EXPECT_TRUE(MatchesGolden(harness->Render(), "screens/operator/main-wide"));
    // Onto the button, then a click.
    harness->PointerMove(445, 20);
    ASSERT_TRUE(harness->Click(445, 20));
    ASSERT_FALSE(main->LeftPanelShown());
    harness->PointerMove(700, 300);
    harness->Advance(ClsInternalView::hideFadeMs);
    EXPECT_TRUE(MatchesGolden(harness->Render(), "screens/operator/main-panel-folded"));
}

} // namespace
