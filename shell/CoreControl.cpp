#include "shell/CoreControl.h"

#include "data/Database.h"
#include "data/Settings.h"
#include "foundation/DateTime.h"
#include "foundation/File.h"
#include "foundation/Log.h"
#include "library/ChangeLogSources.h"
#include "library/DatabaseUpgrade.h"
#include "net/DataManager.h"
#include "platform/Connectivity.h"
#include "platform/CrashReport.h"
#include "platform/Folders.h"
#include "shell/DatabaseFile.h"
#include "shell/KeyboardManager.h"
#include "shell/Product.h"

namespace
{
ClsString DataFolderText()
{
    return ClsString::FromText(DataFolder().c_str());
}

// Questions put to the operator at start-up. Until the operator's window
// exists they are written to the log, where the operator finds them.
void AskOperator(const char* title, const ClsString& message)
{
    ClsLog::Printf("%s: %s\n", title, message.CStr());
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
    if (!error.IsEmpty()) ReportDatabaseError(error);
    else StartSynchronisation();
    if (FileExists(ClsString::ConcatText(ContentFolder(), CrashReportName))) OfferCrashReport();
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
    // A busy file or a full disk says nothing against the file: it is kept
    // for the next start, which tries again.
    const bool transient = database.LastFailureWasTransient();
    (void)database.Close();
    if (!transient) (void)SetDatabaseAsideNow(folder);
}

bool ClsCoreControl::OpenOrStartAfresh(const ClsString& folder)
{
    ClsDatabase& database = ClsDatabase::Instance();
    const ClsString path = DatabasePath(folder);
    if (database.Open(path, busyTimeoutMs)) return true;
    ClsLog::Printf("Failed to open database %s: %s\n", path.CStr(), database.Error().CStr());
    // The unreadable file is kept under another name, and the program goes on
    // with a new database rather than failing at every start.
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
    AskOperator("Error", message);
}

void ClsCoreControl::OfferCrashReport()
{
    ClsString message;
    message.Format("%s quit unexpectedly.\n\nDo you want to send information back to %s to help fix this "
                   "issue?\n\n(This contains no user information.)",
                   ProductName, ProductName);
    AskOperator("Diagnostics", message);
}

void ClsCoreControl::StartSynchronisation()
{
    ClsDataManagerHost host;
    host.hasInternetConnection = HasInternetConnection;
    host.showMessage = [](const ClsString& title, const ClsString& text) { AskOperator(title.CStr(), text); };
    host.coreLoop = &CoreLoop();
    ClsDataManager::SetHost(std::move(host));
    ClsDataManager::Instance()->StartSync();
}

bool ClsCoreControl::OnStop()
{
    ClsDataManager::DestroyInstance();
    ClsSettings::Destroy();
    ClsKeyboardManager::Delete();
    return ClsApplication::OnStop();
}
