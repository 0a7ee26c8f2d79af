#pragma once
#include "foundation/DateTime.h"
#include "foundation/List.h"
#include "foundation/MessageLoop.h"
#include "foundation/String.h"
#include "foundation/Timer.h"
#include "library/ArrangementSimple.h"
#include "library/SongSimple.h"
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
    // As the error messages say it; empty for this installation's
    // registration, whose failure is told as such.
    ClsString name;
    ClsHttpRequest request;
    ClsString body; // JSON text; empty without a body
    bool offerDownloads = false;
    // The longest answer taken: longer ones are refused from their head.
    uint64_t answerLimit = 0;
    // Its bytes may have reached the server over the current connection.
    bool sent = false;
};

class ClsDataManagerRequestList : public ClsList<ClsDataManagerRequest>
{
};

// The questions the data manager puts to the operator; their buttons and
// what they do belong to the host.
enum class ClsSyncQuestion
{
    // One button, "Quit", that ends the program.
    Quit,
    // "Yes" downloads the songs of the user's playlists, "No" does nothing.
    DownloadPlaylistSongs,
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
    // Texts are shown literally, never used as a format.
    std::function<void(const ClsString& title, const ClsString& text)> showMessage;
    // The address that a click on the messages shown from now on opens.
    std::function<void(const ClsString& address)> setMessageLink;
    std::function<void(ClsSyncQuestion question, const ClsString& title, const ClsString& message)> askQuestion;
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
    // The connections opened for one request after the server ended the
    // one before (between two answers, or on a request that only reads,
    // before its answer). A request that changes data is never sent again.
    static constexpr int32_t maxResends = 2;
    static constexpr int32_t resendBackOffMs = 250;
    // The build number the server knows this program by.
    static constexpr int32_t buildVersion = 366;
    static constexpr const char* clientName = "Linux PC";
    static constexpr const char* versionText = "3.5.6 (366)";
    // At most this many bytes of a failed answer's body are shown.
    static constexpr uint64_t shownErrorBytes = 100;
    // The longest answer taken for each kind of request, sized on what a
    // 10,000-song library sends with room to spare; anything longer is
    // refused, with a message, before it is held. The account and reference
    // tables are a few kilobytes; the catalogue holds a summary or a default
    // arrangement per song (about 2 MB for 10,000 songs); the library's
    // full songs, arrangements, playlists and changes carry lyrics and
    // pages, the largest answers.
    static constexpr uint64_t tableAnswerLimit = uint64_t{4} << 20;
    static constexpr uint64_t catalogueAnswerLimit = uint64_t{16} << 20;
    static constexpr uint64_t libraryAnswerLimit = uint64_t{64} << 20;
    // The limit of the request for path.
    static uint64_t AnswerLimit(const ClsString& path);

    // The process-wide instance, made on first use; nothing is sent.
    static ClsDataManager* Instance();
    // Deletes the instance; listeners destroyed later find none.
    static void DestroyInstance();

    static void SetHost(ClsDataManagerHost newHost);
    // Shown through the host; the message view logs what it shows.
    static void ShowMessage(const char* title, const ClsString& text);

    [[nodiscard]] static ClsString RestHost();

    // The start-up batch: this installation's registration, the session,
    // the reference tables, then the account and library batches when
    // online.
    void StartSync();
    // An installation without a client id (its registration refused, or
    // its answer lost) is registered again, unless a registration is on its
    // way already. False when offline: nothing could be sent. Otherwise
    // settled, when given, is called once that registration has its outcome
    // (registered, or not and the operator told why), perhaps before the
    // return.
    bool RegisterAgain(std::function<void()> settled = nullptr);
    void RequestUserData();
    void RequestChanges(bool offerDownloads);
    void QueueSessionCheck();

    void RefreshUserData();
    void NotifyDataChanged();
    // What the host says: a request may go out; the player plays or idles
    // (nothing is synchronised then).
    bool Online() const;
    bool PlayerBusy() const;
    // Uploads the local changes 3000 ms after the last call (neither flag),
    // or at once; nothing while the player plays or idles, but a full resync
    // asked then goes out at the first tick after. False when nothing was
    // scheduled or asked (busy, offline), so no answer will follow.
    bool ScheduleChangesSync(bool fullResync, bool now);
    void Disconnect();

    // The default arrangements, each with its song's summary, loaded from
    // the database when the cache is empty. A failed load caches nothing.
    ClsArrangementSimpleSet& DefaultArrangements();

    const ClsDataManagerRequestList& Queue() const { return queue; }
    // The song summaries of the last catalogue answer, which the default
    // arrangements share.
    const ClsSongSimpleSet& SongSummaries() const { return songSummaries; }

    // Shows the failure of request with the start of the server's answer.
    void ReportRequestError(const ClsDataManagerRequest& request, const ClsString& body);
    // Ends the current session on this computer: its row, the current
    // session and the setting that names it go.
    void SignOutLocally();
    // Tells the operator that a sign-in elsewhere ended the session, then
    // signs out locally.
    void SignOutEndedSession();

    void OnConnected(int64_t tag, int32_t result) override;
    void OnRequestSent(int64_t tag, bool ok, const ClsHttpRequest* request, uint8_t* body, uint64_t bodyLength,
                       bool* keep) override;
    void OnResponseReceived(int64_t tag, bool ok, const ClsHttpResponse* response, uint8_t* body,
                            uint64_t bodyLength, bool* keep) override;
    void OnClosed(int64_t tag, int32_t reason) override;
    // Id 0 the upload timer, 1 the resend after a close.
    bool OnMessage(int32_t message, uint64_t param) override;
    // The arrangement's song is marked downloaded in the kept summaries.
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
    ClsDataManagerRequest MakeRequest(const char* name, const char* method, const ClsString& path,
                                      Cookie cookie, ClsString body, bool offerDownloads);
    void Enqueue(const char* name, const char* method, const ClsString& path, Cookie cookie,
                 ClsString body = ClsString(), bool offerDownloads = false);
    // again: a retry, which does not tell of a stored client id that is
    // refused once more.
    void QueueClientRegistration(bool again = false);
    // A registration of this installation waits in the queue or is on the wire.
    bool RegistrationQueued() const;
    // A POST or PUT of this installation's client.
    static bool IsRegistration(const ClsDataManagerRequest& request);
    // Empties the queue; a registration in it that was never sent is owed
    // (registrationOwed), as the server cannot have seen it.
    void DropQueue();
    // The registration asked by RegisterAgain has its outcome.
    void SettleRegistration();
    // The upload of the changes not sent since mark; false (logged) when
    // they cannot be read.
    [[nodiscard]] bool MakeChangesUpload(const ClsDateTime& mark, bool offerDownloads,
                                         ClsDataManagerRequest& upload);
    void QueueChangesUpload(const ClsDateTime& mark, bool offerDownloads);
    // Once registered, the changes kept meanwhile go up: with the upload
    // that waits unsent in the queue, read again, or else one of their own.
    void UploadKeptChanges();
    void OpenConnection();
    void Fail();
    // Sends the head of the queue over the connection, which can take it.
    void SendHead();
    // After an answer: the next request goes over the same connection, or
    // over a new one once the server's close of this one is in.
    void SendNext();
    // The connection ended without the head's answer: a request that was
    // never sent goes over a new connection at once; one that only reads is
    // sent again after a back-off; one that changes data fails the batch,
    // its changes left for the next sync. Every new connection counts
    // towards maxResends.
    void AnswerLost();
    void Reconnect(bool backOff);
    void TellListeners(void (ClsDataManagerTarget::*notification)());
    void TellDataChanged();
    static const ClsDataManagerHost& Host();
    void ShowError(const char* text) const;

    // The answers, by the request's path (SyncAnswers.cpp).
    void Dispatch(const ClsDataManagerRequest& answered, const ClsString& body);
    // False when processing must stop at once: the database is gone.
    [[nodiscard]] bool OnUnsuccessfulAnswer(const ClsDataManagerRequest& answered, const ClsHttpResponse* response,
                                            const ClsString& body);
    void SetClientMissing();
    // Makes id this installation's client id, the high half of the ids it
    // gives out, and gives the changes kept under provisional ids ids of its
    // range (given, when asked, tells how many); an id that is no 32-bit
    // client id is refused and told.
    static bool AdoptClientId(int64_t id, int64_t* given = nullptr);
    // Whether id can be a client id: the high half of positive 64-bit ids.
    static bool IsClientId(int64_t id);
    // Tells the operator that this computer's registration failed, for
    // reason, and what that means while it has no client id.
    static void TellRegistrationFailed(const char* reason);
    // Adds to text what it means that this computer is not registered, and
    // that it is registered again (when).
    static void AppendUnregistered(ClsString& text, const char* again);
    void OnClients(const ClsDataManagerRequest& answered, const ClsString& body);
    void OnSessions(const ClsString& body);
    void OnSettings(const ClsString& body);
    void OnSubscribables(const ClsDataManagerRequest& answered, const ClsString& body);
    void OnUsers(const ClsString& body);
    // The library and its changes (LibraryAnswers.cpp).
    [[nodiscard]] bool DispatchLibrary(const ClsDataManagerRequest& answered, const ClsString& body);
    void OnSongSummaries(const ClsString& body);
    void OnDefaultArrangements(const ClsString& body);
    void OnChanges(const ClsDataManagerRequest& answered, const ClsString& body);
    void OfferPlaylistDownloads();

    ClsSocketHttp connection;
    ClsArrangementSimpleSet defaultArrangements;
    ClsSongSimpleSet songSummaries;
    ClsDataManagerRequestList queue;
    ClsList<ClsDataManagerTarget*> listeners;
    ClsTimer uploadTimer;
    ClsTimer resendTimer;
    uint64_t uploadDueMs = 0;
    int32_t resends = 0;
    // Inside SendRequest: a send that fails there is handled when it returns.
    bool sending = false;
    bool sendFailed = false;
    int32_t sessionCheckDay = -1;
    // The tiers are asked again once per run when their deletions fail.
    bool tiersRetried = false;
    // The playlists' songs are offered for download at most once per run.
    bool downloadOffered = false;
    // A registration left the queue unsent (the server out of reach): the
    // next batch sends it. One that may have reached the server is never
    // sent again by itself, as the server may have made a client of it.
    bool registrationOwed = false;
    std::function<void()> registrationSettled;
};
