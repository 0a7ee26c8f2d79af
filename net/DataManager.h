#pragma once
#include "foundation/DateTime.h"
#include "foundation/List.h"
#include "foundation/MessageLoop.h"
#include "foundation/String.h"
#include "foundation/Timer.h"
#include "library/ArrangementSimple.h"
#include "net/DownloadManager.h"
#include "net/SocketHttp.h"

#include <cstdint>
#include <functional>

// A listener of the data manager; both notifications do nothing unless
// overridden. Constructing one makes the manager; listeners are told in the
// order they registered.
class ClsDataManagerTarget
{
public:
    ClsDataManagerTarget();
    ClsDataManagerTarget(const ClsDataManagerTarget&) = delete;
    ClsDataManagerTarget& operator=(const ClsDataManagerTarget&) = delete;

    // A batch of account and library requests was just queued.
    virtual void OnSyncStarted() {}
    // Records, the signed-in state or the download state may have changed.
    virtual void OnDataChanged() {}

protected:
    ~ClsDataManagerTarget();
};

// One queued request. The queue owns the body: every send hands the
// connection a copy, so that sending the request again after a reconnect
// never touches a block the connection already freed.
class ClsDataManagerRequest
{
public:
    ClsString name; // as the error messages say it; empty for this installation's registration
    ClsHttpRequest request;
    ClsString body; // JSON text; empty without a body
    bool offerDownloads = false;
};

class ClsDataManagerRequestList : public ClsList<ClsDataManagerRequest>
{
};

// What the data manager needs of the layers above it, set by the
// application at start-up (and by tests). Unset, the manager is offline,
// never sees the player busy, only logs its messages and has no loop for
// its timers.
struct ClsDataManagerHost
{
    std::function<bool()> hasInternetConnection;
    // The arrangement player is playing or idle.
    std::function<bool()> playerBusy;
    std::function<void(const ClsString& title, const ClsString& text)> showMessage;
    ClsMessageLoop* coreLoop = nullptr;
};

// The process-wide synchronisation client of the REST server: one
// keep-alive HTTPS connection carrying a first-in-first-out queue of named
// requests, one at a time, and the delayed upload of local changes. Core
// thread only. A finished download is data changed for its listeners.
class ClsDataManager : public ClsSocketHttpTarget, public ClsMessageTarget, public ClsDownloadManagerTarget
{
public:
    static constexpr int32_t uploadDelayMs = 3000;
    // A server that closes on a request is asked again this many times.
    static constexpr int32_t maxResends = 2;
    static constexpr int32_t resendBackOffMs = 250;
    // The build number the server knows this program by.
    static constexpr int32_t buildVersion = 366;
    static constexpr const char* clientName = "Linux PC";

    // The process-wide instance, made on first use; nothing is sent.
    static ClsDataManager* Instance();
    // Deletes the instance; listeners destroyed later find none.
    static void DestroyInstance();

    static void SetHost(ClsDataManagerHost newHost);
    // Through the host, and into the log; an empty text shows nothing.
    static void ShowMessage(const ClsString& title, const ClsString& text);

    [[nodiscard]] static ClsString RestHost();

    // The start-up batch: this installation's registration, the session,
    // the reference tables, then the account and library batches when
    // online. Always true.
    bool StartSync();
    bool RequestUserData();
    bool RequestChanges(bool offerDownloads);
    bool QueueSessionCheck();

    bool RefreshUserData();
    bool NotifyDataChanged();
    // Uploads the local changes 3000 ms after the last call (neither flag),
    // or at once; nothing while the player plays or idles.
    bool ScheduleChangesSync(bool fullResync, bool now);
    void Disconnect();

    // The default arrangements, each with its song's summary, loaded from
    // the database when the cache is empty. A failed load caches nothing.
    ClsArrangementSimpleSet& DefaultArrangements();

    const ClsDataManagerRequestList& Queue() const { return queue; }

    void OnConnected(int64_t tag, int32_t result) override;
    void OnResponseReceived(int64_t tag, bool ok, const ClsHttpResponse* response, uint8_t* body,
                            uint64_t bodyLength, bool* keep) override;
    void OnClosed(int64_t tag, int32_t reason) override;
    // Id 0 the upload timer, 1 the resend after a close.
    bool OnMessage(int32_t message, uint64_t param) override;
    // The song summaries of the cached default arrangements have changed.
    void OnDownloadFinished(ClsArrangement& arrangement) override;

private:
    friend class ClsDataManagerTarget;
    ClsDataManager();
    ~ClsDataManager() override;

    enum class Cookie
    {
        None,
        Token,
        TokenWhenSignedIn,
    };
    void Enqueue(const char* name, const char* method, const ClsString& path, Cookie cookie,
                 ClsString body = ClsString(), bool offerDownloads = false);
    void QueueClientRegistration();
    void QueueChangesUpload(const ClsDateTime& mark, bool offerDownloads);
    void OpenConnection();
    void Fail();
    // Reopens the connection after a back-off to send the head of the queue
    // again, or fails the batch once it was sent again maxResends times.
    void SendAgainLater();
    void TellListeners(void (ClsDataManagerTarget::*notification)());
    void TellDataChanged();
    bool Online() const;
    bool PlayerBusy() const;

    ClsSocketHttp connection;
    ClsArrangementSimpleSet defaultArrangements;
    ClsDataManagerRequestList queue;
    ClsList<ClsDataManagerTarget*> listeners;
    ClsTimer uploadTimer;
    ClsTimer resendTimer;
    uint64_t uploadDueMs = 0;
    int32_t resends = 0;
    int32_t sessionCheckDay = -1;
};
