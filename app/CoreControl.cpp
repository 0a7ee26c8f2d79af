#include "app/CoreControl.h"

#include "app/DatabaseOpenFailure.h"
#include "app/NoticePath.h"

#include "data/Change.h"
#include "data/Database.h"
#include "data/DatabaseFile.h"
#include "data/DatabaseRepair.h"
#include "data/NameList.h"
#include "data/Settings.h"
#include "foundation/DateTime.h"
#include "foundation/File.h"
#include "foundation/Log.h"
#include "foundation/LogFailure.h"
#include "foundation/Product.h"
#include "library/ChangeLogSources.h"
#include "library/DatabaseUpgrade.h"
#include "net/DataManager.h"
#include "net/DownloadManager.h"
#include "platform/Connectivity.h"
#include "platform/CrashReport.h"
#include "platform/FileSystem.h"
#include "platform/Folders.h"
#include "screens/operator/InternalView.h"
#include "toolkit/KeyboardManager.h"
#include "toolkit/MessageView.h"
#include "toolkit/QuestionView.h"

#include <algorithm>
#include <string>
#include <vector>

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

bool NoAction(ClsView*, const ClsPointer<ClsView>&)
{
    return true;
}

bool DownloadPlaylistSongsAnswer(ClsView*, const ClsPointer<ClsView>&)
{
    if (!DownloadPlaylistSongs())
        ClsMessageView::Show("Error", "%s", "The songs of the playlists could not be read: nothing was downloaded.");
    return true;
}

[[nodiscard]] bool ReadSettings(ClsString& error)
{
    const ClsSettings& settings = ClsSettings::Instance();
    if (settings.IsLoaded()) return true;
    error = settings.error;
    return false;
}
// "Songs", "Songs and Plays", "Songs, Plays and Changes".
std::string TableNames(const std::vector<std::string>& tables)
{
    std::string names;
    for (size_t at = 0; at < tables.size(); at++)
        names += (at == 0 ? "" : at + 1 == tables.size() ? " and " : ", ") + tables[at];
    return names;
}

// What is told of a damaged database whose rows may not all have been kept:
// which could not be read, what was put in the file's place, where the
// damaged file is kept, and what comes back from the server, and when.
// Plays are never fetched from the server: where some may be lost, the
// notice says that they do not come back with the library.
ClsString LossNotice(const ClsString& path, const ClsString& unread, const char* replacement,
                     const ClsString& aside, const ClsString& found, const char* fetchedWhen, bool playsLost,
                     const char* changes)
{
    ClsString notice;
    notice.Format(
        "The database %s was damaged, and some rows may have been lost: %s. %s %s in its place; the "
        "damaged file was kept as %s.%s\n\n%s fetches the whole library from the server again%s, which "
        "brings back what the server holds.%s %s",
        path.CStr(), unread.CStr(), ProductName, replacement, aside.CStr(), found.CStr(), ProductName,
        fetchedWhen,
        playsLost ? " Plays are only sent to the server, never fetched from it: those lost do not come back." : "",
        changes);
    return notice;
}
} // namespace

ClsCoreControl::ClsCoreControl() = default;

ClsCoreControl::~ClsCoreControl()
{
    // No tick may reach this object while it is being taken apart.
    StopCore();
}

bool ClsCoreControl::OnStart()
{
    ClsApplication::OnStart();
    // Made here, before any window exists to send it keys.
    ClsKeyboardManager::Get();
    const ClsString folder = DataFolderText();
    ClsString aside;
    // The operator asked for a new library: one that could not be had is said,
    // or the old one would pass for it.
    if (setAsideRequested && FileExists(DatabasePath(folder)) && !SetDatabaseAsideNow(folder, aside))
        databaseNotice.Format("The database could not be set aside as %s.\n\n%s goes on with the library it "
                              "had.",
                              NoticePath(aside).CStr(), ProductName);
    ClsString error;
    OpenDatabase(error);
    databaseSound = error.IsEmpty();
    if (error.IsEmpty()) StartSynchronisation();
    // An open database needs no write, and a log may still write into its
    // last block: a full disk would pass unseen until an edit fails to save.
    const bool diskFull = error.IsEmpty() && DiskIsFull(folder);
    if (setUpExternalView) setUpExternalView();
    // A window without its screens would leave the operator nothing to act on.
    if (setUpOperatorView && !setUpOperatorView() && error.IsEmpty())
        error.Format("The %s window could not be set up.", ProductName);
    // One at a time, in this order: the report's question before the error,
    // whose only answer ends the program.
    ReportLogFailure();
    if (diskFull) ClsMessageView::Show("Error", "%s", DiskFullText(folder).CStr());
    if (!databaseNotice.IsEmpty()) AskOperator("Database", databaseNotice, {{"OK", NoAction, true}});
    if (FileExists(CrashReportPath())) OfferCrashReport();
    if (!error.IsEmpty()) ReportDatabaseError(error);
    return true;
}

void ClsCoreControl::OpenDatabase(ClsString& error)
{
    const ClsString folder = DataFolderText();
    if (!OpenOrStartAfresh(folder, error)) return;
    if (UpgradeDatabase(error) && ReadSettings(error))
    {
        // The cleared mark asks the next synchronisation for the whole
        // library; a start that ends before it finds the rescue's note again.
        if (fullResyncNeeded && !ClsChange::SetLastSynchronization(ClsDateTime()))
            ClsLog::Printf("Warning: the whole library could not be asked for again\n");
        ConnectChangeLogSources();
        return;
    }
    ClsLog::Printf("Database error : %s\n", error.CStr());
    ClsDatabase& database = ClsDatabase::Instance();
    if (database.LastFailureWasDiskFull())
    {
        error = DiskFullText(folder);
        errorHasRemedy = true;
    }
    // Only what the database itself refuses sets the file aside. A busy file
    // or a full disk says nothing against it, nor does a stored value that a
    // person must look at: it is kept for the next start, which tries again.
    const bool setAside = database.LastFailureWasPermanent();
    if (!database.Close()) ClsLog::Printf("Warning: the database stays open: %s\n", database.Error().CStr());
    ClsString aside;
    if (setAside && !database.IsOpen())
        (void)SetDatabaseAsideNow(folder, aside); // the error is reported whether or not the file moved
    else
        ClsLog::Printf("The database file is kept as it is\n");
}

bool ClsCoreControl::OpenOrStartAfresh(const ClsString& folder, ClsString& error)
{
    ClsDatabase& database = ClsDatabase::Instance();
    const ClsString path = DatabasePath(folder);
    // Taken before the file opens: whatever this run does to it, an end
    // without the stop handler leaves no mark for the next start to trust.
    const bool checkedAtCleanEnd = TakeCleanEnd(folder);
    if (database.Open(path, busyTimeoutMs))
    {
        // Start-up writes to it at once (an upgrade, the server's settings):
        // a file that refuses every write is no damaged file to set aside.
        if (database.IsReadOnly())
        {
            error.Format("The database %s is read-only: %s cannot save anything to it.\n\nMake the file "
                         "writable, then start %s again.",
                         NoticePath(path).CStr(), ProductName, ProductName);
            ClsLog::Printf("The database %s is read-only\n", path.CStr());
            errorHasRemedy = true;
            if (!database.Close()) ClsLog::Printf("Warning: the database stays open\n");
            return false;
        }
        if (checkedAtCleanEnd)
            ClsLog::Printf("Database check skipped: the file is as the last clean end left it\n");
        if (checkedAtCleanEnd || database.CheckIntegrity())
        {
            TellFinishedRescue(folder);
            return true;
        }
        if (Mend(folder)) return true;
    }
    // SQLite opens no file that lacks pages at its end: the rescue reads it.
    else if (Mend(folder))
        return true;
    ClsLog::Printf("Failed to open database %s: %s\n", path.CStr(), database.Error().CStr());
    // The file and SQLite's own words for the cause, as the operator is told them.
    ClsString failed;
    failed.Format("Failed to open database %s: %s", NoticePath(path).CStr(), database.Error().CStr());
    const bool notADatabase = database.LastFailureSaysNotADatabase();
    const bool diskFull = database.LastFailureWasDiskFull();
    if (database.IsOpen() && !database.Close()) ClsLog::Printf("Warning: the database stays open\n");
    // Neither damaged nor passing: the operator can mend the cause, and a
    // file set aside or made afresh would only hide it.
    if (DescribeDatabaseOpenFailure(path, error))
    {
        ClsLog::Printf("The database file is kept as it is\n");
        errorHasRemedy = true;
        return false;
    }
    // A file that is no database is kept under another name, and the program
    // goes on with a new database rather than failing at every start. Any
    // other failure (locked by another process, a full disk) keeps the file:
    // setting a sound library aside would make it vanish from view.
    if (!notADatabase)
    {
        ClsLog::Printf("The database file is kept as it is\n");
        error = diskFull ? DiskFullText(folder) : failed;
        errorHasRemedy = diskFull;
        return false;
    }
    ClsString aside;
    if (!FileExists(path))
    {
        error = failed;
        return false;
    }
    if (!SetDatabaseAsideNow(folder, aside))
    {
        error.Format("%s\n\nThe file could not be set aside as %s.", failed.CStr(), NoticePath(aside).CStr());
        return false;
    }
    if (!database.Open(path, busyTimeoutMs))
    {
        error.Format("Failed to open database %s: %s", NoticePath(path).CStr(), database.Error().CStr());
        return false;
    }
    databaseNotice = LossNotice(
        NoticePath(path), ClsString::FromText("its rows could not be read"), "started a new, empty library",
        NoticePath(aside), ClsString(),
        // The session was kept in the damaged file too.
        " once you log in", true, "Changes made here and not yet sent to the server are kept in that file only.");
    return true;
}

bool ClsCoreControl::Mend(const ClsString& folder)
{
    ClsDatabase& database = ClsDatabase::Instance();
    // Only damage that the check found is mended here: a busy file or a
    // failed read says nothing about the file itself.
    if (!database.LastFailureSaysNotADatabase()) return false;
    // Whatever becomes of it, a file found damaged is checked in full again
    // at the next start.
    damageMet = true;
    ClsDatabaseRescue rescue;
    const ClsString path = DatabasePath(folder);
    if (!MendDatabase(database, folder, ClsDateTime::NowUtc(), busyTimeoutMs, rescue))
    {
        ClsLog::Printf("The database could not be mended: %s\n", database.Error().CStr());
        return false;
    }
    ClsLog::Printf("Database repaired: %s\n", path.CStr());
    if (rescue.mend == ClsDatabaseMend::IndexesRebuilt)
        databaseNotice.Format(
            "The indexes of the database %s were damaged. %s rebuilt them from the stored "
            "rows.\n\nEvery song, arrangement and playlist was kept, and so were the changes not "
            "yet sent to the server.",
            NoticePath(path).CStr(), ProductName);
    else
        TellRescue(folder, rescue);
    return true;
}

void ClsCoreControl::TellFinishedRescue(const ClsString& folder)
{
    ClsDatabaseRescue rescue;
    if (ReadFinishedRescue(folder, rescue)) TellRescue(folder, rescue);
}

void ClsCoreControl::TellRescue(const ClsString& folder, const ClsDatabaseRescue& rescue)
{
    rescueTold = true;
    const ClsString path = NoticePath(DatabasePath(folder));
    const ClsString aside = NoticePath(rescue.asidePath);
    if (!rescue.RowsMayBeLost())
    {
        databaseNotice.Format(
            "The database %s was damaged outside its stored rows. %s copied every row into a new, sound "
            "file in its place.\n\nEvery song, arrangement and playlist was kept, and so were the "
            "changes not yet sent to the server. The damaged file was kept as %s.",
            path.CStr(), ProductName, aside.CStr());
        return;
    }
    // What the server holds comes back with the whole library; what was
    // made here and never sent is nowhere else.
    fullResyncNeeded = true;
    std::vector<std::string> tables = rescue.findings.tables;
    for (const std::string& table : rescue.orphans.missingFrom)
        AddOnce(tables, table);
    // Rows of a table that could not be told may be plays or changes.
    const auto mayBeLost = [&](const char* table)
    { return rescue.findings.someTablesUnknown || std::find(tables.begin(), tables.end(), table) != tables.end(); };
    ClsString unread;
    unread.Format("rows of %s%s could not all be read", TableNames(tables).c_str(),
                  !rescue.findings.someTablesUnknown ? ""
                  : tables.empty()                   ? "tables that could not be told"
                                                     : " and tables that could not be told");
    ClsString orphans;
    if (rescue.orphans.rows > 0)
        orphans.Format(" The check of the new file found %lld rows that refer to rows missing from %s.",
                       static_cast<long long>(rescue.orphans.rows),
                       TableNames(rescue.orphans.missingFrom).c_str());
    databaseNotice = LossNotice(
        path, unread, "copied every row that could still be read into a new file", aside, orphans, "",
        mayBeLost("Plays"),
        mayBeLost("Changes") ? "Changes made here and not yet sent to the server that could not be read are lost."
                             : "The changes not yet sent to the server were kept.");
}

bool ClsCoreControl::DiskIsFull(const ClsString& folder)
{
    const int64_t free = FreeBytes(folder.CStr());
    if (free < 0 || free >= fullDiskBytes) return false;
    ClsLog::Printf("Error: %lld bytes free on the disk of %s\n", static_cast<long long>(free), folder.CStr());
    return true;
}

ClsString ClsCoreControl::DiskFullText(const ClsString& folder)
{
    ClsString text;
    text.Format("The disk is full: %s cannot write to its folder %s.\n\nMake room on the disk, then start %s "
                "again.",
                ProductName, NoticePath(folder).CStr(), ProductName);
    return text;
}

bool ClsCoreControl::SetDatabaseAsideNow(const ClsString& folder, ClsString& aside)
{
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
    // Whichever way the program now ends, it did not start.
    startFailed = true;
    // The text says what the operator can do; support cannot do it for them.
    if (errorHasRemedy)
    {
        AskOperator("Error", error, {{"Quit", quitAnswer, true}});
        return;
    }
    ClsString address;
    ClsString message;
    // None when the store was never read or holds none: a closed database
    // gives no address.
    if (!ClsSettings::Instance().GetString(ClsString::FromText("email_address_support"), address) ||
        address.IsEmpty())
        message.Format("%s\n\nPlease contact %s support", error.CStr(), ProductName);
    else
        message.Format("%s\n\nPlease contact %s support at %s", error.CStr(), ProductName, address.CStr());
    AskOperator("Error", message, {{"Quit", quitAnswer, true}});
}

void ClsCoreControl::OfferCrashReport()
{
    ClsString message;
    message.Format("%s quit unexpectedly.\n\nDo you want to send information back to %s to help fix this "
                   "issue?\n\n(This contains no user information.)",
                   ProductName, ProductName);
    AskOperator("Diagnostics", message,
                {{"Yes", ClsInternalView::SendCrashReport, true}, {"No", ClsInternalView::ArchiveCrashDump, false}});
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

bool ClsCoreControl::OnMessage(int32_t message, uint64_t param)
{
    // A log that fails later (a full disk) is told at the next tick.
    if (message == tickMessage) ReportLogFailure();
    return ClsApplication::OnMessage(message, param);
}

void ClsCoreControl::ReportLogFailure()
{
    std::string reason;
    if (!TakeLogFailure(reason)) return;
    ClsMessageView::Show("Log", "The log cannot be written (%s).\n\n%s goes on without it.", reason.c_str(),
                         ProductName);
}

bool ClsCoreControl::OnStop()
{
    // Its connection belongs to the socket poll, which stops with this call.
    ClsInternalView::EndCrashReport();
    if (deletePlayers) deletePlayers();
    if (deleteScreens) deleteScreens();
    ClsMessageView::ReleaseShared();
    ClsDataManager::DestroyInstance();
    ClsDownloadManager::DestroyInstance();
    ClsSettings::Destroy();
    ClsKeyboardManager::Delete();
    MarkDatabaseCleanEnd();
    // The operator saw the notice of the rescue through this run.
    if (rescueTold && !ForgetRescue(DataFolderText()))
        ClsLog::Printf("Warning: the note of the database's rescue could not be removed\n");
    return ClsApplication::OnStop();
}

void ClsCoreControl::MarkDatabaseCleanEnd()
{
    ClsDatabase& database = ClsDatabase::Instance();
    // Only a file that this run found sound, met no damage in since (a file
    // mended in place is checked once more), and closed with nothing left
    // unfinished is vouched for.
    if (!databaseSound || damageMet || !database.IsOpen() || database.MetDamage() || !database.Close())
        return;
    if (!MarkCleanEnd(DataFolderText()))
        ClsLog::Printf("Warning: the database's clean end could not be noted\n");
}

bool ClsCoreControl::CanClose()
{
    if (playerPlaying == nullptr || !playerPlaying()) return true;
    ClsMessageView::Show(ProductName, "Please stop playback before closing.");
    return false;
}
