/*
 * Tests the shared message dialog reached through ClsMessageView::Show and Instance: its width
 * from the text, its layout, the cut of long text, waiting behind another modal and an optional
 * link opened with xdg-open. The DialogTest fixture and its support header supply the harness, the
 * host set as dialogHost, Host, Log and UseHost. Each Show passes the text through "%s", so the
 * text is never read as a format. Messages shown on the host wait their turn, one at a time, and
 * pressing OK lets the next one in.
 */
#include "DialogTestSupport.h"
#include "support/DrawingHarness.h"
#include "toolkit/Theme.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

namespace
{
using MessageViewTest = DialogTest;

// A line measuring exactly width in the dialog's font, of two letters of
// different advances; empty when no mix of them fits.
std::string TextOfWidth(int32_t width)
{
    ClsFont font;
    // A 16-pixel regular font, matching the dialog's text.
    font.Acquire(ThemeFontPath(Theme().regularFont), 16);
    // wide counts the 'm's and narrow the 'i's. For each count of 'm's, the 'i's grow until the
    // line is wider than asked and the next count is tried; the break relies on more letters never
    // measuring narrower.
    for (int32_t wide = 0; wide <= width / 4; ++wide)
        for (int32_t narrow = 0; narrow <= width / 2; ++narrow)
        {
            const std::string text =
                std::string(static_cast<size_t>(wide), 'm') + std::string(static_cast<size_t>(narrow), 'i');
            const int32_t measured = font.GetTextWidth(ClsString::FromText(text.c_str()));
            if (measured == width) return text;
            if (measured > width) break;
        }
    return "";
}

TEST_F(MessageViewTest, TheWidthFollowsTheTextBetween300And600AndWithinTheHost)
{
    struct Case
    {
        int32_t hostWidth;
        int32_t textWidth;
        int32_t dialogWidth;
    };
    // Text narrower than 300 gives 300, text wider than 600 gives 600, and text of 400 gives 430,
    // the text plus 30. In a 500-wide host the 600 cap gives way to 470, the host less 30. x is
    // centred, so (1200 - 430) / 2 = 385 for the third case.
    for (const Case& c :
         {Case{1200, 200, 300}, Case{1200, 1000, 600}, Case{1200, 400, 430}, Case{500, 1000, 470}})
    {
        UseHost(c.hostWidth, 800);
        const std::string text = TextOfWidth(c.textWidth);
        ASSERT_FALSE(text.empty()) << "no line of width " << c.textWidth;
        ClsMessageView::Show("Notice", "%s", text.c_str());
        const ClsMessageView& dialog = *ClsMessageView::Instance();
        EXPECT_EQ(dialog.FinalWidth(), c.dialogWidth) << c.hostWidth << " " << c.textWidth;
        EXPECT_EQ(RoundedValue(dialog.x), (c.hostWidth - c.dialogWidth) / 2);
        EXPECT_EQ(Host().ActiveModal(), &dialog);
    }
}

TEST_F(MessageViewTest, OneLineIsLaidOutWithItsButtonUnderIt)
{
    ClsMessageView::Show("Notice", "%s", "Saved.");
    ClsMessageView& dialog = *ClsMessageView::Instance();
    // One line of 1.2 times 16 pixels, and the title and button above and below.
    EXPECT_EQ(dialog.FinalHeight(), 19 + 126);
    EXPECT_EQ(RoundedValue(dialog.y), (800 - 145) / 2);
    EXPECT_EQ(RoundedValue(dialog.OkButton().x), 100);
    EXPECT_EQ(RoundedValue(dialog.OkButton().y), 145 - 55);
}

// The text stays; the title changes and is drawn, but nothing moves.
TEST_F(MessageViewTest, TheSameTextWithANewTitleIsNotLaidOutAgain)
{
    ClsMessageView::Show("First", "%s", "The same words");
    ClsMessageView& dialog = *ClsMessageView::Instance();
    // The dialog is moved to (1, 2) first; showing the same text again must leave it there and add
    // exactly one rebuild request, for the new title.
    dialog.SetPosition(1, 2, 0, 0, 0);
    harness->Build();
    const int32_t requests = harness->root->rebuildRequests;
    ClsMessageView::Show("Second", "%s", "The same words");
    EXPECT_STREQ(dialog.Title().Text().CStr(), "Second");
    EXPECT_EQ(RoundedValue(dialog.x), 1);
    EXPECT_EQ(RoundedValue(dialog.y), 2);
    EXPECT_EQ(harness->root->rebuildRequests, requests + 1);
}

TEST_F(MessageViewTest, LongTextIsCutAt1023BytesWithoutSplittingACharacter)
{
    struct Case
    {
        size_t plainBytes;
        const char* character;
        size_t keptBytes;
    };
    // The cut falls at 1023 bytes unless that would split a character. With 1022 'a's and a
    // two-byte character the cut falls back to 1022, while 1021 + 2 = 1023 fits exactly. A
    // three-byte character keeps 1021 after 1021 'a's and 1023 after 1020, and a four-byte one
    // after 1020 would need 1024, so 1020 are kept.
    for (const Case& c : {Case{2000, "a", 1023}, Case{1022, "\xC3\xA9", 1022}, Case{1021, "\xC3\xA9", 1023},
                          Case{1021, "\xE2\x82\xAC", 1021}, Case{1020, "\xE2\x82\xAC", 1023},
                          Case{1020, "\xF0\x9F\x8E\xB5", 1020}})
    {
        std::string text(c.plainBytes, 'a');
        for (int i = 0; i < 500; ++i)
            text += c.character;
        const std::string kept = text.substr(0, c.keptBytes);
        ClsMessageView::Show("Long", "%s", text.c_str());
        EXPECT_EQ(ClsMessageView::Instance()->Message().Text().CStr(), kept) << c.plainBytes << c.character;
        // The log records the kept text, not the full one, in the form
        // ClsMessageView::Show("...").
        EXPECT_NE(Log().find("ClsMessageView::Show(\"" + kept + "\")\n"), std::string::npos);
    }
}

TEST_F(MessageViewTest, OutsideTextIsShownAsItStands)
{
    const char* fromServer = "100%s done %n%d";
    // The text holds % directives; passed as the argument of "%s", it is shown exactly as it
    // stands.
    ClsMessageView::Show("Server", "%s", fromServer);
    EXPECT_STREQ(ClsMessageView::Instance()->Message().Text().CStr(), fromServer);
}

TEST_F(MessageViewTest, AnEmptyTextIsOnlyLogged)
{
    ClsMessageView::Show("Before", "%s", "Shown");
    // An empty message leaves the dialog's title and text alone and only adds a log line.
    ClsMessageView::Show("After", "%s", "");
    EXPECT_STREQ(ClsMessageView::Instance()->Title().Text().CStr(), "Before");
    EXPECT_STREQ(ClsMessageView::Instance()->Message().Text().CStr(), "Shown");
    EXPECT_NE(Log().find("ClsMessageView::Show(\"\")\n"), std::string::npos);
}

// A text stored while no host existed was never measured against one: shown
// again once there is a host, the dialog gets its size.
TEST_F(MessageViewTest, ATextStoredBeforeAnyHostIsLaidOutWhenShownOnOne)
{
    // With no dialog host, Show stores the text but leaves FinalWidth at 0. Once the host is back,
    // the same text is laid out to the 300 minimum and presented.
    ViewPointerState().dialogHost.Clear();
    ClsMessageView::Show("Early", "%s", "Before the window");
    EXPECT_EQ(ClsMessageView::Instance()->FinalWidth(), 0);
    ViewPointerState().dialogHost = harness->root;
    ClsMessageView::Show("Early", "%s", "Before the window");
    EXPECT_EQ(Host().ActiveModal(), ClsMessageView::Instance().Object());
    EXPECT_EQ(ClsMessageView::Instance()->FinalWidth(), 300);
}

TEST_F(MessageViewTest, OkDismissesTheDialogAndTheNextMessageShowsItAgain)
{
    ClsMessageView::Show("Notice", "%s", "Saved.");
    ClsMessageView& dialog = *ClsMessageView::Instance();
    // The click lands 50 pixels right of and 20 below the button's top left corner, in window
    // coordinates: the dialog's origin plus the button's offset.
    const int32_t okX = RoundedValue(dialog.x) + RoundedValue(dialog.OkButton().x) + 50;
    const int32_t okY = RoundedValue(dialog.y) + RoundedValue(dialog.OkButton().y) + 20;
    EXPECT_TRUE(harness->Click(okX, okY));
    EXPECT_EQ(Host().ActiveModal(), nullptr);
    // Dismissing the last dialog also sets the host's shade target back to 0.
    EXPECT_EQ(Host().shade.Target(), 0);
    ClsMessageView::Show("Notice", "%s", "Saved.");
    EXPECT_EQ(Host().ActiveModal(), &dialog);
    // ReleaseShared takes the shown dialog off the host and empties the pointer Instance returns.
    ClsMessageView::ReleaseShared();
    EXPECT_EQ(Host().ActiveModal(), nullptr);
    EXPECT_TRUE(ClsMessageView::Instance().IsEmpty());
}

// Presses the OK button of the dialog shown, as the operator would.
void PressOk(ViewHarness& harness, ClsView& host)
{
    auto* shown = dynamic_cast<ClsMessageView*>(host.ActiveModal());
    // ASSERT_NE in a void helper only returns from the helper on failure; the calling test goes
    // on.
    ASSERT_NE(shown, nullptr);
    const int32_t okX = RoundedValue(shown->x) + RoundedValue(shown->OkButton().x) + 50;
    const int32_t okY = RoundedValue(shown->y) + RoundedValue(shown->OkButton().y) + 20;
    EXPECT_TRUE(harness.Click(okX, okY));
}

// Gives "Title: Message" for the message view that is shown, or "(none)" when the active modal is
// not one.
std::string ShownText(ClsView& host)
{
    auto* shown = dynamic_cast<ClsMessageView*>(host.ActiveModal());
    return shown == nullptr
               ? "(none)"
               : std::string(shown->Title().Text().CStr()) + ": " + shown->Message().Text().CStr();
}

// A path wider than the dialog is broken after its folders, so the file
// name is seen whole, not cut off at both edges of a centred line.
TEST_F(MessageViewTest, ALongPathIsBrokenIntoLinesThatFit)
{
    // longPath comes from the support header and appears twice here. The text area is the dialog
    // width less 30, so no word may be wider than 570. Unbroken must give the original text back,
    // so the layout only adds line breaks and never drops anything.
    const std::string text =
        "The file was set aside as " + std::string(longPath) + longPath + ", and a new library was made.";
    ClsMessageView::Show("Database", "%s", text.c_str());
    const ClsMessageView& dialog = *ClsMessageView::Instance();
    EXPECT_EQ(dialog.FinalWidth(), 600);
    EXPECT_EQ(WordsWiderThan(dialog.ShownMessage(), 600 - 30), "") << dialog.ShownMessage().CStr();
    EXPECT_TRUE(OnOneLine(dialog.ShownMessage(), "client_2026_12_14_08_27_43.db"))
        << dialog.ShownMessage().CStr();
    EXPECT_EQ(Unbroken(dialog.ShownMessage()), text);
    EXPECT_EQ(dialog.Message().Text().CStr(), text);
}

// A message that comes while another is shown waits until that one is
// dismissed: neither is lost, and they come in the order they were said.
TEST_F(MessageViewTest, ASecondMessageWaitsForTheFirstToBeDismissed)
{
    // The third call repeats the second, and the test expects it to count as one message. Advance
    // lets the animations settle, and only one dialog is a modal child at any time.
    ClsMessageView::Show("Log", "%s", "The log cannot be written.");
    ClsMessageView::Show("Error", "%s", "Connection to Lumivox server failed");
    ClsMessageView::Show("Error", "%s", "Connection to Lumivox server failed");
    harness->Advance(1000);
    EXPECT_EQ(ShownText(Host()), "Log: The log cannot be written.");
    EXPECT_EQ(Host().modalChildren.count, 1);
    PressOk(*harness, Host());
    harness->Advance(1000);
    EXPECT_EQ(ShownText(Host()), "Error: Connection to Lumivox server failed");
    PressOk(*harness, Host());
    EXPECT_EQ(ShownText(Host()), "(none)") << "the same text twice in a row is one message";
}

// An xdg-open of the test's own, first on PATH, records what it was asked.
class LinkTest : public DialogTest
{
protected:
    void SetUp() override
    {
        DialogTest::SetUp();
        oldPath = std::getenv("PATH");
        // The script writes its first argument to a .tmp file and then renames it to .args, so
        // Opened never reads a half-written record.
        const std::string script = folder.File("xdg-open", "#!/bin/sh\nprintf '%s' \"$1\" > \"$0.tmp\"\n"
                                                           "mv \"$0.tmp\" \"$0.args\"\n");
        std::filesystem::permissions(script, std::filesystem::perms::owner_all);
        // Putting the folder first on PATH makes this script the xdg-open that gets run.
        setenv("PATH", (folder.Path() + ":" + oldPath).c_str(), 1);
    }
    void TearDown() override
    {
        setenv("PATH", oldPath.c_str(), 1);
        DialogTest::TearDown();
    }
    std::string Opened() const
    {
        const std::string record = folder.Path() + "xdg-open.args";
        // Waits up to 500 × 10 ms for the script to leave its record.
        for (int i = 0; i < 500 && !std::filesystem::exists(record); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return ReadWholeFile(record);
    }
    std::string oldPath;
};

TEST_F(LinkTest, TheLinkStaysForLaterMessagesAndOpensFromTheTextNotFromOk)
{
    // The link is set while the first message is shown, and it still applies to the message that
    // waits behind it once OK dismisses the first.
    ClsMessageView::Show("Warning", "%s", "The installed version has expired.\n\nClick HERE to update.");
    ClsMessageView::SetLink(ClsString::FromText("https://example.invalid/download"));
    ClsMessageView::Show("Notice", "%s", "Another message");
    PressOk(*harness, Host());
    ClsMessageView& dialog = *ClsMessageView::Instance();
    ASSERT_EQ(Host().ActiveModal(), &dialog);
    const int32_t left = RoundedValue(dialog.x);
    const int32_t top = RoundedValue(dialog.y);
    const int32_t okX = left + RoundedValue(dialog.OkButton().x) + 50;
    const int32_t okY = top + RoundedValue(dialog.OkButton().y) + 20;
    // Over OK the cursor is an arrow; over the text, at (150, 60) inside the dialog, it is a hand,
    // and a click there opens the link while the dialog stays up.
    harness->PointerMove(okX, okY);
    EXPECT_EQ(harness->Cursor(okX, okY), ClsView::cursorArrow);
    harness->PointerMove(left + 150, top + 60);
    EXPECT_EQ(harness->Cursor(left + 150, top + 60), ClsView::cursorHand);
    EXPECT_TRUE(harness->Click(left + 150, top + 60));
    EXPECT_EQ(Opened(), "https://example.invalid/download");
    EXPECT_EQ(Host().ActiveModal(), &dialog);
}

TEST_F(MessageViewTest, GoldenOfAMessage)
{
    // A smaller host for the golden image; Advance lets the show animation finish before
    // rendering.
    UseHost(640, 360);
    ClsMessageView::Show("Warning", "%s",
                         "The installed version of Lumivox has expired.\n\nClick HERE to update.");
    harness->Advance(1000);
    EXPECT_TRUE(MatchesGolden(harness->Render(), "toolkit/message-dialog"));
}
} // namespace
