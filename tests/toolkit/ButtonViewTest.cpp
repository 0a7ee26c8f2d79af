/*
 * Tests push buttons and icon-text buttons in a harness that has no window. Clicks, hover, keys
 * and whether a callback is set decide if a button can be pressed. The tests read the highlight
 * and caption colour targets the buttons animate toward, and compare renders pixel by pixel or
 * against a golden image. The fixture puts one button in the harness root with a recording target,
 * while the free tests build their own. The fonts member is declared first, so it is set before
 * any button loads fonts and restored after the harness is gone.
 */
#include "toolkit/ButtonView.h"
#include "ButtonTestSupport.h"
#include "TestViews.h"
#include "toolkit/KeyboardManager.h"
#include "support/DrawingHarness.h"
#include "support/ViewHarness.h"
#include "toolkit/ButtonIconTextView.h"
#include "toolkit/Theme.h"

#include <gtest/gtest.h>
#include <vector>

namespace
{
// Every test button is 120 by 40, so a point such as (20, 20) falls inside one placed at (10, 10).
ClsPointer<ClsButtonView> MakeButton(const char* caption, int32_t x, int32_t y)
{
    auto button = ClsPointer<ClsButtonView>::FromObject(new ClsButtonView());
    button->LoadFonts();
    button->SetText(ClsString::FromText(caption));
    button->SetPosition(x, y, 0, 0, 0);
    button->SetSize(120, 40, 0, 0, 0);
    return button;
}

ClsPointer<ClsButtonIconTextView> MakeIconTextButton(const char* caption, int32_t x, int32_t y)
{
    auto button = ClsPointer<ClsButtonIconTextView>::FromObject(new ClsButtonIconTextView());
    // The icon font starts at pixel size 24; the size tests below change it from there.
    button->SetIconFont(ThemeFontPath(ClsString::FromText("material_icons.ttf")), 24);
    button->SetIcon(0xE037, 0, 0);
    button->SetText(ClsString::FromText(caption));
    button->SetPosition(x, y, 0, 0, 0);
    button->SetSize(120, 40, 0, 0, 0);
    return button;
}

// Registers a target with the keyboard manager for the life of the object.
struct KeyboardRegistration
{
    // Both the add and the remove are checked, so a refused registration fails the test that used
    // it.
    explicit KeyboardRegistration(ClsKeyboardTarget* newTarget) : target(newTarget)
    {
        EXPECT_TRUE(ClsKeyboardManager::Get()->AddTarget(target, true));
    }
    ~KeyboardRegistration() { EXPECT_TRUE(ClsKeyboardManager::Get()->RemoveTarget(target, true)); }
    ClsKeyboardTarget* target;
};

// Takes every key, so that a key that reaches it was not taken above it.
struct KeySink : ClsKeyboardTarget
{
    // Always answering true means a count above zero shows that a key got past every target above
    // this one.
    bool OnKey(int32_t, bool, bool) override
    {
        ++keys;
        return true;
    }
    int32_t keys = 0;
};

// A window with one enabled button, "Go" at (10, 10), 120 by 40.
class ButtonViewTest : public testing::Test
{
protected:
    // Setting the callback is what enables the button; the disabled-button test clears it again.
    void SetUp() override
    {
        ASSERT_TRUE(harness.root->AddChild(button));
        button->SetCallback(target, RecordingTarget::Record);
    }

    UiFonts fonts;
    ViewHarness harness{300, 200};
    ClsPointer<ClsButtonView> button = MakeButton("Go", 10, 10);
    ClsPointer<RecordingTarget> target = MakeTarget();
};

TEST_F(ButtonViewTest, AClickCallsTheCallbackWithTargetAndSenderAndPassesItsResultOn)
{
    // OnClick is called directly for both answers, so the button must return exactly what the
    // target returned; the harness click then makes the third recorded call.
    for (const bool result : {true, false})
    {
        target->result = result;
        EXPECT_EQ(button->OnClick(5, 5), result);
    }
    target->result = true;
    EXPECT_TRUE(harness.Click(20, 20));
    EXPECT_EQ(target->calls.size(), 3u);
    EXPECT_EQ(target->lastSender, button.Object());
}

TEST_F(ButtonViewTest, ADisabledButtonIsDimmedUnpressableAndUnlitYetReturnStillFlashes)
{
    // An empty target with a null function leaves the button without a callback, so its caption is
    // drawn dimmed, with value 0.7 and a red byte of 178.
    button->SetCallback({}, nullptr);
    std::vector<const ClsFontDraw*> texts;
    auto list = harness.Build();
    CollectTexts(*list, texts);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_FLOAT_EQ(texts[0]->colour.value, 0.7f);
    EXPECT_EQ(ValueByte(texts[0]->colour.red), 178);

    harness.PointerMove(20, 20);
    EXPECT_TRUE(button->hover);
    EXPECT_EQ(button->highlight.Target(), 0);
    EXPECT_FALSE(harness.Click(20, 20));

    // Return is held by the disabled button, so the sink sees nothing, yet it still flashes the
    // highlight; Escape passes through to the sink.
    KeySink below;
    KeyboardRegistration sink(&below);
    button->Focus();
    harness.Key(ClsKeyboardManager::keyReturn);
    EXPECT_EQ(below.keys, 0);
    EXPECT_EQ(button->highlight.Target(), ClsPushButtonView::highlightAlpha);
    harness.Key(ClsKeyboardManager::keyEscape);
    EXPECT_EQ(below.keys, 1);
}

TEST_F(ButtonViewTest, ReturnCallsTheCallbackTabMovesOnAndAClickFlashesTheHighlightFromZero)
{
    // The next button is only linked by SetNext and never added to the tree, yet Tab still gives
    // it focus.
    auto next = MakeButton("Next", 10, 60);
    ASSERT_TRUE(button->SetNext(next));
    button->Focus();
    harness.Key(ClsKeyboardManager::keyReturn);
    EXPECT_EQ(target->calls.size(), 1u);
    harness.Key(ClsKeyboardManager::keyTab);
    EXPECT_EQ(ClsFocusView::Focused(), next.Object());

    // A second of hover lets the highlight settle at highlightAlpha. The click then restarts it
    // from zero, so it reads below 1 at once and is back at the target after 200 ms.
    harness.PointerMove(20, 20);
    harness.Advance(1000);
    button->highlight.Update();
    EXPECT_EQ(button->highlight.value, ClsPushButtonView::highlightAlpha);
    harness.Click(20, 20);
    button->highlight.Update();
    EXPECT_LT(button->highlight.value, 1);
    harness.Advance(200);
    button->highlight.Update();
    EXPECT_EQ(button->highlight.value, ClsPushButtonView::highlightAlpha);
}

TEST_F(ButtonViewTest, DroppingTheCallbackWhileHoveredFadesTheHighlightOut)
{
    harness.PointerMove(20, 20);
    EXPECT_EQ(button->highlight.Target(), ClsPushButtonView::highlightAlpha);
    // Keeping the target but clearing the function is enough to disable the button and fade the
    // hover highlight to 0.
    button->SetCallback(target, nullptr);
    EXPECT_EQ(button->highlight.Target(), 0);
    EXPECT_FALSE(harness.Click(20, 20));
    EXPECT_TRUE(target->calls.empty());
}

TEST_F(ButtonViewTest, TheSameCaptionTwiceAsksForOneRedraw)
{
    // The first Build settles any request already pending. The Build between the two SetText calls
    // means an equal caption would need a request of its own if it asked for one.
    harness.Build();
    const int32_t before = harness.root->rebuildRequests;
    button->SetText(ClsString::FromText("Stop"));
    harness.Build();
    button->SetText(ClsString::FromText("Stop"));
    EXPECT_EQ(harness.root->rebuildRequests, before + 1);
}

// The callback may drop every other reference to the button and to its
// target: both stay alive until the call returns.
TEST_F(ButtonViewTest, ACallbackMayDropTheLastReferencesToItsButtonAndTarget)
{
    // After the release, keptTarget holds the only reference to the target, so releasing it inside
    // the callback drops the last one.
    ClsPointer<ClsView> keptTarget = target;
    target.Release();
    bool senderAlive = false;
    static_cast<RecordingTarget&>(*keptTarget).during =
        [&](RecordingTarget& self, const ClsPointer<ClsView>& sender)
    {
        harness.root->RemoveChild(sender);
        button.Release();
        keptTarget.Release();
        // The sender is still usable here although it was removed and released; an empty parent
        // shows that the removal took effect.
        senderAlive = sender->Parent().IsEmpty();
        self.calls.push_back("still here");
    };
    EXPECT_TRUE(harness.Click(20, 20));
    EXPECT_TRUE(senderAlive);
    EXPECT_TRUE(keptTarget.IsEmpty());
}

TEST(ButtonIconTextViewTest, ARingAtFullBlocksTheHoverHighlight)
{
    UiFonts fonts;
    ViewHarness harness(300, 200);
    auto button = MakeIconTextButton("Play", 10, 10);
    ASSERT_TRUE(harness.root->AddChild(button));
    auto target = MakeTarget();
    button->SetCallback(target, RecordingTarget::Record);
    // While the ring heads to 255, hover sets no highlight. The pointer leaves before the ring
    // heads back to 0, so the second hover starts afresh.
    button->ring.AnimateTo(255, 200, ClsAnimatedValue::easeExponentialOut, 1.2);
    harness.PointerMove(20, 20);
    EXPECT_EQ(button->highlight.Target(), 0);
    harness.PointerMove(200, 150);
    button->ring.AnimateTo(0, 200, ClsAnimatedValue::easeExponentialOut, 1.2);
    harness.PointerMove(20, 20);
    EXPECT_EQ(button->highlight.Target(), ClsPushButtonView::highlightAlpha);
}

TEST(ButtonIconTextViewTest, ColoursDimWithoutACallbackAndBrightenWithOne)
{
    UiFonts fonts;
    ViewHarness harness(300, 200);
    auto button = MakeIconTextButton("Play", 10, 10);
    const ClsColour& white = Theme().white;
    // With no callback the caption's red target is 204. Setting one starts an animation toward the
    // theme's white, and clearing the function returns it to 204.
    EXPECT_EQ(button->shownCaption.red.Target(), 204);
    auto target = MakeTarget();
    button->SetCallback(target, RecordingTarget::Record);
    EXPECT_TRUE(button->shownCaption.red.IsAnimating());
    EXPECT_EQ(button->shownCaption.red.Target(), white.red.Target());
    button->SetCallback(target, nullptr);
    EXPECT_EQ(button->shownCaption.red.Target(), 204);
}

TEST(ButtonIconTextViewTest, TheCurrentIconSizeKeepsTheFont)
{
    UiFonts fonts;
    ViewHarness harness(300, 200);
    auto button = MakeIconTextButton("Play", 10, 10);
    // Asking again for the current size 24 keeps the same face object, and a new size changes the
    // pixel size. A button given no icon font refuses any size.
    const ClsFontFace* face = button->IconFont().Face();
    EXPECT_TRUE(button->SetIconSize(24));
    EXPECT_EQ(button->IconFont().Face(), face);
    EXPECT_TRUE(button->SetIconSize(30));
    EXPECT_EQ(button->IconFont().PixelSize(), 30);
    EXPECT_FALSE(ClsButtonIconTextView().SetIconSize(30));
}

// A button whose icon grows later must lay out as one made at that size: the
// measured glyph follows the font.
TEST(ButtonIconTextViewTest, ALargerIconIsLaidOutAsIfMadeAtThatSize)
{
    UiFonts fonts;
    // Each run makes its own 140 by 60 harness. It copies each row from x 0 up to DevicePixel(140,
    // y), which is the whole width at scale 1.
    const auto render = [](bool resized) {
        ViewHarness harness(140, 60);
        auto button = ClsPointer<ClsButtonIconTextView>::FromObject(new ClsButtonIconTextView());
        // The resized button starts at 24 and grows to 36, while the other is made at 36; equal
        // pixels mean the layout followed the font.
        button->SetIconFont(ThemeFontPath(ClsString::FromText("material_icons.ttf")), resized ? 24 : 36);
        button->SetIcon(0xE037, 0, 0);
        if (resized)
        {
            EXPECT_TRUE(button->SetIconSize(36));
        }
        button->SetText(ClsString::FromText("Play"));
        button->SetPosition(10, 10, 0, 0, 0);
        button->SetSize(120, 40, 0, 0, 0);
        EXPECT_TRUE(harness.root->AddChild(button));
        const ClsSurface& surface = harness.Render();
        std::vector<uint8_t> pixels;
        for (int32_t y = 0; y < 60; ++y)
            pixels.insert(pixels.end(), surface.DevicePixel(0, y), surface.DevicePixel(140, y));
        return pixels;
    };
    EXPECT_TRUE(render(true) == render(false));
}

TEST(ButtonGoldenTest, BothButtonsEnabledHoveredDisabledAndRinged)
{
    UiFonts fonts;
    ViewHarness harness(400, 160);
    // A grey backdrop of 90 under the row lets each button's own background show in the golden
    // image.
    auto backdrop = MakeProbe("backdrop", nullptr, 0, 0, 400, 160);
    backdrop->red = backdrop->green = backdrop->blue = 90;
    ASSERT_TRUE(harness.root->AddChild(backdrop));
    auto target = MakeTarget();
    auto enabled = MakeButton("Done", 10, 10);
    enabled->SetBackgroundColour(Theme().accent);
    enabled->SetCallback(target, RecordingTarget::Record);
    auto back = MakeButton("Back", 140, 10);
    back->SetIcon(ClsButtonView::iconBack);
    back->SetCallback(target, RecordingTarget::Record);
    // Next and Stop get no callback, so they render in the disabled style beside the enabled
    // buttons.
    auto disabled = MakeButton("Next", 270, 10);
    disabled->SetIcon(ClsButtonView::iconForward);
    auto play = MakeIconTextButton("Play", 10, 90);
    play->SetCallback(target, RecordingTarget::Record);
    auto ringed = MakeIconTextButton("Full", 140, 90);
    ringed->SetCallback(target, RecordingTarget::Record);
    ringed->ring.AnimateTo(255, 200, ClsAnimatedValue::easeExponentialOut, 1.2);
    auto off = MakeIconTextButton("Stop", 270, 90);
    for (const ClsPointer<ClsView>& view :
         std::initializer_list<ClsPointer<ClsView>>{enabled, back, disabled, play, ringed, off})
        ASSERT_TRUE(harness.root->AddChild(view));
    // The pointer rests over Back at (150, 20), and a second passes so its hover highlight is
    // finished before the golden render.
    harness.PointerMove(150, 20);
    harness.Advance(1000);
    EXPECT_TRUE(MatchesGolden(harness.Render(), "toolkit/buttons"));
}
} // namespace
