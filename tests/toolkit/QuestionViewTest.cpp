/*
 * Tests question dialogs: a title, a wrapped message and a row of buttons, each with an optional
 * callback, shown as a modal on the dialog host and waiting in turn with message dialogs.
 * MakeQuestion stores the dialog's own pointer in self and sets both texts; the tests then add
 * buttons and call Show. A click on a button first dismisses the dialog and then calls the
 * callback with the dialog as sender, and references held through the call keep the dialog alive
 * until it returns.
 */
#include "toolkit/QuestionView.h"
#include "DialogTestSupport.h"
#include "TestViews.h"
#include "support/DrawingHarness.h"

namespace
{
using QuestionViewTest = DialogTest;

ClsPointer<ClsQuestionView> MakeQuestion(const char* title, const char* message)
{
    auto question = ClsPointer<ClsQuestionView>::FromObject(new ClsQuestionView());
    question->self = question;
    question->SetTitle(ClsString::FromText(title));
    question->SetMessage(ClsString::FromText(message));
    return question;
}

// The centre of a button of the active dialog, in window pixels.
struct Point
{
    int32_t x;
    int32_t y;
};
// x is the button's horizontal centre and y is 20 pixels below its top, both in window
// coordinates.
Point ButtonCentre(ClsQuestionView& question, int32_t index)
{
    ClsButtonView& button = question.Button(index);
    return {RoundedValue(question.x) + RoundedValue(button.x) + button.FinalWidth() / 2,
            RoundedValue(question.y) + RoundedValue(button.y) + 20};
}

// A path wider than the dialog is broken after its folders, so the file
// name shows whole; the dialog grows by the lines it takes.
TEST_F(QuestionViewTest, ALongPathIsBrokenAfterItsFoldersAndTheDialogGrows)
{
    const std::string text = std::string("Set aside as ") + longPath + ".";
    auto question = MakeQuestion("Database", text.c_str());
    question->AddButton(ClsString::FromText("OK"), {}, nullptr, true);
    const ClsString& shown = question->ShownMessage();
    // The text area is the dialog width less 30, here 300. The height is the title and the shown
    // message, both wrapped at that width, plus 110, and the shown message wraps to more lines
    // than the stored one.
    const int32_t width = question->FinalWidth() - 30;
    EXPECT_EQ(width, 300);
    EXPECT_EQ(WordsWiderThan(shown, width), "") << shown.CStr();
    EXPECT_TRUE(OnOneLine(shown, "client_2026_12_14_08_27_43.db")) << shown.CStr();
    EXPECT_EQ(Unbroken(shown), text);
    ClsFont font;
    font.Acquire(ThemeFontPath(Theme().regularFont), 16);
    const int32_t titleHeight = font.GetWrappedHeight(ClsString::FromText("Database"), width);
    EXPECT_EQ(question->FinalHeight(), titleHeight + font.GetWrappedHeight(shown, width) + 110);
    EXPECT_GT(font.GetWrappedHeight(shown, width), font.GetWrappedHeight(question->Message().Text(), width));
}

TEST_F(QuestionViewTest, ButtonsAreCentredInARowUnderTheTexts)
{
    auto target = MakeTarget();
    auto question = MakeQuestion("Sure?", "Delete it?");
    question->AddButton(ClsString::FromText("Yes"), target, RecordingTarget::Record, true);
    question->AddButton(ClsString::FromText("No"), target, RecordingTarget::Record, false);
    EXPECT_EQ(question->Button(0).FinalWidth(), 100);
    question->Button(1).SetSize(140, 40, 0, 0, 0);
    question->SetMaxWidth(450);
    // Two lines of 1.2 times 16 pixels, and the margins and the button row.
    EXPECT_EQ(question->FinalWidth(), 280);
    EXPECT_EQ(question->FinalHeight(), 19 + 19 + 110);
    EXPECT_EQ(RoundedValue(question->Button(0).x), 15);
    EXPECT_EQ(RoundedValue(question->Button(1).x), 125);
    EXPECT_EQ(RoundedValue(question->Button(1).y), 148 - 55);
}

TEST_F(QuestionViewTest, ALongCaptionWidensItsButtonAndTheDialog)
{
    auto question = MakeQuestion("Shortcuts", "Keys");
    question->AddButton(ClsString::FromText("Don't Show Again, Not Ever, Never"), {}, nullptr, false);
    ClsButtonView& button = question->Button(0);
    // The caption plus 12 sets the button's width, and the dialog is the button plus 30.
    EXPECT_EQ(button.FinalWidth(), button.Caption().Width() + 12);
    EXPECT_GT(button.FinalWidth(), 100);
    EXPECT_EQ(question->FinalWidth(), button.FinalWidth() + 30);
}

TEST_F(QuestionViewTest, AButtonDismissesTheDialogAndThenCallsItsCallbackWithTheDialog)
{
    auto target = MakeTarget();
    auto question = MakeQuestion("Sure?", "Delete it?");
    question->AddButton(ClsString::FromText("Yes"), target, RecordingTarget::Record, true);
    question->AddButton(ClsString::FromText("No"), target, nullptr, false);
    bool shownDuringCall = true;
    target->during = [&](RecordingTarget&, const ClsPointer<ClsView>&)
    { shownDuringCall = Host().ActiveModal() != nullptr; };
    // No, which has no callback, is pressed first and Yes second, so only Yes records a call; when
    // it runs, the host already has no active modal.
    for (int32_t index : {1, 0})
    {
        question->Show();
        ASSERT_EQ(Host().ActiveModal(), question.Object());
        const Point centre = ButtonCentre(*question, index);
        EXPECT_TRUE(harness->Click(centre.x, centre.y));
        EXPECT_EQ(Host().ActiveModal(), nullptr);
    }
    ASSERT_EQ(target->calls.size(), 1u);
    EXPECT_EQ(target->lastSender, question.Object());
    EXPECT_FALSE(shownDuringCall);
}

// The host's modal entry is the last reference to the dialog: the button's
// dismissal would free the dialog, its buttons and their callbacks under the
// running handler but for the references held through the call.
TEST_F(QuestionViewTest, ACallbackMayOutliveItsDialogOrShowAnother)
{
    auto target = MakeTarget();
    ClsView* dialogSeen = nullptr;
    std::string titleSeen;
    // A child of the dialog tells when the dialog and its children go.
    bool dialogDeleted = false;
    bool deletedDuringCall = false;
    // Checks whether the dialog is already gone, notes how many buttons the sender has, then shows
    // a new question whose OK button points at the same target, held unowned.
    target->during = [&](RecordingTarget& self, const ClsPointer<ClsView>& sender)
    {
        deletedDuringCall = dialogDeleted;
        if (dialogDeleted) return;
        dialogSeen = sender.Object();
        titleSeen = static_cast<ClsQuestionView&>(*sender).ButtonCount() == 1 ? "one button" : "";
        auto next = MakeQuestion("Next", "Another question");
        next->AddButton(ClsString::FromText("OK"), ClsPointer<ClsView>::FromUnowned(&self), nullptr, true);
        next->Show();
    };
    Point centre{};
    {
        auto question = MakeQuestion("Diagnostics", "Send it?");
        question->AddButton(ClsString::FromText("Yes"), target, RecordingTarget::Record, true);
        auto sentinel = MakeProbe("sentinel", nullptr, 0, 0, 0, 0);
        sentinel->deleted = &dialogDeleted;
        ASSERT_TRUE(question->AddChild(sentinel));
        question->Show();
        centre = ButtonCentre(*question, 0);
    }
    EXPECT_TRUE(harness->Click(centre.x, centre.y));
    EXPECT_FALSE(deletedDuringCall) << "the dialog was deleted under its callback";
    // The sentinel's flag is set only after the callback has returned; the new question is then
    // the single modal, with the shade raised.
    EXPECT_TRUE(dialogDeleted) << "the dialog outlived its dismissal";
    EXPECT_EQ(titleSeen, "one button");
    ASSERT_NE(Host().ActiveModal(), nullptr);
    EXPECT_NE(Host().ActiveModal(), dialogSeen);
    EXPECT_EQ(Host().modalChildren.count, 1);
    EXPECT_EQ(Host().shade.Target(), ClsView::shadeAlpha);
}

TEST_F(QuestionViewTest, ShowingTwiceOrWithoutAHostPresentsNothingMore)
{
    auto question = MakeQuestion("Sure?", "Delete it?");
    // With no host, Show presents nothing; with one, two calls to Show still give a single modal
    // child.
    ViewPointerState().dialogHost.Clear();
    question->Show();
    EXPECT_EQ(Host().ActiveModal(), nullptr);
    ViewPointerState().dialogHost = harness->root;
    question->Show();
    question->Show();
    EXPECT_EQ(Host().modalChildren.count, 1);
}

// The callback for every button below; it accepts each answer.
bool Answered(ClsView*, const ClsPointer<ClsView>&)
{
    return true;
}

std::string ActiveTitle(ClsView& host)
{
    const auto* dialog = dynamic_cast<const ClsDialogView*>(host.ActiveModal());
    return dialog ? dialog->Title().Text().CStr() : "(none)";
}

// Start-up may ask several things at once (a crash report, then the server
// out of reach): each is shown alone, in the order it came, so that none
// hides under another.
TEST_F(QuestionViewTest, QuestionsAndMessagesTakeTurnsInTheOrderTheyCame)
{
    // Each button is given as caption, callback and a flag. Diagnostics comes first; pressing No
    // (index 1) brings in Connection, and its OK brings in Error, with one modal child at each
    // step.
    AskOperator("Diagnostics", ClsString::FromText("Send it?"), {{"Yes", Answered, true}, {"No", Answered, false}});
    ClsMessageView::Show("Connection", "%s", "The server cannot be reached.");
    AskOperator("Error", ClsString::FromText("Failed"), {{"Quit", Answered, true}});
    EXPECT_EQ(Host().modalChildren.count, 1);
    ASSERT_EQ(ActiveTitle(Host()), "Diagnostics");

    const Point no = ButtonCentre(static_cast<ClsQuestionView&>(*Host().ActiveModal()), 1);
    EXPECT_TRUE(harness->Click(no.x, no.y));
    EXPECT_EQ(Host().modalChildren.count, 1);
    ASSERT_EQ(ActiveTitle(Host()), "Connection");

    const ClsMessageView& message = *ClsMessageView::Instance();
    const ClsButtonView& ok = ClsMessageView::Instance()->OkButton();
    // Clicks the centre of the OK button, converted to window coordinates.
    EXPECT_TRUE(harness->Click(RoundedValue(message.x) + RoundedValue(ok.x) + ok.FinalWidth() / 2,
                               RoundedValue(message.y) + RoundedValue(ok.y) + ok.FinalHeight() / 2));
    EXPECT_EQ(Host().modalChildren.count, 1);
    EXPECT_EQ(ActiveTitle(Host()), "Error");
}

TEST_F(QuestionViewTest, GoldenOfAQuestionOverAMessage)
{
    // Renders a 640 by 360 host after a message and then a question were shown, with a second of
    // animation run first.
    UseHost(640, 360);
    ClsMessageView::Show("Error", "%s", "Failed to open database\n\nPlease contact Lumivox support at ");
    auto question =
        MakeQuestion("Diagnostics", "Lumivox quit unexpectedly.\n\nDo you want to send information "
                                    "back to Lumivox to help fix this issue?\n\n(This contains no "
                                    "user information.)");
    auto target = MakeTarget();
    question->AddButton(ClsString::FromText("Yes"), target, RecordingTarget::Record, true);
    question->AddButton(ClsString::FromText("No"), target, RecordingTarget::Record, false);
    question->Show();
    harness->Advance(1000);
    EXPECT_TRUE(MatchesGolden(harness->Render(), "toolkit/question-dialog"));
}
} // namespace
