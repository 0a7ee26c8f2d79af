#pragma once

#include "foundation/MessageLoop.h"
#include "foundation/String.h"
#include "foundation/Thread.h"
#include "foundation/Timer.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

// The files of a diagnostics upload, made ready on a worker thread: the log
// copied as it stands (it stays open and keeps writing), the database copied
// with its own online backup on connections of the worker's own, and each
// copy packed into its upload archive beside it. The core thread only starts
// the work and hears of its end through its loop; it never waits on the
// disk. Every step has a deadline: the copy gives up at copyDeadlineMs, and
// the core thread stops listening at resultDeadlineMs.
//
// Threads: everything but Step on the core thread. The core thread writes
// the paths only while working is false, then wakes the worker; the worker
// writes copied and error, clears working and posts its end, after which
// the core thread reads them. A copy given up at the deadline keeps working
// set until the worker ends, and no new copy starts before.
class ClsDiagnosticsCopy final : private ClsThread, public ClsMessageTarget
{
public:
    static constexpr int64_t copyDeadlineMs = 60000;
    static constexpr int32_t resultDeadlineMs = 90000;

    // ok; the error text when not ok, never empty.
    using Done = std::function<void(bool ok, const ClsString& error)>;

    ClsDiagnosticsCopy() = default;
    ~ClsDiagnosticsCopy() override;

    // Into folder (made if missing, ending in "/"), under logName and
    // databaseName, from the files at logPath and databasePath. done comes
    // once, on the core thread, never inside this call. False while a copy
    // runs.
    bool Start(const std::string& folder, const std::string& logName, const std::string& logPath,
               const std::string& databaseName, const std::string& databasePath, Done done);
    bool IsBusy() const { return busy || working.load(); }

    bool OnMessage(int32_t message, uint64_t param) override;

private:
    static constexpr int32_t finishedMessage = 0;
    static constexpr int32_t lateMessage = 1;

    void Step() override;
    // The worker's part; false with error set.
    bool MakeCopies();
    void Finish(bool ok, const ClsString& text);

    ClsMessageLoop* loop = nullptr;
    ClsTimer deadline;
    std::string folder;
    std::string logName;
    std::string logPath;
    std::string databaseName;
    std::string databasePath;
    std::string error;
    bool copied = false;
    // Waiting for the worker's end, on the core thread.
    bool busy = false;
    std::atomic<bool> working{false};
    Done done;
};
