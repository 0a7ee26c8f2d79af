/*
 * Prepares the files of a diagnostics upload on a worker thread and reports the outcome on the
 * core loop. Start records the paths, arms the deadline timer, starts the thread the first time
 * and wakes it. Step runs MakeCopies on the worker, removes partial copies on failure, clears
 * working and posts finishedMessage. OnMessage turns either that message or the timer's
 * lateMessage into a single Finish call, which hands the outcome to done. busy guards the core
 * side and working the worker side.
 */
#include "screens/library/DiagnosticsCopy.h"

#include "data/Database.h"
#include "foundation/Log.h"
#include "net/FileUpload.h"
#include "platform/FileSystem.h"
#include "toolkit/Application.h"

#include <utility>

ClsDiagnosticsCopy::~ClsDiagnosticsCopy()
{
    // The timer targets this object with lateMessage, so it is stopped first.
    deadline.Stop();
    Stop();
    Detach();
}

bool ClsDiagnosticsCopy::Start(const std::string& newFolder, const std::string& newLogName,
                               const std::string& newLogPath, const std::string& newDatabaseName,
                               const std::string& newDatabasePath, Done newDone)
{
    // A copy abandoned at the deadline keeps working set, so a new Start is refused until that
    // worker has ended.
    if (IsBusy()) return false;
    folder = newFolder;
    logName = newLogName;
    logPath = newLogPath;
    databaseName = newDatabaseName;
    databasePath = newDatabasePath;
    error.clear();
    copied = false;
    done = std::move(newDone);
    busy = true;
    // Set before the worker is woken, because Step returns at once while working is false.
    working = true;
    loop = &ClsApplication::Current()->CoreLoop();
    deadline.Start(loop, this, lateMessage, resultDeadlineMs);
    // The thread is started only once; later copies only wake it.
    if (!IsRunning()) ClsThread::Start(0);
    Wake();
    return true;
}

void ClsDiagnosticsCopy::Step()
{
    if (!working.load()) return;
    copied = MakeCopies();
    // A failure leaves no part of a copy behind.
    if (!copied)
        for (const std::string& name : {logName, databaseName})
        {
            PathRemoveFile((folder + name).c_str());
            PathRemoveFile((folder + name + ".zip").c_str());
        }
    working = false;
    // If the post fails, busy stays set until the deadline timer's lateMessage finishes the copy
    // as late.
    if (!loop->Post(this, finishedMessage, 0))
        ClsLog::Printf("Diagnostics: the end of the copy could not be reported\n");
}

bool ClsDiagnosticsCopy::MakeCopies()
{
    const std::string logCopy = folder + logName;
    const std::string databaseCopy = folder + databaseName;
    // Left behind by an upload the program did not live to finish.
    for (const std::string& name : {logName, databaseName})
    {
        PathRemoveFile((folder + name).c_str());
        PathRemoveFile((folder + name + ".zip").c_str());
    }
    if (!MakeFolders(folder, 0700, error) || !PathCopyNewFile(logPath.c_str(), logCopy.c_str(), error))
    {
        error = "Could not copy the application diagnostics: " + error;
        return false;
    }
    ClsString backupError;
    if (!ClsDatabase::BackupFile(ClsString::FromText(databasePath.c_str()),
                                 ClsString::FromText(databaseCopy.c_str()), copyDeadlineMs, backupError))
    {
        error = std::string("Could not copy the application database: ") + backupError.CStr();
        return false;
    }
    const ClsString where = ClsString::FromText(folder.c_str());
    // The database is not packed when packing the log fails.
    if (!PackForUpload(where, ClsString::FromText(logName.c_str())) ||
        !PackForUpload(where, ClsString::FromText(databaseName.c_str())))
    {
        error = "Could not compress application diagnostics file";
        return false;
    }
    return true;
}

bool ClsDiagnosticsCopy::OnMessage(int32_t message, uint64_t)
{
    // After Finish, any message is ignored, for example a finishedMessage that arrives after the
    // deadline already reported.
    if (!busy) return true;
    if (message == lateMessage)
    {
        Finish(false, ClsString::FromText("The application diagnostics could not be copied in time."));
        return true;
    }
    // A finishedMessage from an abandoned copy can still be queued when a new copy has set working
    // again; it is ignored so the new copy is not reported early.
    if (working.load()) return true;
    Finish(copied, ClsString::FromText(error.c_str()));
    return true;
}

void ClsDiagnosticsCopy::Finish(bool ok, const ClsString& text)
{
    deadline.Stop();
    busy = false;
    // done is moved out and cleared before the call, so it fires at most once and a callback may
    // call Start with a new done.
    Done finished = std::move(done);
    done = nullptr;
    if (finished) finished(ok, text);
}
