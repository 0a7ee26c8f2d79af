/*
 * Tests for the tab bar view. Most tests build one through MakeTabView, which sizes the view and
 * adds one tab per weight. They then check the buttons' geometry, which presses the bar claims,
 * which content is attached, the sliding selection marker, icon and caption handling, and the
 * drawn result against a golden image. Every test creates UiFonts and a ViewHarness first, so text
 * measuring and drawing have fonts and a root to work with. Pictures arrive through a loader
 * function passed to the tab view, so a test can feed real PNG files or a synthetic ramp.
 */
#include "toolkit/TabView.h"
#include "ButtonTestSupport.h"
#include "platform/UiFolder.h"
#include "support/DrawingHarness.h"
#include "support/ViewHarness.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
// The tests' own PNG reader stands in for the program's picture files, which
// sit above the toolkit.
bool LoadPicture(const ClsString& path, ClsSurface& surface)
{
    // Reads the PNG into RGBA bytes. A failed read and a failed surface allocation both yield
    // false, which is how the missing-icon test gets a tab without pixels.
    RgbaPicture picture;
    if (!ReadPng(path.CStr(), picture) || !surface.Create(picture.width, picture.height)) return false;
    // Copies one row at a time through DevicePixel, at 4 bytes per pixel. The row offset is
    // computed in size_t, so y * width * 4 cannot overflow int32.
    for (int32_t y = 0; y < picture.height; ++y)
        memcpy(surface.DevicePixel(0, y), picture.pixels.data() + size_t(y) * picture.width * 4,
               size_t(picture.width) * 4);
    return true;
}

// Every alpha value once, under colours that change from pixel to pixel.
bool LoadAlphaRamp(const ClsString&, ClsSurface& surface)
{
    // The path is ignored. A 16 by 16 surface gives 256 pixels, one for each alpha value.
    if (!surface.Create(16, 16)) return false;
    for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 0; x < 16; ++x)
        {
            uint8_t* pixel = surface.DevicePixel(x, y);
            pixel[0] = uint8_t(x * 16);
            pixel[1] = uint8_t(y * 16);
            pixel[2] = uint8_t(x * y);
            // Alpha is y*16+x, so it runs from 0 to 255 exactly once; for example x 3, y 2 gives
            // 35. The colour channels never exceed 240, 240 and 225, so none of the casts wrap.
            pixel[3] = uint8_t(y * 16 + x);
        }
    return true;
}

ClsString UiFile(const char* name)
{
    return ClsString::FromText((UiFontFolder() + name).c_str());
}

ClsPointer<ClsView> MakeContent()
{
    return ClsPointer<ClsView>::FromObject(new ClsView());
}

ClsPointer<ClsTabView> MakeTabView(int32_t width, int32_t height, const std::vector<double>& weights,
                                   ClsPictureLoader loader = LoadPicture)
{
    // Icons and captions are picked with i % 4, so a fifth weight reuses the first icon and
    // caption.
    static const char* const icons[] = {"songs.png", "arrangements.png", "events.png", "settings.png"};
    static const char* const captions[] = {"Songs", "Arrangements", "Playlists", "Settings"};
    auto tabs = ClsPointer<ClsTabView>::FromObject(new ClsTabView(loader));
    // The size is set before the tabs are added, and the tests read button positions straight
    // after MakeTabView without another SetSize.
    tabs->SetSize(width, height, 0, 0, 0);
    for (size_t i = 0; i < weights.size(); ++i)
        EXPECT_TRUE(tabs->AddTab(UiFile(icons[i % 4]), ClsString::FromText(captions[i % 4]), MakeContent(),
                                 weights[i]));
    return tabs;
}

bool IsChildOf(const ClsView& view, const ClsView& parent)
{
    // Compares addresses, so it is true only for the direct parent, never for an ancestor further
    // up.
    return view.Parent().Object() == &parent;
}

TEST(TabViewTest, TabWidthsFollowTheWeightsRoundedTabByTab)
{
    struct Case
    {
        int32_t width;
        std::vector<double> weights;
        std::vector<int32_t> lefts;
        std::vector<int32_t> widths;
    };
    // Each width is rounded on its own, and each left is the sum of the rounded widths before it.
    // Over 1000 pixels, three equal weights give 333.33, rounded to 333, with lefts 0, 333 and
    // 666. Over 401 pixels, two weights give 200.5, rounded to 201, so the second tab starts at
    // 201. All-zero weights give zero-width tabs.
    const Case cases[] = {
        {400, {1, 1, 2}, {0, 100, 200}, {100, 100, 200}},
        // The last pixel stays uncovered.
        {1000, {1, 1, 1}, {0, 333, 666}, {333, 333, 333}},
        {401, {1, 1}, {0, 201}, {201, 201}},
        {400, {0, 0}, {0, 0}, {0, 0}},
    };
    UiFonts fonts;
    ViewHarness harness(1000, 300);
    for (const Case& c : cases)
    {
        auto tabs = MakeTabView(c.width, 300, c.weights);
        for (size_t i = 0; i < c.weights.size(); ++i)
        {
            const ClsTabView::Tab& tab = tabs->TabAt(i);
            EXPECT_EQ(tab.button->x.value, c.lefts[i]) << c.width << " tab " << i;
            // The bar is the bottom 70 pixels of the 300-high view. Each content view gets the
            // full width and the 230 pixels above the bar.
            EXPECT_EQ(tab.button->y.value, 230);
            EXPECT_EQ(tab.button->FinalWidth(), c.widths[i]) << c.width << " tab " << i;
            EXPECT_EQ(tab.button->FinalHeight(), 70);
            EXPECT_EQ(tab.content->FinalWidth(), c.width);
            EXPECT_EQ(tab.content->FinalHeight(), 230);
            EXPECT_TRUE(IsChildOf(*tab.button, *tabs));
            // With the tab view outside the tree and no tab selected, no content is attached.
            EXPECT_TRUE(tab.content->Parent().IsEmpty());
        }
    }
}

TEST(TabViewTest, PressesAreClaimedOnTheButtonsOnly)
{
    UiFonts fonts;
    ViewHarness harness(1000, 300);
    auto tabs = MakeTabView(1000, 300, {1, 1, 1});
    struct Case
    {
        int32_t x;
        int32_t y;
        bool claimed;
    };
    const Case cases[] = {
        {0, 231, true}, {998, 299, true}, {500, 230, false}, {500, 100, false}, {999, 260, false}};
    for (const Case& c : cases)
        EXPECT_EQ(tabs->ClaimPress(c.x, c.y), c.claimed) << c.x << "," << c.y;
    // A click in the rounding gap selects nothing and is taken all the same.
    EXPECT_TRUE(tabs->OnClick(999, 260));
    for (uint64_t i = 0; i < tabs->TabCount(); ++i)
        EXPECT_FALSE(tabs->TabAt(i).button->selected);
}

TEST(TabViewTest, OnlyTheSelectedTabsContentIsAttached)
{
    UiFonts fonts;
    ViewHarness harness(400, 300);
    auto tabs = MakeTabView(400, 300, {1, 1, 2});
    ASSERT_TRUE(harness.root->AddChild(tabs));
    // Index 5 is outside the three tabs, so after it no content is attached and no button is
    // selected. Selecting 1 twice keeps its content attached.
    for (const int64_t selected : {0, 2, 1, 1, 5})
    {
        tabs->SelectTab(selected);
        for (uint64_t i = 0; i < tabs->TabCount(); ++i)
        {
            const ClsTabView::Tab& tab = tabs->TabAt(i);
            EXPECT_EQ(IsChildOf(*tab.content, *tabs), int64_t(i) == selected) << selected << " tab " << i;
            EXPECT_EQ(tab.button->selected, int64_t(i) == selected);
        }
    }
    // A click on the bar selects through the tree.
    EXPECT_TRUE(harness.Click(150, 280));
    EXPECT_TRUE(IsChildOf(*tabs->TabAt(1).content, *tabs));
}

TEST(TabViewTest, TheMarkerSlidesToTheSelectedTabAndJumpsOnARelayout)
{
    UiFonts fonts;
    ViewHarness harness(400, 300);
    auto tabs = MakeTabView(400, 300, {1, 1, 2});
    ASSERT_TRUE(harness.root->AddChild(tabs));
    // Before any selection the marker spans nothing, from 0 to 0.
    EXPECT_EQ(tabs->markerLeft.value, 0);
    EXPECT_EQ(tabs->markerRight.value, 0);
    tabs->SelectTab(0);
    harness.Advance(ClsTabView::slideMs);
    harness.Build();
    // After a full slide the marker covers the first tab, whose right edge is at 100.
    EXPECT_EQ(tabs->markerRight.value, 100);

    tabs->SelectTab(1);
    harness.Advance(ClsTabView::slideMs / 2);
    harness.Build();
    EXPECT_GT(tabs->markerLeft.value, 0);
    EXPECT_LT(tabs->markerLeft.value, 100);
    EXPECT_TRUE(tabs->markerLeft.IsAnimating());

    // Resizing to 800 makes the tabs 200, 200 and 400 wide. The marker stops animating and jumps
    // straight to tab 1's new span, 200..400, and a later advance must not move it.
    tabs->SetSize(800, 300, 0, 0, 0);
    for (const ClsAnimatedValue* marker : {&tabs->markerLeft, &tabs->markerRight})
        EXPECT_FALSE(marker->IsAnimating());
    EXPECT_EQ(tabs->markerLeft.value, 200);
    EXPECT_EQ(tabs->markerRight.value, 400);
    harness.Advance(ClsTabView::slideMs);
    harness.Build();
    EXPECT_EQ(tabs->markerLeft.value, 200);
    EXPECT_EQ(tabs->markerRight.value, 400);
}

TEST(TabViewTest, AMissingIconStillAddsTheTabWithoutIconAndCaption)
{
    UiFonts fonts;
    ViewHarness harness(400, 300);
    auto tabs = ClsPointer<ClsTabView>::FromObject(new ClsTabView(LoadPicture));
    tabs->SetSize(400, 300, 0, 0, 0);
    // A load failure still returns true from AddTab. The tab gets no icon, an empty caption and,
    // as the only tab, the whole 400-pixel width.
    EXPECT_TRUE(tabs->AddTab(UiFile("no-such-icon.png"), ClsString::FromText("Lost"), MakeContent(), 1));
    ASSERT_EQ(tabs->TabCount(), 1u);
    const ClsTabButtonView& button = *tabs->TabAt(0).button;
    EXPECT_FALSE(button.Icon().HasPixels());
    EXPECT_TRUE(button.Caption().Text().IsEmpty());
    EXPECT_EQ(button.FinalWidth(), 400);
    ASSERT_TRUE(harness.root->AddChild(tabs));
    // Rendering a tab with neither icon nor caption must still produce an image.
    EXPECT_TRUE(harness.Render().HasPixels());
    ClsTabButtonView direct;
    // Called directly, SetIconAndCaption reports the load failure as false.
    EXPECT_FALSE(
        direct.SetIconAndCaption(LoadPicture, UiFile("no-such-icon.png"), ClsString::FromText("Lost")));
    EXPECT_TRUE(direct.SetIconAndCaption(LoadPicture, UiFile("songs.png"), ClsString::FromText("Songs")));
    EXPECT_EQ(direct.Icon().right, 30);
    EXPECT_EQ(direct.Caption().Text(), ClsString::FromText("Songs"));
}

TEST(TabViewTest, TheIconTurnsWhiteKeepingItsAlphaExactly)
{
    UiFonts fonts;
    ViewHarness harness(400, 300);
    ClsSurface original;
    // A second copy of the ramp keeps the untouched alpha values to compare against the button's
    // recoloured icon.
    ASSERT_TRUE(LoadAlphaRamp(ClsString(), original));
    ClsTabButtonView button;
    ASSERT_TRUE(button.SetIconAndCaption(LoadAlphaRamp, ClsString(), ClsString::FromText("Ramp")));
    for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 0; x < 16; ++x)
        {
            const uint8_t* pixel = button.Icon().DevicePixel(x, y);
            EXPECT_EQ(pixel[0], 255);
            EXPECT_EQ(pixel[1], 255);
            EXPECT_EQ(pixel[2], 255);
            // Only the colour is replaced with white. Every alpha byte must come through
            // unchanged, including 0 and 255.
            EXPECT_EQ(pixel[3], original.DevicePixel(x, y)[3]) << x << "," << y;
        }
}

TEST(TabViewTest, ACaptionAsWideAsTheButtonLeavesTheIconAlone)
{
    UiFonts fonts;
    ViewHarness harness(400, 300);
    auto tabs = MakeTabView(400, 300, {1});
    const ClsTabButtonView& button = *tabs->TabAt(0).button;
    std::vector<const ClsFontDraw*> texts;
    // The caption is drawn only when the button is wider than the caption. One pixel wider yields
    // one text draw; exactly as wide yields none.
    for (const int32_t width : {button.Caption().Width() + 1, button.Caption().Width()})
    {
        tabs->SetSize(width, 300, 0, 0, 0);
        ClsViewDraw node(ClsAnimatedValue(1), ClsAnimatedValue(0), ClsAnimatedValue(0),
                         ClsAnimatedValue(width), ClsAnimatedValue(70));
        tabs->TabAt(0).button->Draw(&node);
        texts.clear();
        CollectTexts(node, texts);
        EXPECT_EQ(texts.size(), width > button.Caption().Width() ? 1u : 0u) << width;
    }
}

TEST(TabViewTest, TabBarGolden)
{
    UiFonts fonts;
    ViewHarness harness(480, 120);
    auto tabs = MakeTabView(480, 120, {1, 1, 1, 1});
    ASSERT_TRUE(harness.root->AddChild(tabs));
    // Tab 1 is selected while the pointer rests over the fourth tab (360..479 at 480 wide), so the
    // image shows both the selected and the hovered look. Advancing a full slide lets the marker
    // settle before rendering.
    tabs->SelectTab(1);
    harness.PointerMove(420, 90);
    harness.Advance(ClsTabView::slideMs);
    EXPECT_TRUE(MatchesGolden(harness.Render(), "toolkit/tab-bar"));
}
} // namespace
