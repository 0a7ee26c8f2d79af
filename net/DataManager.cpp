#include "net/DataManager.h"

#include "data/Change.h"
#include "data/Database.h"
#include "foundation/Log.h"
#include "net/NetHooks.h"
#include "platform/Proxy.h"
#include "platform/TickClock.h"

#include <cstdlib>
#include <cstring>
#include <utility>

// ClsDataManager invariants:
// - The head of the queue is the request on the wire (or the next to go);
//   it leaves the queue only when its answer has arrived or the batch fails.
// - resends counts the connections opened for the head after the server
//   ended the one before; an answer sets it back to 0.
// - The head's sent flag tells whether its bytes may have reached the
//   server over the current connection: a request that changes data and
//   was sent is never sent again.
// - uploadDueMs is the tick-clock time the delayed upload falls due, 0 when
//   none is scheduled; a timer tick before it (the timer thread and the tick
//   clock are separate clocks) waits for the next tick.

namespace
{

ClsDataManager* instance = nullptr;
ClsDataManagerHost host;

constexpr int32_t uploadTimerId = 0;
constexpr int32_t resendTimerId = 1;

} // namespace

ClsDataManagerTarget::ClsDataManagerTarget()
{
    ClsDataManager::Instance()->listeners.Append(this);
}

ClsDataManagerTarget::~ClsDataManagerTarget()
{
    if (instance != nullptr) instance->listeners.Remove(this);
}

ClsDataManager* ClsDataManager::Instance()
{
    if (instance == nullptr) instance = new ClsDataManager();
    return instance;
}

void ClsDataManager::DestroyInstance()
{
    delete instance;
    instance = nullptr;
}

const ClsDataManagerHost& ClsDataManager::Host()
{
    return host;
}

void ClsDataManager::SetHost(ClsDataManagerHost newHost)
{
    host = std::move(newHost);
}

ClsString ClsDataManager::RestHost()
{
    return ClsString::FromText(RestServerHost());
}

ClsDataManager::ClsDataManager()
{
    connection.SetTarget(this, 0);
}

ClsDataManager::~ClsDataManager()
{
    uploadTimer.Stop();
    resendTimer.Stop();
    listeners.Clear();
    queue.Clear();
    Detach();
}

bool ClsDataManager::Online() const
{
    return host.hasInternetConnection && host.hasInternetConnection();
}

bool ClsDataManager::PlayerBusy() const
{
    return host.playerBusy && host.playerBusy();
}

void ClsDataManager::TellListeners(void (ClsDataManagerTarget::*notification)())
{
    // A listener may unregister itself while it is told.
    const ClsList<ClsDataManagerTarget*> told = listeners;
    for (auto* node = told.head; node != nullptr; node = node->next)
        (node->value->*notification)();
}

void ClsDataManager::TellDataChanged()
{
    TellListeners(&ClsDataManagerTarget::OnDataChanged);
}

ClsArrangementSimpleSet& ClsDataManager::DefaultArrangements()
{
    if (defaultArrangements.Count() != 0) return defaultArrangements;
    defaultArrangements.defaults = true;
    defaultArrangements.user = false;
    if (!defaultArrangements.LoadWhere(ClsString()))
    {
        ClsLog::Write("Data manager: the default arrangements could not be read\n");
        defaultArrangements.Clear();
    }
    return defaultArrangements;
}

void ClsDataManager::OnDownloadFinished(ClsArrangement& arrangement)
{
    // The song is on this computer now: the summaries kept from the
    // catalogue say so too, and the default arrangements load afresh.
    const ClsSongSimpleSet::Node* song = nullptr;
    if (std::as_const(songSummaries).Find(arrangement.idSong, song)) song->value->downloaded = true;
    defaultArrangements.Clear();
    TellDataChanged();
}

void ClsDataManager::RefreshUserData()
{
    TellDataChanged();
    if (Online()) RequestUserData();
}

void ClsDataManager::NotifyDataChanged()
{
    TellDataChanged();
}

void ClsDataManager::OpenConnection()
{
    if (connection.IsOpen() || queue.count == 0) return;
    if (!connection.Open(true, true) || !connection.Connect(RestHost(), true))
    {
        // A connection that fails inside Connect has reported it already.
        if (queue.count != 0) Fail();
    }
}

void ClsDataManager::Fail()
{
    ClsString text = ClsString::FromText("Connection to Lumivox server failed");
    const ProxyAddress& proxy = SystemProxy();
    if (ProxyRefuses(proxy, RestHost().CStr()))
        text.Format("Connection to Lumivox server failed\n\nThe proxy set in %s cannot be used.",
                    proxy.unusable.c_str());
    // The registration never got out: it goes with the next batch.
    bool unsent = false;
    for (const auto* node = queue.head; node != nullptr; node = node->next)
        unsent = unsent || (IsRegistration(node->value) && !node->value.sent);
    if (unsent && !ClsDatabase::Instance().HasClientId())
        AppendUnregistered(text, "the next time the Lumivox server is reached, or when you log in");
    ShowMessage("Error", text);
    DropQueue();
    resends = 0;
    connection.Disconnect(0);
    TellDataChanged();
}

void ClsDataManager::DropQueue()
{
    bool registration = false;
    for (const auto* node = queue.head; node != nullptr; node = node->next)
        if (IsRegistration(node->value))
        {
            registration = true;
            registrationOwed = registrationOwed || !node->value.sent;
        }
    queue.Clear();
    if (registration) SettleRegistration();
}

void ClsDataManager::AppendUnregistered(ClsString& text, const char* again)
{
    ClsString note;
    note.Format(
        "\n\nUntil it is registered, this computer can neither log in nor make playlists or arrangements; "
        "edits of those here are kept, and sent once it is registered. It is registered %s.",
        again);
    text = ClsString::Concat(text, note);
}

void ClsDataManager::ShowMessage(const char* title, const ClsString& text)
{
    if (host.showMessage) host.showMessage(ClsString::FromText(title), text);
}

void ClsDataManager::ShowError(const char* text) const
{
    ShowMessage("Error", ClsString::FromText(text));
}

void ClsDataManager::Disconnect()
{
    DropQueue();
    resends = 0;
    resendTimer.Stop();
    connection.Disconnect(kNetStepTimeoutMs);
    TellDataChanged();
}

void ClsDataManager::OnConnected(int64_t, int32_t result)
{
    if (queue.count == 0) return;
    if (result != 0)
    {
        Fail();
        return;
    }
    SendHead();
}

void ClsDataManager::SendHead()
{
    ClsDataManagerRequest& next = queue.head->value;
    uint8_t* body = nullptr;
    const uint64_t length = next.body.Length();
    if (length != 0)
    {
        body = static_cast<uint8_t*>(std::malloc(length));
        if (body == nullptr)
        {
            Fail();
            return;
        }
        std::memcpy(body, next.body.CStr(), length);
    }
    ClsHttpRequest request = next.request;
    connection.SetBodyLimit(next.answerLimit);
    next.sent = true;
    sending = true;
    sendFailed = false;
    // The connection reads the answer by itself once the request is out.
    const bool started = connection.SendRequest(request, body, length);
    sending = false;
    if (started) return;
    // A send that failed inside the call took the body and freed it; a
    // refusal (a field that would break the head) left it here.
    if (sendFailed)
    {
        AnswerLost();
        return;
    }
    std::free(body);
    Fail();
}

void ClsDataManager::SendNext()
{
    if (connection.CanTakeRequest())
    {
        SendHead();
        return;
    }
    // The server asked for the close, or said more than its answer; its
    // close notification opens the next connection.
    if (connection.IsConnected() && !connection.ClosesAfterResponse()) connection.Disconnect(kNetStepTimeoutMs);
}

void ClsDataManager::OnRequestSent(int64_t, bool ok, const ClsHttpRequest*, uint8_t*, uint64_t, bool*)
{
    if (ok || queue.count == 0) return;
    if (sending)
        sendFailed = true;
    else
        AnswerLost();
}

void ClsDataManager::OnClosed(int64_t, int32_t)
{
    // One lost request is counted once, however many of the connection's
    // reports tell of it.
    if (queue.count == 0 || resendTimer.IsRunning()) return;
    if (queue.head->value.sent)
        AnswerLost();
    else
        Reconnect(false);
}

void ClsDataManager::AnswerLost()
{
    // What the connection still holds of the exchange is in doubt.
    connection.Close();
    const ClsDataManagerRequest& lost = queue.head->value;
    // The server may have applied it: sent again, a change batch would be
    // applied twice and a registration made twice. Its changes stay pending
    // for the next sync.
    if (lost.sent && lost.request.ChangesServerData())
    {
        ClsLog::Printf("No answer to %s %s; it is not sent again\n", lost.request.method.CStr(),
                       lost.request.url.path.CStr());
        Fail();
        return;
    }
    Reconnect(lost.sent);
}

void ClsDataManager::Reconnect(bool backOff)
{
    // A server that keeps closing on the same request would otherwise be
    // asked again without end.
    if (resends >= maxResends)
    {
        Fail();
        return;
    }
    ++resends;
    queue.head->value.sent = false;
    if (backOff)
        resendTimer.Start(host.coreLoop, this, resendTimerId, resendBackOffMs * resends);
    else
        OpenConnection();
}

bool ClsDataManager::ScheduleChangesSync(bool fullResync, bool now)
{
    // The cleared mark is the request itself: whichever batch goes next,
    // after the song, once online or after a restart, brings everything.
    if (fullResync && !ClsChange::SetLastSynchronization(ClsDateTime()))
        ClsLog::Write("Data manager: the last synchronisation could not be reset\n");
    const bool busy = PlayerBusy();
    if (busy && !fullResync) return false;
    uploadTimer.Stop();
    uploadDueMs = 0;
    // A full resync asked while the player is busy goes with the first tick
    // after the song.
    if (busy || (!fullResync && !now))
    {
        uploadDueMs = TickCountMs() + uploadDelayMs;
        uploadTimer.Start(host.coreLoop, this, uploadTimerId, uploadDelayMs);
        return true;
    }
    if (!Online()) return false;
    RequestChanges(now);
    return true;
}

bool ClsDataManager::OnMessage(int32_t message, uint64_t)
{
    if (message == resendTimerId)
    {
        resendTimer.Stop();
        OpenConnection();
        return true;
    }
    if (uploadDueMs == 0 || PlayerBusy() || TickCountMs() < uploadDueMs) return true;
    uploadTimer.Stop();
    uploadDueMs = 0;
    if (Online()) RequestChanges(false);
    return true;
}
