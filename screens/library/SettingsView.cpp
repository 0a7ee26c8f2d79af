/*
 * The root page of the settings tab. It builds account, data, play, help and app rows from the
 * current session and routes a selected row by its tag: to a yes/no question, a web page on the
 * REST host, a pushed sub-page, or the login panel. Sign-out runs over signOutConnection:
 * StartSignOut opens and connects, OnConnected sends a DELETE of the session, and
 * OnResponseReceived or OnClosed ends it. Every callback is ignored unless signingOut is set.
 * Diagnostics copy the log and the database on a worker, then upload them one after the other. A
 * spinner attached as a child marks any of these as busy.
 */
#include "screens/library/SettingsView.h"

#include "accounts/Session.h"
#include "data/Database.h"
#include "foundation/Log.h"
#include "foundation/Product.h"
#include "foundation/TextLiteral.h"
#include "net/HttpRequest.h"
#include "platform/ContentFolder.h"
#include "platform/FileSystem.h"
#include "platform/Folders.h"
#include "platform/TickClock.h"
#include "screens/library/AcknowledgementsView.h"
#include "screens/library/AudioSettingsView.h"
#include "screens/library/DisplaySettingsView.h"
#include "screens/operator/InternalView.h"
#include "screens/operator/UserLoginView.h"
#include "toolkit/MessageView.h"
#include "toolkit/QuestionView.h"

namespace
{
// The tag given to the sign-out connection in both the constructor and the destructor.
constexpr int64_t signOutTag = 0;

// The static callbacks receive their target as a plain view. They are registered only with Self()
// of a settings view, which makes this cast hold.
ClsSettingsView& ViewOf(ClsView* target)
{
    return *static_cast<ClsSettingsView*>(target);
}

ClsColour Rgb(int32_t red, int32_t green, int32_t blue)
{
    ClsColour colour;
    colour.FromRgb(red, green, blue);
    return colour;
}
} // namespace

ClsSettingsView::ClsSettingsView()
{
    signOutConnection.SetTarget(this, signOutTag);
}

ClsSettingsView::~ClsSettingsView()
{
    // Nothing of a sign-out still under way reaches a view that is gone.
    signOutConnection.SetTarget(nullptr, signOutTag);
}

void ClsSettingsView::SetUp()
{
    SetTitle(Text("Settings"));
    BuildRows();
    // The spinner's start time is reset here and again in every ShowBusy.
    spinner.startTick = TickCountMs();
    Init();
}

void ClsSettingsView::BuildRows()
{
    const ClsSession& session = GetCurrentSession();
    BeginRows();
    StartSection("Account");
    // Name and email rows appear only when the session has a user. The button reads Logout or
    // Login depending on whether the session has a non-zero id.
    if (!session.user.IsEmpty())
    {
        AddValue(nameTag, "Name", session.user->name);
        AddValue(emailTag, "Email", session.user->email);
    }
    if (session.id != 0)
        AddButton(accountTag, "Logout", Rgb(255, 50, 50));
    else
        AddButton(accountTag, "Login", Rgb(50, 255, 50));
    StartSection("Data");
    AddButton(refreshTag, "Refresh All Data", Rgb(50, 200, 50));
    AddText(playReportTag, "Song Play Report...");
    StartSection("Play");
    AddLink(displayTag, "Display");
    AddLink(audioTag, "Audio");
    StartSection("Help");
    AddText(shortcutsTag, "Shortcuts...");
    AddText(supportTag, "Application Support...");
    AddText(reportProblemTag, "Report a Problem...");
    AddText(feedbackTag, "Send Feedback...");
    AddText(diagnosticsTag, "Send Application Diagnostics...");
    AddFooter(
        "These diagnostics can be useful to speed up fixing of any problems with the app. Also you can send "
        "in diagnostics from here if requested to do so by Lumivox support.");
    StartSection("App");
    AddValue(versionTag, "Version", Text(ClsDataManager::versionText));
    AddLink(acknowledgementsTag, "Acknowledgements");
    AddFooter("");
    EndRows();
}

bool ClsSettingsView::Layout(int32_t newWidth, int32_t newHeight)
{
    // The spinner is resized with the page so that it covers the whole page whenever it is
    // attached.
    spinner.SetSize(newWidth, newHeight, 0, 0, 0);
    return ClsSettingsPageView::Layout(newWidth, newHeight);
}

bool ClsSettingsView::OnRowSelected(int64_t section, int64_t index, int64_t)
{
    switch (TagAt(section, index))
    {
    case accountTag:
        // The session is checked again at selection rather than trusting the label, because it may
        // have changed since the rows were built.
        if (GetCurrentSession().id != 0)
            Ask("Logout",
                "Are you sure you want to logout?\n\nYou will not be able to play purchased songs on this "
                "device whilst signed out.",
                OnLogoutConfirmed);
        else
            OpenLogin();
        break;
    case refreshTag:
        Ask("Refresh All", "This can take a few minutes to complete. Do you want to continue?",
            OnRefreshAllConfirmed);
        break;
    case playReportTag:
        OpenWebPage("/plays");
        break;
    case displayTag:
    {
        auto page = ClsPointer<ClsDisplaySettingsView>::FromObject(new ClsDisplaySettingsView());
        page->SetUp();
        PushPage(page);
        break;
    }
    case audioTag:
    {
        auto page = ClsPointer<ClsAudioSettingsView>::FromObject(new ClsAudioSettingsView());
        page->SetUp();
        PushPage(page);
        break;
    }
    case shortcutsTag:
        // When no main internal view exists, the row does nothing.
        if (ClsInternalView* main = ClsInternalView::Instance()) main->ShowKeyboardShortcuts();
        break;
    case supportTag:
        OpenWebPage("/support");
        break;
    case reportProblemTag:
        OpenWebPage("/reportProblem");
        break;
    case feedbackTag:
        OpenWebPage("/feedback");
        break;
    case diagnosticsTag:
        Ask("Diagnostics",
            "Do you want to send diagnostics to Lumivox?\n\nThis contains only information about how this "
            "Lumivox "
            "app has performed. It does not contain any other information about your device.",
            OnSendDiagnosticsConfirmed);
        break;
    case acknowledgementsTag:
    {
        auto page = ClsPointer<ClsAcknowledgementsView>::FromObject(new ClsAcknowledgementsView());
        page->SetUp();
        PushPage(page);
        break;
    }
    default:
        break;
    }
    return true;
}

void ClsSettingsView::OnDataChanged()
{
    // A data-changed notice ends any busy state from a refresh or sign-out. The rows then follow
    // the new data, after a held slider's release if there is one.
    HideBusy();
    RequestRebuild();
}

void ClsSettingsView::Ask(const char* title, const char* message, ClsViewCallbackFunction yes)
{
    auto question = ClsPointer<ClsQuestionView>::FromObject(new ClsQuestionView());
    question->self = question;
    question->SetTitle(Text(title));
    question->SetMessage(Text(message));
    // "Yes" runs the given callback, and "No" only closes. If either button cannot be added, the
    // question is logged and never shown.
    if (!question->AddButton(Text("Yes"), Self(), yes, true) ||
        !question->AddButton(Text("No"), Self(), OnDialogClosed, false))
    {
        ClsLog::Printf("Error: the question \"%s\" could not be put\n", title);
        return;
    }
    question->Show();
}

bool ClsSettingsView::OnDialogClosed(ClsView* target, const ClsPointer<ClsView>& sender)
{
    // The login panel is not dismissed by its buttons; a question is.
    ClsPointer<ClsView> host = sender.IsEmpty() ? ClsPointer<ClsView>() : sender->Parent();
    if (!host.IsEmpty() && dynamic_cast<ClsUserLoginView*>(sender.Object()) != nullptr) host->DismissModal();
    // Both the question and the login paths mark the page for redraw.
    ViewOf(target).SetDirty(true);
    return true;
}

void ClsSettingsView::OpenLogin()
{
    ClsPointer<ClsUserLoginView> login = ClsUserLoginView::Instance();
    login->ShowForm();
    // Finishing the login goes to OnLoginDone, and dismissing it goes to OnDialogClosed. The panel
    // is shown only if the dialog host can still be locked.
    login->SetCompletion(Self(), OnLoginDone, OnDialogClosed);
    ClsPointer<ClsView> host = ViewPointerState().dialogHost.Lock();
    if (!host.IsEmpty()) host->PresentModal(login);
}

bool ClsSettingsView::OnLoginDone(ClsView* target, const ClsPointer<ClsView>& sender)
{
    OnDialogClosed(target, sender);
    // Rebuilds so that the account section shows the signed-in user and the Logout button.
    ViewOf(target).RequestRebuild();
    return true;
}

bool ClsSettingsView::OnLogoutConfirmed(ClsView* target, const ClsPointer<ClsView>&)
{
    ViewOf(target).StartSignOut();
    return true;
}

void ClsSettingsView::StartSignOut()
{
    // A second confirmation while a sign-out is running is ignored. The spinner appears before the
    // steps that can fail, because FailSignOut removes it.
    if (signingOut) return;
    ShowBusy();
    signingOut = true;
    // A connection the server closed after the last sign-out's answer.
    signOutConnection.Close();
    // Both steps can fail at once, without a notification to follow.
    if (!signOutConnection.Open(true, true))
    {
        FailSignOut("Failed to sign out of Lumivox server: the connection could not be opened.");
        return;
    }
    if (!signOutConnection.Connect(ClsDataManager::RestHost(), false))
    {
        signOutConnection.Close();
        FailSignOut("Failed to sign out of Lumivox server: the server could not be reached.");
    }
}

void ClsSettingsView::FailSignOut(const char* message)
{
    signingOut = false;
    HideBusy();
    ClsMessageView::Show("Error", "%s", message);
}

void ClsSettingsView::OnConnected(int64_t, int32_t result)
{
    if (!signingOut) return;
    if (result != 0)
    {
        signOutConnection.Close();
        signingOut = false;
        HideBusy();
        ClsMessageView::Show("Error", "Failed to sign out of Lumivox server: Error %ld",
                             static_cast<long>(result));
        return;
    }
    const ClsSession& session = GetCurrentSession();
    ClsHttpRequest request;
    request.method = Text("DELETE");
    request.url.host = ClsDataManager::RestHost();
    // The session id goes into the path, so id 42 gives "/sessions/42". The session value rides
    // along as the SESSIONID cookie.
    request.url.path.Format("/sessions/%lld", static_cast<long long>(session.id));
    request.SetCookie(Text("SESSIONID"), session.value);
    if (!signOutConnection.SendRequest(request, nullptr, 0))
    {
        signOutConnection.Close();
        FailSignOut("Failed to sign out of Lumivox server");
    }
}

void ClsSettingsView::OnResponseReceived(int64_t, bool ok, const ClsHttpResponse* response, uint8_t*,
                                         uint64_t, bool*)
{
    if (!signingOut) return;
    // The flag is cleared before the status check, so a close that follows any answer stays silent
    // in OnClosed.
    signingOut = false;
    HideBusy();
    // Only a 2xx status counts: 204 signs out, while 401 or a missing response shows the error and
    // keeps the local session.
    if (!ok || response == nullptr || response->status < 200 || response->status > 299)
    {
        ClsMessageView::Show("Error", "%s", "Failed to sign out of Lumivox server.");
        return;
    }
    ClsDataManager* manager = ClsDataManager::Instance();
    // The local session is dropped only after the server has accepted the DELETE.
    manager->SignOutLocally();
    // Every listener rebuilds, this page with "Login".
    manager->RefreshUserData();
    SetDirty(true);
}

void ClsSettingsView::OnClosed(int64_t, int32_t)
{
    // Closed before an answer came.
    if (signingOut) FailSignOut("Failed to sign out of Lumivox server.");
}

bool ClsSettingsView::OnRefreshAllConfirmed(ClsView* target, const ClsPointer<ClsView>&)
{
    ViewOf(target).RefreshAll();
    return true;
}

void ClsSettingsView::RefreshAll()
{
    ClsDataManager* manager = ClsDataManager::Instance();
    // The busy indicator waits for a data-changed notice, which only a
    // request that went out brings.
    if (manager->PlayerBusy())
    {
        ClsMessageView::Show("Refresh All", "%s", "The library cannot be refreshed while a song is playing.");
        return;
    }
    if (!manager->Online())
    {
        ClsMessageView::Show("Refresh All", "%s",
                             "The library cannot be refreshed without an internet connection.");
        return;
    }
    // Scheduling may succeed and still queue nothing. An empty queue would bring no data-changed
    // notice, so it is reported instead of showing a spinner that would never go away.
    if (!manager->ScheduleChangesSync(true, true) || manager->Queue().count == 0)
    {
        ClsMessageView::Show("Error", "%s", "The library refresh could not be started.");
        return;
    }
    ShowBusy();
    SetDirty(true);
}

bool ClsSettingsView::OnSendDiagnosticsConfirmed(ClsView* target, const ClsPointer<ClsView>&)
{
    ViewOf(target).SendDiagnostics();
    return true;
}

void ClsSettingsView::SendDiagnostics()
{
    // A second request while any stage is running is dropped without a message.
    if (diagnosticsCopy.IsBusy() || logUpload.IsRunning() || databaseUpload.IsRunning()) return;
    if (ClsDataManager::Instance()->PlayerBusy())
    {
        ClsMessageView::Show(
            "Diagnostics", "%s",
            "Diagnostics cannot be sent while a song is playing or ready to play. Stop playback "
            "and try again.");
        return;
    }
    // Copies under the names the server knows them by, made and packed on a
    // worker thread: the core thread goes on meanwhile.
    diagnosticsFolder = DataFolder() + "diagnostics/";
    const std::string logName = std::string(ProductName) + ".log";
    // The chain runs copy, then the log upload, then the database upload, and then
    // DiagnosticsSent. A failure at any stage jumps straight to DiagnosticsSent with that stage's
    // text. The spinner appears only if the copy could start.
    const bool started = diagnosticsCopy.Start(
        diagnosticsFolder, logName, GetContentFolder() + logName, databaseName,
        ClsDatabase::Instance().FilePath().CStr(),
        [this, logName](bool ok, const ClsString& failure)
        {
            if (!ok)
            {
                DiagnosticsSent(false, failure);
                return;
            }
            const ClsString folder = ClsString::FromText(diagnosticsFolder.c_str());
            logUpload.StartPacked(folder, ClsString::FromText(logName.c_str()), Text("application diagnostics"),
                                  [this, folder](bool sent, const ClsString& text)
                                  {
                                      if (!sent)
                                          DiagnosticsSent(false, text);
                                      else
                                          databaseUpload.StartPacked(folder, Text(databaseName),
                                                                     Text("application database"),
                                                                     [this](bool done, const ClsString& why)
                                                                     { DiagnosticsSent(done, why); });
                                  });
        });
    if (started) ShowBusy();
}

void ClsSettingsView::DiagnosticsSent(bool ok, const ClsString& error)
{
    // The archive not sent after a failure goes too.
    for (const std::string& name : {std::string(ProductName) + ".log", std::string(databaseName)})
    {
        PathRemoveFile((diagnosticsFolder + name).c_str());
        PathRemoveFile((diagnosticsFolder + name + ".zip").c_str());
    }
    HideBusy();
    if (ok)
        ClsMessageView::Show("Success", "%s", "Successfully sent application diagnostics to Lumivox");
    else
        ClsMessageView::Show("Error", "%s", error.CStr());
}

void ClsSettingsView::OpenWebPage(const char* path) const
{
    ClsString address;
    address.Format("https://%s%s", ClsDataManager::RestHost().CStr(), path);
    ClsMessageView::OpenWebPage(address);
}

bool ClsSettingsView::IsBusy() const
{
    // Busy means the spinner is currently this page's child. No separate flag is kept.
    return spinner.Parent().Object() == this;
}

void ClsSettingsView::ShowBusy()
{
    spinner.startTick = TickCountMs();
    if (IsBusy()) return;
    // The spinner is a member, so it is added through an unowned pointer and covers the page from
    // its origin at the page's current size.
    AddChild(ClsPointer<ClsView>::FromUnowned(&spinner));
    spinner.SetPosition(0, 0, 0, 0, 0);
    spinner.SetSize(FinalWidth(), FinalHeight(), 0, 0, 0);
}

void ClsSettingsView::HideBusy()
{
    if (IsBusy()) RemoveChild(ClsPointer<ClsView>::FromUnowned(&spinner));
    // Marks the page dirty even when the spinner was not shown.
    SetDirty(true);
}
