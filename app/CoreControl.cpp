#include "app/CoreControl.h"

#include "data/Database.h"
#include "data/Settings.h"
#include "foundation/DateTime.h"
#include "foundation/File.h"
#include "foundation/Log.h"
#include "library/ChangeLogSources.h"
#include "library/DatabaseUpgrade.h"
#include "net/DataManager.h"
#include "net/DownloadManager.h"
#include "platform/Connectivity.h"
#include "platform/CrashReport.h"
#include "platform/Folders.h"
#include "data/DatabaseFile.h"
#include "toolkit/KeyboardManager.h"
#include "foundation/Product.h"
#include "toolkit/MessageView.h"
#include "toolkit/QuestionView.h"

namespace
{
ClsString DataFolderText()
{
    return ClsString::FromText(DataFolder().c_str());
}

ClsString CrashReportPath()
{
    return ClsString::ConcatText(ContentFolder(), CrashReportName);
}

// Moves the crash report aside under the local time, so that it is not
// offered again.
bool ArchiveCrashReport(ClsView*, const ClsPointer<ClsView>&)
{
    const ClsString archived =
        ClsString::Concat(ContentFolder(), ClsDateTime::Now().Format("lumivox-(%Y-%m-%d-%H-%M-%S).dmp"));
    if (!FileMove(CrashReportPath(), archived))
        ClsLog::Printf("Error: Failed to archive the crash report as %s\n", archived.CStr());
    return true;
}

// Sending diagnostics to the server is not built yet: the report stays where
// it is, and the next start offers it again.
bool SendCrashReport(ClsView*, const ClsPointer<ClsView>&)
{
    ClsLog::Printf("Sending crash reports is not available yet; %s is kept for the next start\n",
                   CrashReportPath().CStr());
    return true;
}

bool NoAction(ClsView*, const ClsPointer<ClsView>&)
{
    return true;
}

bool DownloadPlaylistSongsAnswer(ClsView*, const ClsPointer<ClsView>&)
{
    return DownloadPlaylistSongs();
}

[[nodiscard]] bool ReadSettings(ClsString& error)
{
    const ClsSettings& settings = ClsSettings::Instance();
    if (settings.IsLoaded()) return true;
    error = settings.error;
    return false;
}
} // namespace

ClsCoreControl::~ClsCoreControl()
{
    // No tick may reach this object while it is being taken apart.
    StopCore();
}

bool ClsCoreControl::OnStart()
{
    (void)ClsApplication::OnStart();
    // Made here, before any window exists to send it keys.
    ClsKeyboardManager::Get();
    const ClsString folder = DataFolderText();
    if (setAsideRequested && FileExists(DatabasePath(folder))) (void)SetDatabaseAsideNow(folder);
    ClsString error;
    OpenDatabase(error);
    if (error.IsEmpty()) StartSynchronisation();
    if (setUpExternalView) setUpExternalView();
    if (setUpOperatorView) setUpOperatorView();
    if (!error.IsEmpty()) ReportDatabaseError(error);
    if (FileExists(CrashReportPath())) OfferCrashReport();
    return true;
}

void ClsCoreControl::OpenDatabase(ClsString& error)
{
    const ClsString folder = DataFolderText();
    if (!OpenOrStartAfresh(folder))
    {
        error = ClsString::FromText("Failed to open database");
        return;
    }
    if (UpgradeDatabase(error) && ReadSettings(error))
    {
        ConnectChangeLogSources();
        return;
    }
    ClsLog::Printf("Database error : %s\n", error.CStr());
    ClsDatabase& database = ClsDatabase::Instance();
    // Only what the database itself refuses sets the file aside. A busy file
    // or a full disk says nothing against it, nor does a stored value that a
    // person must look at: it is kept for the next start, which tries again.
    const bool setAside = database.LastFailureWasPermanent();
    if (!database.Close()) ClsLog::Printf("Warning: the database stays open: %s\n", database.Error().CStr());
    if (setAside && !database.IsOpen())
        (void)SetDatabaseAsideNow(folder);
    else
        ClsLog::Printf("The database file is kept as it is\n");
}

bool ClsCoreControl::OpenOrStartAfresh(const ClsString& folder)
{
    ClsDatabase& database = ClsDatabase::Instance();
    const ClsString path = DatabasePath(folder);
    if (database.Open(path, busyTimeoutMs)) return true;
    ClsLog::Printf("Failed to open database %s: %s\n", path.CStr(), database.Error().CStr());
    // A file that is no database is kept under another name, and the program
    // goes on with a new database rather than failing at every start. Any
    // other failure (locked by another process, a full disk) keeps the file:
    // setting a sound library aside would make it vanish from view.
    if (!database.LastFailureSaysNotADatabase())
    {
        ClsLog::Printf("The database file is kept as it is\n");
        return false;
    }
    return FileExists(path) && SetDatabaseAsideNow(folder) && database.Open(path, busyTimeoutMs);
}

bool ClsCoreControl::SetDatabaseAsideNow(const ClsString& folder)
{
    ClsString aside;
    if (SetDatabaseAside(folder, ClsDateTime::NowUtc(), aside))
    {
        ClsLog::Printf("Database set aside as %s\n", aside.CStr());
        return true;
    }
    ClsLog::Printf("Error: Failed to set the database aside as %s\n", aside.CStr());
    return false;
}

void ClsCoreControl::ReportDatabaseError(const ClsString& error)
{
    // Empty when the store was never read: a closed database gives no address.
    ClsString address;
    (void)ClsSettings::Instance().GetString(ClsString::FromText("email_address_support"), address);
    ClsString message;
    message.Format("%s\n\nPlease contact %s support at %s", error.CStr(), ProductName, address.CStr());
    AskOperator("Error", message, {{"Quit", quitAnswer, true}});
}

void ClsCoreControl::OfferCrashReport()
{
    ClsString message;
    message.Format("%s quit unexpectedly.\n\nDo you want to send information back to %s to help fix this "
                   "issue?\n\n(This contains no user information.)",
                   ProductName, ProductName);
    AskOperator("Diagnostics", message, {{"Yes", SendCrashReport, true}, {"No", ArchiveCrashReport, false}});
}

void ClsCoreControl::StartSynchronisation()
{
    ClsDataManagerHost host;
    host.hasInternetConnection = HasInternetConnection;
    host.showMessage = [](const ClsString& title, const ClsString& text)
    { ClsMessageView::Show(title.CStr(), "%s", text.CStr()); };
    host.setMessageLink = [](const ClsString& address)
    {
        // The link belongs to the shared dialog, made here when no message came yet.
        (void)ClsMessageView::Instance();
        ClsMessageView::SetLink(address);
    };
    const ClsViewCallbackFunction quit = quitAnswer;
    host.askQuestion = [quit](ClsSyncQuestion question, const ClsString& title, const ClsString& message)
    {
        switch (question)
        {
        case ClsSyncQuestion::Quit:
            AskOperator(title.CStr(), message, {{"Quit", quit, true}});
            break;
        case ClsSyncQuestion::DownloadPlaylistSongs:
            AskOperator(title.CStr(), message,
                        {{"Yes", DownloadPlaylistSongsAnswer, true}, {"No", NoAction, false}});
            break;
        }
    };
    host.playerBusy = playerBusy;
    host.coreLoop = &CoreLoop();
    ClsDataManager::SetHost(std::move(host));
    ClsDataManager::Instance()->StartSync();
}

bool ClsCoreControl::OnStop()
{
    if (deletePlayers) deletePlayers();
    if (deleteScreens) deleteScreens();
    ClsMessageView::ReleaseShared();
    ClsDataManager::DestroyInstance();
    ClsDownloadManager::DestroyInstance();
    ClsSettings::Destroy();
    ClsKeyboardManager::Delete();
    return ClsApplication::OnStop();
}

bool ClsCoreControl::CanClose()
{
    if (playerPlaying == nullptr || !playerPlaying()) return true;
    ClsMessageView::Show(ProductName, "Please stop playback before closing.");
    return false;
}
