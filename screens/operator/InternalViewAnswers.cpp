// The main view's dialog answers: the buttons of the program-wide questions,
// the Hide button and the keyboard shortcuts. All run on the core thread; the
// crash report's upload goes on there through the socket poll, so the thread
// never waits for the server.
#include "screens/operator/InternalView.h"

#include "data/Settings.h"
#include "foundation/DateTime.h"
#include "foundation/File.h"
#include "foundation/Log.h"
#include "foundation/Product.h"
#include "foundation/String.h"
#include "foundation/Variant.h"
#include "net/DataManager.h"
#include "net/FileUpload.h"
#include "platform/CrashReport.h"
#include "platform/EventLoop.h"
#include "toolkit/QuestionView.h"

#include <memory>

namespace
{
// Stored as a number: DontShowShortcutsAgain writes 0 here, and ShortcutsWanted treats any other
// value as wanted.
constexpr const char* showShortcutsKey = "showKeyboardShortcuts";
constexpr const char* shortcutsText = "Enter or Space - Start song or move to next slide\n"
                                      "Escape - Fade/stop song\n"
                                      "\n"
                                      "Right or Down Arrow - Move to next section or slide\n"
                                      "Left or Up Arrow - Move to previous section or slide\n"
                                      "\n"
                                      "Swipe Left - Move to previous section or slide\n"
                                      "Swipe Right - Move to next section or slide"
                                      "\n\nF11 - Toggle Full Screen";

// The one upload of a crash report; made with the first, dropped at stop.
std::unique_ptr<ClsFileUpload> crashUpload;

// Stores a whole number under key. A refused store is only logged, so the answer that called it
// still returns true.
void StoreSetting(const char* key, int32_t number)
{
    ClsVariant value = ClsVariant::FromInt(number);
    if (!ClsSettings::Instance().Set(ClsString::FromText(key), value))
        ClsLog::Printf("Error: Failed to store the setting %s\n", key);
}

bool ShortcutsWanted()
{
    // Starts at 1, so unless GetInt fills in a stored value, the shortcuts count as wanted.
    int32_t show = 1;
    ClsSettings::Instance().GetInt(ClsString::FromText(showShortcutsKey), show);
    return show != 0;
}

ClsString CrashReportPath()
{
    // The content folder followed by CrashReportName: the same folder and name that
    // SendCrashReport uploads.
    return ClsString::ConcatText(ContentFolder(), CrashReportName);
}

// The report stays where it is unless the operator gives up on it: the next
// start offers it again.
void CrashReportNotSent(const ClsString& error)
{
    ClsLog::Printf("Error: the crash report could not be sent: %s\n", error.CStr());
    ClsString message;
    message.Format("%s failed to send information to %s.\n\nDo you want to retry again next time?",
                   ProductName, ProductName);
    // Yes answers with NoAction and leaves the file in place. No archives it, so it is not offered
    // again.
    AskOperator("Diagnostics", message,
                {{"Yes", ClsInternalView::NoAction, true}, {"No", ClsInternalView::ArchiveCrashDump, false}});
}
} // namespace

bool ClsInternalView::ToggleLeftPanel(ClsView* target, const ClsPointer<ClsView>&)
{
    auto& view = static_cast<ClsInternalView&>(*target);
    view.SetPanelShown(!view.leftPanelShown);
    // Checked after the flip, so the shortcuts follow only a fold; bringing the panel back shows
    // nothing.
    if (!view.leftPanelShown && ShortcutsWanted()) view.ShowKeyboardShortcuts();
    return true;
}

void ClsInternalView::ShowKeyboardShortcuts()
{
    auto question = ClsPointer<ClsQuestionView>::FromObject(new ClsQuestionView());
    question->self = question;
    question->SetTitle(ClsString::FromText("Shortcuts"));
    question->SetMessage(ClsString::FromText(shortcutsText));
    // Don't Show Again is tried only when OK was added and the setting still asks for the
    // shortcuts, so once it has been chosen the dialog carries OK alone. A failed add is logged
    // and the dialog still shows.
    bool added = question->AddButton(ClsString::FromText("OK"), Self(), ShortcutsOk, true);
    if (added && ShortcutsWanted())
        added = question->AddButton(ClsString::FromText("Don't Show Again"), Self(), DontShowShortcutsAgain,
                                    false);
    if (!added) ClsLog::Printf("Error: Failed to add the buttons of the keyboard shortcuts\n");
    question->SetMaxWidth(shortcutsWidth);
    question->SetMessageAlignment(-1);
    question->Show();
}

bool ClsInternalView::Quit(ClsView*, const ClsPointer<ClsView>&)
{
    PostQuit(quitExitCode);
    return true;
}

bool ClsInternalView::NoAction(ClsView*, const ClsPointer<ClsView>&)
{
    return true;
}

bool ClsInternalView::ShortcutsOk(ClsView*, const ClsPointer<ClsView>&)
{
    return true;
}

bool ClsInternalView::DontShowShortcutsAgain(ClsView*, const ClsPointer<ClsView>&)
{
    StoreSetting(showShortcutsKey, 0);
    return true;
}

void ClsInternalView::AskAudioProblem()
{
    // Answers match audioProblemButtons by index: 0 switches to the fast engine, 1 leaves
    // everything as it is, and 2 stores changeAudioIgnore.
    AskOperator(audioProblemTitle, AudioProblemMessage(),
                {{audioProblemButtons[0], UseFastAudioEngine, true},
                 {audioProblemButtons[1], NoAction, false},
                 {audioProblemButtons[2], IgnoreAudioProblems, false}});
}

bool ClsInternalView::UseFastAudioEngine(ClsView*, const ClsPointer<ClsView>&)
{
    StoreSetting("pitchChoice", -1);
    return true;
}

bool ClsInternalView::IgnoreAudioProblems(ClsView*, const ClsPointer<ClsView>&)
{
    StoreSetting("changeAudioIgnore", 1);
    return true;
}

bool ClsInternalView::SendCrashReport(ClsView*, const ClsPointer<ClsView>&)
{
    // A second Yes while an upload runs does nothing. The one upload object is made on the first
    // call and reused for every later try.
    if (crashUpload && crashUpload->IsRunning()) return true;
    if (!crashUpload) crashUpload = std::make_unique<ClsFileUpload>();
    ClsString description = ClsString::FromText("Crash Report ");
    // The description is "Crash Report " followed by versionText.
    description.AppendText(ClsDataManager::versionText);
    const bool started =
        crashUpload->Start(ContentFolder(), ClsString::FromText(CrashReportName), description,
                           [](bool ok, const ClsString& error)
                           {
                               // ArchiveCrashDump uses neither its target nor its sender, so it is
                               // called here with null and an empty pointer.
                               if (ok)
                                   ArchiveCrashDump(nullptr, {});
                               else
                                   CrashReportNotSent(error);
                           });
    // A refusal from Start is taken as an upload already under way and is only logged.
    if (!started) ClsLog::Printf("The crash report is being sent already\n");
    return true;
}

bool ClsInternalView::ArchiveCrashDump(ClsView*, const ClsPointer<ClsView>&)
{
    // The report stays in the content folder under a name built from the current local time to the
    // second, so CrashReportPath no longer finds a file there. A failed move is only logged and
    // leaves the report where it was.
    const ClsString archived =
        ClsString::Concat(ContentFolder(), ClsDateTime::Now().Format("lumivox-(%Y-%m-%d-%H-%M-%S).dmp"));
    if (!FileMove(CrashReportPath(), archived))
        ClsLog::Printf("Error: Failed to archive the crash report as %s\n", archived.CStr());
    return true;
}

void ClsInternalView::EndCrashReport()
{
    // Resetting deletes the upload object. A later SendCrashReport makes a new one, because
    // crashUpload is then empty.
    crashUpload.reset();
}
