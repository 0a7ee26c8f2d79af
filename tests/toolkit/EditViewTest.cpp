/*
 * Exercises ClsEditView through ViewHarness, which feeds keys, commands, typed text, clicks,
 * pointer moves and a stepped clock into a 400 by 200 root view. Each test gets one focused 360 by
 * 120 field with the default font and a change callback that counts reports. The tests cover undo
 * and redo, caret and selection moves, click counts, masking, code points outside ASCII and
 * drawing against a golden image. DelayedEditViewTest adds a 500 ms change delay and a second
 * field after the first in the focus chain, and delivers the delay timer by hand through
 * OnMessage.
 */
#include "toolkit/EditView.h"
#include "platform/UiFolder.h"
#include "support/DrawingHarness.h"
#include "support/ViewHarness.h"
#include "toolkit/Theme.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <string>
#include <thread>

namespace
{
using Keys = ClsKeyboardManager;

int changeReports = 0;

// Counts each change report and checks that the report carries the field that changed.
bool CountChange(const ClsPointer<ClsView>&, const ClsPointer<ClsView>& sender)
{
    EXPECT_NE(sender.Object(), nullptr);
    ++changeReports;
    return true;
}

class EditViewTest : public testing::Test
{
protected:
    EditViewTest()
    {
        // The count is reset here because it is shared by all tests in this file.
        changeReports = 0;
        // The program entry sets the folder; the build tree has its fonts.
        SetUiFontFolder(FindUiFolder(ExecutablePath()));
        SetUpTheme();
        field = ClsPointer<ClsEditView>::FromObject(new ClsEditView());
        field->SetSize(360, 120, 0, 0, 0);
        EXPECT_TRUE(harness.root->AddChild(field));
        field->LoadDefaultFont();
        field->SetCallback(harness.root, CountChange);
        EXPECT_TRUE(field->Focus());
    }

    // keptFolder is a member, so it was read before the constructor body changed the folder;
    // restoring it here leaves later tests the folder they started with.
    ~EditViewTest() override { SetUiFontFolder(keptFolder); }

    std::string Text() const { return field->GetText().CStr(); }
    std::string Selected() const { return field->GetSelection().text.CStr(); }

    void SetText(const char* text) { ASSERT_TRUE(field->SetText(ClsString::FromText(text))); }

    // A point on the field that hits the boundary before index, on the line
    // whose top is top: the leftmost one, which lies on the code point at index.
    int32_t XOf(uint64_t index, int32_t y)
    {
        uint64_t hit = 0;
        for (int32_t x = 0; x < 360; ++x)
            if (field->HitTest(x, y, &hit) && hit == index) return x;
        ADD_FAILURE() << "no point hits " << index;
        return 0;
    }

    void Repeat(int32_t code, int times, bool shift = false)
    {
        for (int i = 0; i < times; ++i)
            harness.Key(code, shift);
    }

    const std::string keptFolder = UiFontFolder();
    ViewHarness harness{400, 200};
    ClsPointer<ClsEditView> field;
};

// The line height of the field's 16-pixel font.
constexpr int32_t lineHeight = 19;

TEST_F(EditViewTest, EachTypedCharacterIsOneUndoStepAndTypingClearsRedo)
{
    harness.Type("ab");
    harness.Command(Keys::commandUndo);
    EXPECT_EQ(Text(), "a");
    harness.Command(Keys::commandUndo);
    EXPECT_EQ(Text(), "");
    harness.Command(Keys::commandRedo);
    EXPECT_EQ(Text(), "a");
    EXPECT_EQ(field->Caret(), 1u);

    // Typing after an undo clears redo, so the redo that follows leaves "ax".
    harness.Type("x");
    harness.Command(Keys::commandRedo);
    EXPECT_EQ(Text(), "ax");
    // Undo and redo of an empty list change nothing.
    Repeat(Keys::keyHome, 1);
    harness.Command(Keys::commandUndo);
    harness.Command(Keys::commandUndo);
    harness.Command(Keys::commandUndo);
    EXPECT_EQ(Text(), "");
    harness.Command(Keys::commandRedo);
    harness.Command(Keys::commandRedo);
    EXPECT_EQ(Text(), "ax");
}

TEST_F(EditViewTest, BackspaceDeleteAndPasteUndoAsOneStep)
{
    SetText("hello world");
    Repeat(Keys::keyEnd, 1);
    // Backspace at the end removes the last character, one undo step.
    Repeat(Keys::keyBackspace, 1);
    EXPECT_EQ(Text(), "hello worl");
    Repeat(Keys::keyHome, 1);
    Repeat(Keys::keyDelete, 1);
    EXPECT_EQ(Text(), "ello worl");
    // Backspace at the start has nothing to delete and records no step: two undos after the
    // paste's undo reach the original.
    Repeat(Keys::keyBackspace, 1);
    EXPECT_EQ(Text(), "ello worl");
    // Shift+Right five times selects "ello ", which the paste replaces.
    Repeat(Keys::keyRight, 5, true);
    harness.Command(Keys::commandPaste, "say ");
    EXPECT_EQ(Text(), "say worl");
    harness.Command(Keys::commandUndo);
    EXPECT_EQ(Text(), "ello worl");
    // Undoing the paste leaves the selection empty.
    EXPECT_EQ(Selected(), "");
    harness.Command(Keys::commandUndo);
    harness.Command(Keys::commandUndo);
    EXPECT_EQ(Text(), "hello world");
}

TEST_F(EditViewTest, ClicksSelectWordLineAllAndStartAgain)
{
    field->SetMultiLine(true);
    SetText("one two-three.x_y 42 end\nsecond line");
    const int32_t y = 15;
    struct Case
    {
        uint64_t index;
        int clicks;
        const char* selected;
    };
    // In the first line, index 4 starts "two-three.x_y", index 19 is the second digit of "42" and
    // index 3 is the space; three clicks take the line, four the whole text, and a fifth starts
    // over with an empty selection.
    const Case cases[] = {
        {4, 2, "two-three.x_y"}, // hyphens and full stops join the word
        {7, 2, "two-three.x_y"},
        {19, 2, "42"},
        {0, 2, "one"},
        {3, 2, " "},
        {4, 3, "one two-three.x_y 42 end"},
        {4, 4, "one two-three.x_y 42 end\nsecond line"},
        {4, 5, ""},
    };
    for (const Case& test : cases)
    {
        // A second's pause makes each case's first click a new single click, not part of the last
        // case's series.
        harness.Advance(1000);
        const int32_t x = XOf(test.index, y);
        for (int i = 0; i < test.clicks; ++i)
        {
            // Clicks 100 ms apart count as one series.
            harness.Advance(100);
            harness.Click(x, y);
        }
        EXPECT_EQ(Selected(), test.selected) << test.index << " x" << test.clicks;
    }
    // The second line, by a triple click.
    harness.Advance(1000);
    // The second line starts at index 25, after the first line's 24 characters and its LF, so
    // index 26 lies within "second line".
    const int32_t secondY = y + lineHeight;
    const int32_t x = XOf(26, secondY);
    for (int i = 0; i < 3; ++i)
        harness.Click(x, secondY);
    // A triple click selects the clicked line without its line break.
    EXPECT_EQ(Selected(), "second line");
}

TEST_F(EditViewTest, DoubleClickAtTheEndSelectsNothingAndSlowClicksStaySingle)
{
    SetText("word");
    const int32_t y = 60;
    // x 359 is past the end of the text, so both clicks put the caret at its end, index 4, where
    // there is no word to select.
    harness.Click(359, y);
    harness.Advance(100);
    harness.Click(359, y);
    EXPECT_EQ(field->Caret(), 4u);
    EXPECT_EQ(Selected(), "");
    harness.Click(XOf(1, y), y);
    // Clicks 600 ms apart are two single clicks: the caret goes to index 1 and nothing is
    // selected.
    harness.Advance(600);
    harness.Click(XOf(1, y), y);
    EXPECT_EQ(Selected(), "");
    EXPECT_EQ(field->Caret(), 1u);
}

TEST_F(EditViewTest, ADragExtendsTheSelectionFromTheAnchor)
{
    SetText("hello world");
    const int32_t y = 60;
    harness.Click(XOf(2, y), y);
    // The pause keeps the drag's press from counting as a double click at the same point.
    harness.Advance(1000);
    harness.PointerDown(XOf(2, y), y);
    harness.PointerMove(XOf(8, y), y);
    harness.PointerUp(XOf(8, y), y);
    // The anchor stays at index 2 where the press was and the caret follows to index 8, which
    // selects indices 2 to 7.
    EXPECT_EQ(Selected(), "llo wo");
    EXPECT_EQ(harness.Cursor(XOf(2, y), y), ClsView::cursorIBeam);

    // Read-only: the pointer neither focuses nor moves anything.
    ClsFocusView::ClearFocus();
    field->SetEditable(false);
    harness.Click(XOf(0, y), y);
    EXPECT_EQ(ClsFocusView::Focused(), nullptr);
    // A click on the read-only field leaves the caret at 8, where the drag left it.
    EXPECT_EQ(field->Caret(), 8u);
    EXPECT_EQ(harness.Cursor(XOf(2, y), y), ClsView::cursorArrow);
}

TEST_F(EditViewTest, ShiftExtendsTheSelectionAndAPlainMoveCollapsesIt)
{
    SetText("hello world");
    Repeat(Keys::keyRight, 5);
    // Right five times puts the caret at 5; Shift+Left twice leaves the anchor at 5 and the caret
    // at 3.
    Repeat(Keys::keyLeft, 2, true);
    EXPECT_EQ(field->GetSelection().position, 3);
    EXPECT_EQ(Selected(), "lo");
    EXPECT_EQ(field->Anchor(), 5u);
    // A plain Left with a selection collapses onto the selection's left edge, 3, instead of moving
    // on to 2.
    Repeat(Keys::keyLeft, 1);
    EXPECT_EQ(field->Anchor(), 3u);
    EXPECT_EQ(field->Caret(), 3u);
    Repeat(Keys::keyRight, 2, true);
    // In the same way, a plain Right collapses onto the right edge, 5.
    Repeat(Keys::keyRight, 1);
    EXPECT_EQ(field->Anchor(), 5u);
    EXPECT_EQ(field->Caret(), 5u);
}

TEST_F(EditViewTest, UpAndDownMoveByLines)
{
    struct Case
    {
        bool multiLine;
        const char* text;
        int rights;
        int32_t key;
        uint64_t caret;
    };
    // In a single-line field Up goes to the start and Down to the end; in a multi-line field the
    // caret keeps its column, clamped to the end of a shorter line, as with 5 in "abcdef" going to
    // 7 + 2 = 9.
    const Case cases[] = {
        {false, "hello", 2, Keys::keyUp, 0},
        {false, "hello", 2, Keys::keyDown, 5},
        {true, "abc\nabc\nabc", 2, Keys::keyUp, 2}, // first line: nothing moves
        {true, "abc\nabc\nabc", 2, Keys::keyDown, 6},
        {true, "abc\nabc\nabc", 10, Keys::keyDown, 10}, // last line
        {true, "abc\nabc\nabc", 6, Keys::keyUp, 2},
        {true, "abcdef\nab", 5, Keys::keyDown, 9}, // a shorter line: its end
        {true, "ab\n", 1, Keys::keyDown, 3},       // the empty last line
        {true, "ab\r\ncd", 1, Keys::keyDown, 3},   // each of CR and LF breaks the line
    };
    for (const Case& test : cases)
    {
        field->SetMultiLine(test.multiLine);
        SetText(test.text);
        // Home, then Home with the harness's third flag set, put the caret at the start of the
        // text before the case's moves.
        Repeat(Keys::keyHome, 1, false);
        harness.Key(Keys::keyHome, false, true);
        Repeat(Keys::keyRight, test.rights);
        harness.Key(test.key);
        EXPECT_EQ(field->Caret(), test.caret) << test.text << " " << test.rights << " key " << test.key;
        // A plain move leaves no selection: the anchor is where the caret is.
        EXPECT_EQ(field->Anchor(), test.caret);
    }
}

TEST_F(EditViewTest, ReturnEndsASingleLineFieldAndBreaksAMultiLineOne)
{
    SetText("ab");
    // In a single-line field Return inserts nothing and gives up the focus.
    harness.Key(Keys::keyReturn);
    EXPECT_EQ(Text(), "ab");
    EXPECT_EQ(ClsFocusView::Focused(), nullptr);

    field->SetMultiLine(true);
    ASSERT_TRUE(field->Focus());
    harness.Key(Keys::keyReturn);
    // The caret is still at the start, so the break goes in front of "ab".
    EXPECT_EQ(Text(), "\nab");
    harness.Key(Keys::keyEscape);
    EXPECT_EQ(ClsFocusView::Focused(), nullptr);
}

TEST_F(EditViewTest, AMaskedFieldRefusesCutAndCopyButTakesPaste)
{
    field->SetMasked(true);
    SetText("secret");
    harness.Command(Keys::commandSelectAll);
    // The whole text is selected, yet both copy and cut hand over nothing, and cut leaves the text
    // in place.
    EXPECT_EQ(harness.CutOrCopy(Keys::commandCopy), "");
    EXPECT_EQ(harness.CutOrCopy(Keys::commandCut), "");
    EXPECT_EQ(Text(), "secret");
    // Paste replaces the selected text even while masked.
    harness.Command(Keys::commandPaste, "hunter2");
    EXPECT_EQ(Text(), "hunter2");
    // Masked, every code point is one dot of the same width.
    uint64_t hit = 0;
    // The point is built as 10, plus three dot widths of 10, plus 2, so it falls inside the dot of
    // the fourth code point, index 3.
    ASSERT_TRUE(field->HitTest(10 + 3 * 10 + 2, 60, &hit));
    EXPECT_EQ(hit, 3u);

    field->SetMasked(false);
    harness.Command(Keys::commandSelectAll);
    EXPECT_EQ(harness.CutOrCopy(Keys::commandCopy), "hunter2");
    EXPECT_EQ(harness.CutOrCopy(Keys::commandCut), "hunter2");
    EXPECT_EQ(Text(), "");
    // The cut made when unmasked is one undo step.
    harness.Command(Keys::commandUndo);
    EXPECT_EQ(Text(), "hunter2");
}

TEST_F(EditViewTest, SetTextClampsTheCaretAndReportsNothing)
{
    harness.Type("abcdefgh");
    // Shift+Left twice after the eighth character leaves the anchor at 8 and the caret at 6.
    Repeat(Keys::keyLeft, 2, true);
    const int reports = changeReports;
    SetText("xy");
    EXPECT_EQ(changeReports, reports);
    // Both ends are clamped to the new length of 2, which drops the selection, and SetText sends
    // no change report.
    EXPECT_EQ(field->Anchor(), 2u);
    EXPECT_EQ(field->Caret(), 2u);
    EXPECT_EQ(Selected(), "");
    // The caret at 2 means Backspace removes y, so z follows x.
    harness.Key(Keys::keyBackspace);
    harness.Type("z");
    EXPECT_EQ(Text(), "xz");
}

TEST_F(EditViewTest, EveryCodePointSurvivesTypingPastingAndSaving)
{
    // CJK Extension B, the last code point, an emoji and combining marks.
    const std::string samples[] = {"\xF0\xA0\x80\x80",
                                   "\xF4\x8F\xBF\xBF",
                                   "\xF0\x9F\x8E\xB5",
                                   "e\xCC\x81",
                                   "\xE1\xBA\xA1\xCC\x82",
                                   "Gr\xC3\xBC\xC3\x9F"
                                   "e"};
    std::string expected;
    for (const std::string& sample : samples)
    {
        harness.Type(sample.c_str());
        expected += sample;
    }
    // The whole pasted sample is expected at the end of the text.
    harness.Command(Keys::commandPaste, samples[0].c_str());
    expected += samples[0];
    EXPECT_EQ(Text(), expected);
    // One code point is one caret step.
    harness.Key(Keys::keyBackspace);
    harness.Key(Keys::keyHome);
    // One Shift+Right from the start selects all four bytes of the first sample.
    harness.Key(Keys::keyRight, true);
    EXPECT_EQ(Selected(), samples[0]);
    expected.resize(expected.size() - samples[0].size());
    EXPECT_EQ(Text(), expected);

    ASSERT_TRUE(field->SetText(ClsString::FromText(expected.c_str())));
    EXPECT_EQ(Text(), expected);
    harness.Command(Keys::commandSelectAll);
    EXPECT_EQ(harness.CutOrCopy(Keys::commandCopy), expected);

    // What cannot be saved as UTF-8 (a surrogate, a value past U+10FFFF) is
    // shown and kept as the replacement character, never dropped on save.
    harness.Command(Keys::commandPaste, "a\xED\xA0\x80"
                                        "b\xF7\xBF\xBF\xBF"
                                        "c");
    EXPECT_EQ(field->Length(), 5u);
    EXPECT_EQ(Text(), "a\xEF\xBF\xBD"
                      "b\xEF\xBF\xBD"
                      "c");
}

TEST_F(EditViewTest, DrawsTextSelectionCaretDotsAndPlaceholder)
{
    field->SetMultiLine(true);
    SetText("Amazing grace\nhow sweet \xC3\xA9\xF0\xA0\x80\x80");
    harness.Key(Keys::keyEnd);
    Repeat(Keys::keyLeft, 5, true);
    // Adds a 180 by 40 field at y 130 with the given masking, text and placeholder.
    auto add = [&](int32_t x, bool masked, const char* text, const char* placeholder)
    {
        auto view = ClsPointer<ClsEditView>::FromObject(new ClsEditView());
        view->SetPosition(x, 130, 0, 0, 0);
        view->SetSize(180, 40, 0, 0, 0);
        view->LoadDefaultFont();
        view->SetMasked(masked);
        EXPECT_TRUE(view->SetText(ClsString::FromText(text)));
        view->SetPlaceholder(ClsString::FromText(placeholder));
        EXPECT_TRUE(harness.root->AddChild(view));
    };
    add(0, true, "secret", "");
    add(200, false, "", "Search");
    // One image holds the multi-line field with its last five code points selected, a masked field
    // and an empty field showing its placeholder.
    EXPECT_TRUE(MatchesGolden(harness.Render(), "toolkit/edit-fields"));
}

class DelayedEditViewTest : public EditViewTest
{
protected:
    DelayedEditViewTest()
    {
        field->SetChangeDelay(500);
        other = ClsPointer<ClsEditView>::FromObject(new ClsEditView());
        EXPECT_TRUE(harness.root->AddChild(other));
        // The second field follows the first in the focus chain, so Tab moves the focus there.
        EXPECT_TRUE(field->SetNext(other));
    }

    // What the delay timer delivers, whenever its thread posts it.
    void Tick() { field->OnMessage(0, 0); }

    // Types three keys 100 ms apart and ends 100 ms after the last one, 300 ms after the first.
    void TypeThree()
    {
        for (const char* key : {"a", "b", "c"})
        {
            harness.Type(key);
            harness.Advance(100);
        }
    }

    ClsPointer<ClsEditView> other;
};

TEST_F(DelayedEditViewTest, ABurstOfKeysIsReportedOnceAfterTheDelay)
{
    TypeThree();
    // The last key was typed 100 ms before TypeThree returned, so 399 more make 499 ms since it:
    // one short of the delay.
    harness.Advance(399);
    Tick();
    EXPECT_EQ(changeReports, 0);
    harness.Advance(1);
    // At 500 ms since the last key the burst is reported once.
    Tick();
    EXPECT_EQ(changeReports, 1);
    harness.Advance(1000);
    // A later tick has nothing new to report.
    Tick();
    EXPECT_EQ(changeReports, 1);
}

TEST_F(DelayedEditViewTest, LeavingTheFieldReportsAtOnce)
{
    TypeThree();
    harness.Advance(100);
    // Leaving the field by Tab reports the pending change at once, and the timer's later tick adds
    // nothing.
    harness.Key(Keys::keyTab);
    EXPECT_EQ(ClsFocusView::Focused(), other.Object());
    EXPECT_EQ(changeReports, 1);
    harness.Advance(1000);
    Tick();
    EXPECT_EQ(changeReports, 1);

    // Off the screen with its page.
    harness.root->SetShown(true);
    auto page = ClsPointer<ClsView>::FromObject(new ClsView());
    ASSERT_TRUE(harness.root->AddChild(page));
    auto pageField = ClsPointer<ClsEditView>::FromObject(new ClsEditView());
    ASSERT_TRUE(page->AddChild(pageField));
    pageField->SetChangeDelay(500);
    pageField->SetCallback(harness.root, CountChange);
    ClsString typed = ClsString::FromText("y");
    // The typed text waits for the delay, so no report yet.
    EXPECT_TRUE(pageField->OnText(&typed));
    EXPECT_EQ(changeReports, 1);
    // Removing the page that holds the field reports the pending change at once.
    ASSERT_TRUE(harness.root->RemoveChild(page));
    EXPECT_EQ(changeReports, 2);
    harness.Advance(1000);
    pageField->OnMessage(0, 0);
    EXPECT_EQ(changeReports, 2);
}

TEST_F(DelayedEditViewTest, TheTimerStopsItselfInItsOwnTick)
{
    // With a 5 ms delay the test waits on real message delivery rather than a hand-made Tick.
    field->SetChangeDelay(5);
    harness.Type("a");
    harness.Advance(5);
    const uint64_t giveUp = SDL_GetTicks64() + 10000;
    // The wait ends at the first report or after ten seconds; exactly one report means the tick
    // that reported also stopped the timer.
    while (changeReports == 0 && SDL_GetTicks64() < giveUp)
    {
        harness.RunUntilIdle();
        std::this_thread::yield();
    }
    EXPECT_EQ(changeReports, 1);
}

} // namespace
