#pragma once
#include "foundation/String.h"
#include "toolkit/Application.h"
#include "toolkit/ViewCallback.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

struct ClsDatabaseRescue;

// The program's one application object. Its start-up opens the local
// database, brings its schema up to date and reads the settings, and tells
// the operator about a database that failed and about a crash report left by
// an earlier run; its stop handler frees the process-wide stores in a fixed
// order and closes the database. Both run on the core thread, sent by the
// program entry.
class ClsCoreControl : public ClsApplication
{
public:
    static constexpr int32_t busyTimeoutMs = 30000;
    // Below this much free room on its disk, SQLite cannot even journal a
    // small change, and every edit would fail to save.
    static constexpr int64_t fullDiskBytes = 1 << 20;

    ClsCoreControl();
    ~ClsCoreControl() override;

    // Has the next start-up set client.db aside before opening it (the
    // operator held Shift and Ctrl). Called by the program entry before the
    // start message.
    void RequestDatabaseSetAside() { setAsideRequested = true; }
    // Frees the players, which stand above this layer, first of all at stop
    // time, while the settings and the database they use are still there.
    // Set by the program entry before the start message.
    void (*deletePlayers)() = nullptr;
    // The screens' shared panels (the login panel) go next, before the
    // managers they use. Set by the program entry before the start message.
    void (*deleteScreens)() = nullptr;
    // The operator's main view also stands above this layer. Its set-up runs
    // once the settings are read and before any start-up question is put;
    // quitAnswer is what "Quit" on the database failure calls (without it
    // the button stays disabled). Both set by the program entry before the
    // start message.
    bool (*setUpOperatorView)() = nullptr;
    ClsViewCallbackFunction quitAnswer = nullptr;
    // The external window's view attaches to the players, above this layer
    // too, once the settings are read and before the operator's view is set
    // up. Set by the program entry before the start message.
    std::function<void()> setUpExternalView;
    // Whether the arrangement player plays or idles: the delayed upload of
    // local changes waits for it. Set by the program entry before the start
    // message.
    bool (*playerBusy)() = nullptr;
    // Whether a song is playing: the windows may not close then. Set by the
    // program entry before the start message.
    bool (*playerPlaying)() = nullptr;

    // Whether start-up met an error whose only answer is Quit: the program
    // did not start, however its run then ends (Quit, a closed window, a
    // quit signal). Read from any thread.
    bool StartFailed() const { return startFailed; }

    // Asked on the core thread when a window is asked to close.
    bool CanClose() override;
    bool OnMessage(int32_t message, uint64_t param) override;

protected:
    bool OnStart() override;
    bool OnStop() override;

private:
    // Opens and upgrades client.db and reads the settings; error says what
    // failed. A database that failed is set aside, unless the failure may
    // pass by itself.
    void OpenDatabase(ClsString& error);
    // Opens client.db and checks it, in full unless the file is as the last
    // clean end left it; a damaged file whose rows all read is mended, one
    // whose rows do not or no database is set aside and a new database
    // started in its place (databaseNotice then tells the operator). False,
    // with error, when no database is open: a read-only file, a full disk,
    // or a file that could not be moved.
    [[nodiscard]] bool OpenOrStartAfresh(const ClsString& folder, ClsString& error);
    // After a failed check of the open database: mends it when the check
    // found damage and every row still reads (its indexes rebuilt in place,
    // or its rows carried into a new file), and tells the operator
    // (databaseNotice). False when its rows cannot all be read.
    [[nodiscard]] bool Mend(const ClsString& folder);
    // The notice of a rescue that carried the rows into a new file, this
    // run or one that ended before telling it.
    void TellRescue(const ClsString& folder, const ClsDatabaseRescue& rescue);
    void TellFinishedRescue(const ClsString& folder);
    [[nodiscard]] bool SetDatabaseAsideNow(const ClsString& folder, ClsString& aside);
    // What the operator is told when the folder's disk is full.
    static ClsString DiskFullText(const ClsString& folder);
    // Whether the folder's disk has too little room left to save a change.
    static bool DiskIsFull(const ClsString& folder);
    void ReportDatabaseError(const ClsString& error);
    // At stop: closes the database and notes that it ended cleanly, so that
    // the next start may skip its full check.
    void MarkDatabaseCleanEnd();
    // Tells the operator, once, that the log cannot be written.
    void ReportLogFailure();
    void OfferCrashReport();
    // Registers this installation with the server and asks it for the
    // account, the catalogue and the library.
    void StartSynchronisation();

    bool setAsideRequested = false;
    // The database opened at start passed its check (or was mended) and
    // took its upgrade and settings.
    bool databaseSound = false;
    // The check at start found the file damaged: mended or not, it is not
    // vouched for at the end.
    bool damageMet = false;
    // A rescue was told: its note beside the file goes at the end.
    bool rescueTold = false;
    // Rows may have been lost: the whole library is asked of the server again.
    bool fullResyncNeeded = false;
    // The database's error names a cause the operator can mend (a full disk,
    // a read-only file) and what to do about it.
    bool errorHasRemedy = false;
    std::atomic<bool> startFailed{false};
    // What became of the database file (set aside, repaired), told once the
    // window is set up.
    ClsString databaseNotice;
};
