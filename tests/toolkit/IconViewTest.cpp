/*
 * Tests the icon view, which draws one glyph from the theme's icon font at the view's height and
 * only reacts to hover, presses and clicks once a callback is set. Each test builds a view with
 * MakeIcon, adds it to a harness root and drives pointer events or rebuilds through the harness.
 * The golden test renders eight icons of two sizes, with and without a background, at rest and
 * lit.
 */
#include "toolkit/IconView.h"
#include "ButtonTestSupport.h"
#include "support/DrawingHarness.h"
#include "support/ViewHarness.h"
#include "toolkit/Theme.h"

#include <gtest/gtest.h>

namespace
{
// The two glyph codes only need to differ, so that setting a new glyph can be told apart from
// setting the same one again.
constexpr int32_t backGlyph = 0xE016;
constexpr int32_t forwardGlyph = 0xE00B;

// Gives a square icon of side size at (x, y) using the theme's icon font; the caller still has to
// add it to a root.
ClsPointer<ClsIconView> MakeIcon(int32_t glyph, int32_t x, int32_t y, int32_t size)
{
    auto icon = ClsPointer<ClsIconView>::FromObject(new ClsIconView());
    icon->SetFontFile(Theme().iconFont);
    icon->SetGlyph(glyph);
    icon->SetPosition(x, y, 0, 0, 0);
    icon->SetSize(size, size, 0, 0, 0);
    return icon;
}

TEST(IconViewTest, HoverAndPressesNeedACallback)
{
    UiFonts fonts;
    for (const bool withCallback : {false, true})
    {
        ViewHarness harness(200, 100);
        auto icon = MakeIcon(backGlyph, 10, 10, 20);
        ASSERT_TRUE(harness.root->AddChild(icon));
        auto target = MakeTarget();
        if (withCallback)
        {
            icon->callback.target = target;
            icon->callback.function = RecordingTarget::Record;
        }
        harness.PointerMove(15, 15);
        EXPECT_EQ(icon->hoverAlpha.Target(), withCallback ? ClsIconView::hoverTarget : 0) << withCallback;
        // ClaimPress takes view-local coordinates: (5, 5) is the spot at window (15, 15) for an
        // icon placed at (10, 10).
        EXPECT_EQ(icon->ClaimPress(5, 5), withCallback);
        harness.Click(15, 15);
        EXPECT_EQ(target->calls.size(), withCallback ? 1u : 0u);
        EXPECT_EQ(target->lastSender, withCallback ? icon.Object() : nullptr);
        harness.PointerMove(150, 80);
        EXPECT_EQ(icon->hoverAlpha.Target(), 0);
    }
}

// OnClick returns whatever the callback returns, and the callback may take the icon off the root
// and drop the last references to the icon and the target while OnClick is still running.
TEST(IconViewTest, TheCallbacksResultIsTheClicksAndItMayDropTheIcon)
{
    UiFonts fonts;
    ViewHarness harness(200, 100);
    auto icon = MakeIcon(backGlyph, 10, 10, 20);
    ASSERT_TRUE(harness.root->AddChild(icon));
    auto target = MakeTarget();
    icon->callback.target = target;
    icon->callback.function = RecordingTarget::Record;
    target->result = false;
    EXPECT_FALSE(icon->OnClick(5, 5));
    target->result = true;
    // A raw pointer is kept because the handler releases icon; OnClick must still return the
    // callback's true after the view's own references are gone.
    ClsView* clicked = icon.Object();
    target->during = [&](RecordingTarget&, const ClsPointer<ClsView>& sender)
    {
        harness.root->RemoveChild(sender);
        icon.Release();
        target.Release();
    };
    EXPECT_TRUE(clicked->OnClick(5, 5));
}

TEST(IconViewTest, OnlyANewGlyphMarksTheViewDirty)
{
    UiFonts fonts;
    ViewHarness harness(200, 100);
    auto icon = MakeIcon(backGlyph, 10, 10, 20);
    ASSERT_TRUE(harness.root->AddChild(icon));
    // Build clears dirty first, so the false below shows that setting the glyph already shown
    // leaves the view clean.
    harness.Build();
    icon->SetGlyph(backGlyph);
    EXPECT_FALSE(icon->dirty);
    icon->SetGlyph(forwardGlyph);
    EXPECT_TRUE(icon->dirty);
}

// No root is needed here: the icon font's pixel size follows the height at once, 20 after MakeIcon
// and 40 after SetSize, and the glyph then measures wider.
TEST(IconViewTest, TheGlyphFollowsTheViewsHeight)
{
    UiFonts fonts;
    ViewHarness harness(200, 100);
    auto icon = MakeIcon(backGlyph, 10, 10, 20);
    const int32_t smallWidth = icon->Glyph().Width();
    EXPECT_EQ(icon->IconFont().PixelSize(), 20);
    icon->SetSize(40, 40, 0, 0, 0);
    EXPECT_EQ(icon->IconFont().PixelSize(), 40);
    EXPECT_GT(icon->Glyph().Width(), smallWidth);
}

TEST(IconViewTest, IconViewsGolden)
{
    UiFonts fonts;
    ViewHarness harness(200, 60);
    auto target = MakeTarget();
    int32_t x = 8;
    // x advances by size + 4 for each icon, so the four 20-pixel icons start at 8, 32, 56 and 80
    // and the first 40-pixel icon at 104.
    for (const int32_t size : {20, 40})
        for (const bool background : {true, false})
            for (const bool lit : {false, true})
            {
                auto icon = MakeIcon(lit ? forwardGlyph : backGlyph, x, 8, size);
                icon->showBackground = background;
                icon->callback.target = target;
                icon->callback.function = RecordingTarget::Record;
                ASSERT_TRUE(harness.root->AddChild(icon));
                // One pointer lights one view at most: the overlay is shown as it stands at rest.
                if (lit) icon->hoverAlpha = ClsAnimatedValue(ClsIconView::hoverTarget);
                x += size + 4;
            }
    EXPECT_TRUE(MatchesGolden(harness.Render(), "toolkit/icon-views"));
}
} // namespace
