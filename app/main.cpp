// The program entry: takes the single-instance lock, finds the folders,
// opens the log, runs the application object's core thread beside the event
// loop of this (the GUI) thread, and shuts everything down in order when the
// loop ends: a window closed, the operator chose Quit, or SIGTERM or SIGINT
// arrived.

#include "data/Database.h"
#include "foundation/Log.h"
#include "platform/ContentFolder.h"
#include "platform/CrashReport.h"
#include "platform/EventLoop.h"
#include "platform/Folders.h"
#include "platform/InstanceLock.h"
#include "platform/MessageBox.h"
#include "platform/Proxy.h"
#include "platform/SdlWindow.h"
#include "platform/Signals.h"
#include "platform/UiFolder.h"
#include "playback/ArrangementPlayer.h"
#include "playback/ExternalView.h"
#include "screens/library/PlayingSettingsPages.h"
#include "screens/library/SettingsView.h"
#include "screens/library/SongTabPages.h"
#include "screens/operator/InternalView.h"
#include "screens/operator/UserLoginView.h"
#include "app/CoreControl.h"
#include "app/PlayerHooks.h"
#include "foundation/Product.h"
#include "toolkit/DisplayView.h"
#include "toolkit/DisplayWindows.h"
#include "toolkit/Theme.h"
#include "toolkit/WordMarkIcon.h"

#include <atomic>
#include <clocale>
#include <string>

namespace
{
// A second copy ends at once with this code (255 to the shell), silently.
constexpr int secondInstanceExitCode = -1;
// The program could not start; the operator was told why.
constexpr int startFailedExitCode = 1;

// Set once the event loop can take a quit and no box may hold the main
// thread any more.
std::atomic<bool> quitThroughLoop{false};

// SIGTERM or SIGINT. Until the application runs, a start-up box may hold the
// main thread, and there is nothing to shut down in order yet: the program
// ends at once, as a start that failed.
void QuitOnSignal()
{
    if (quitThroughLoop)
        PostQuit(0);
    else
        EndProcessAtOnce(startFailedExitCode);
}

void ShowStartError(const std::string& text)
{
    ShowErrorBox("Error", text.c_str());
}

// Why the lock could not be taken, as the user can act on it: its file is
// the first that the program writes to its folder.
std::string LockFailureText(const ClsInstanceLock& lock)
{
    const std::string again = std::string("then start ") + ProductName + " again.";
    if (lock.FolderUnwritable())
        return std::string(ProductName) + " cannot write to its folder " + DataFolder() + " (" +
               lock.Error() + ").\n\nMake the folder writable, " + again;
    if (lock.DiskFull())
        return std::string("The disk is full: ") + ProductName + " cannot write to its folder " +
               DataFolder() + ".\n\nMake room on the disk, " + again;
    return std::string("Cannot make sure that only one copy of ") + ProductName + " runs.\n\n" + lock.Error();
}

// The data folder and the content folder: one folder here, as both come
// from the same XDG base folders.
[[nodiscard]] bool FindFolders()
{
    std::string folder;
    std::string error;
    if (!FindAppFolder(AppFolderBasesFromEnvironment(), ProductName, folder, error))
    {
        ShowStartError(std::string(ProductName) + " cannot make a folder for its data:\n\n" + error +
                       "\n\nMake the folder's parent writable, or set XDG_DATA_HOME to a folder that you can "
                       "write to, then start " +
                       ProductName + " again.");
        return false;
    }
    SetDataFolder(folder);
    SetContentFolder(folder);
    return true;
}

// Lines for the log, which opens only once the folders are known.
struct StartNotes
{
    bool utf8 = true;
    std::string videoWarning;
    std::string proxyWarning;
    std::string executable;
};

void OpenLog(const StartNotes& notes)
{
    // Appended to: an earlier run's lines stay for whoever looks into a fault.
    ClsLog::Open((GetContentFolder() + ProductName + ".log").c_str(), true);
    if (!notes.utf8) ClsLog::Printf("Warning: setlocale(LC_CTYPE, \"C.UTF-8\") failed\n");
    if (!notes.videoWarning.empty()) ClsLog::Printf("Warning: no display: %s\n", notes.videoWarning.c_str());
    if (!notes.proxyWarning.empty()) ClsLog::Printf("Warning: %s\n", notes.proxyWarning.c_str());
    ClsLog::Printf("UI resource folder: %s\n", UiFontFolder().c_str());
}

// The library tabs' song screens of the running application, for its
// operator view's set-up, which the application calls without arguments.
ClsSongTabPages* installedSongPages = nullptr;

// Runs the application object from its start message to its stop message,
// with the operator's window and the external one open in between, and
// closes the log; returns the exit code.
int RunApplication()
{
    ClsCoreControl application;
    // The root views outlive their displays, which unbind them as they close.
    // The operator's one is the dialog host from here on, so the start
    // message's questions present themselves on it.
    ClsInternalView operatorView;
    ClsExternalView externalView;
    ClsDisplayWindows internalDisplay;
    ClsDisplayWindows externalDisplay;
    // Sampled here, on the thread that owns the window system's input.
    if (ShiftAndCtrlHeld()) application.RequestDatabaseSetAside();
    ConnectPlayers(application);
    application.deleteScreens = []
    {
        installedSongPages->StoreEdits();
        ClsUserLoginView::ReleaseInstance();
    };
    application.setUpExternalView = [&externalView]
    {
        externalView.SetUp(*ClsArrangementPlayer::Instance());
        // Before the external window opens, which places itself by them.
        externalView.ReadExternalSettings();
    };
    ClsSongTabPages songPages;
    installedSongPages = &songPages;
    application.setUpOperatorView = []
    {
        ClsInternalView* main = ClsInternalView::Instance();
        auto settings = ClsPointer<ClsSettingsView>::FromObject(new ClsSettingsView());
        settings->SetUp();
        InstallPlayingSettingsPages(main->playingView);
        // Without a database the start-up error's only answer is Quit: the
        // library's screens, which read it as they set up, would only stack
        // messages of their own above that question.
        const bool library = ClsDatabase::Instance().IsOpen();
        if ((library && !installedSongPages->Install(main->dataView)) ||
            !main->dataView.SetFirstPage(ClsDataView::settingsTab, ClsPointer<ClsStackableView>(settings)))
            return false;
        main->SetUp();
        main->AttachToPlayer(*ClsArrangementPlayer::Instance());
        return true;
    };
    application.quitAnswer = ClsInternalView::Quit;
    application.StartCore();
    int exitCode = startFailedExitCode;
    if (application.SendToCore(ClsApplication::startMessage))
    {
        // Only now: the start handler may not meet a window.
        internalDisplay.Open(&operatorView, false, ProductName);
        externalDisplay.Open(&externalView, true, ProductName);
        exitCode = RunEventLoop();
        // A quit signal or a closed window at a start-up error ends the
        // loop with 0: a launcher must still learn that the start failed.
        if (application.StartFailed()) exitCode = startFailedExitCode;
    }
    if (application.SendToCore(ClsApplication::stopMessage)) application.StopCore();
    // From this thread, render threads joined before their windows go.
    internalDisplay.Close();
    externalDisplay.Close();
    ClsLog::Close();
    return exitCode;
}
} // namespace

int main()
{
    // Before any other thread exists, so that every thread inherits the mask.
    BlockQuitSignals();
    WatchQuitSignals(QuitOnSignal);
    // Text is UTF-8; numbers keep the "C" format everywhere (SQL, JSON, settings).
    StartNotes notes;
    notes.utf8 = std::setlocale(LC_CTYPE, "C.UTF-8") != nullptr;

    if (!FindFolders()) return startFailedExitCode;
    // The lock file lies beside client.db, so that two copies never share a
    // database and a log, whatever runtime folder each was given.
    ClsInstanceLock lock;
    switch (lock.Take(DataFolder(), ProductName))
    {
    case ClsInstanceLock::Outcome::Taken:
        break;
    case ClsInstanceLock::Outcome::HeldElsewhere:
        return secondInstanceExitCode;
    case ClsInstanceLock::Outcome::Failed:
        ShowStartError(LockFailureText(lock));
        return startFailedExitCode;
    }
    std::string error;
    if (!StartEventLoop(notes.videoWarning, error))
    {
        ShowStartError("Cannot start the window system.\n\n" + error);
        return startFailedExitCode;
    }
    // From the program's own file, so that a launcher's working folder does not matter.
    notes.executable = ExecutablePath();
    SetUiFontFolder(FindUiFolder(notes.executable));
    if (UiFontFolder().empty())
    {
        // Without its fonts every button and line of text would be blank.
        std::string searched;
        for (const std::string& folder : UiFolderCandidates(notes.executable))
            searched += "\n" + folder;
        ShowStartError(std::string("Cannot find the folder of Lumivox's fonts. Looked in:") + searched +
                       "\n\nPlease install Lumivox again.");
        StopEventLoop();
        return startFailedExitCode;
    }
    // No box from here on: a quit waits in the event loop's queue and ends
    // the run in order as soon as the loop runs.
    quitThroughLoop = true;
    // Only now does a crash report have a folder to go to.
    InstallFatalSignalHandlers(WriteCrashDump);
    SetSystemProxy(ProxyFromEnvironment(notes.proxyWarning));
    OpenLog(notes);
    SetUpTheme();
    // Drawn before the core thread starts, which owns the fonts from then on.
    SetWindowIcon(DrawWordMarkIcon(windowIconSize), windowIconSize);
    const int exitCode = RunApplication();
    StopEventLoop();
    return exitCode;
}
