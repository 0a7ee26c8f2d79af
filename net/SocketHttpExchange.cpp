#include "net/SocketHttpExchange.h"

#include "net/NetHooks.h"

#include <utility>

// Every request is in exactly one place: the queue, or the slot carrying it
// (id not 0). Whatever empties a slot first takes its request out, so a
// notification that comes later for that slot (a close after the answer, a
// cancelled request's response) finds id 0 and answers nothing twice.
// A slot with id 0 and a connected connection is idle: its socket watches it
// for the idle limit and the server's close, and its request keeps the host
// for the next request to that host. reused tells whether the slot's
// request went over a connection kept from an earlier one.

ClsSocketHttpExchange::ClsSocketHttpExchange()
{
    for (int32_t i = 0; i < slotCount; ++i)
        slots[i].connection.SetTarget(this, i);
}

ClsSocketHttpExchange::~ClsSocketHttpExchange()
{
    for (Slot& slot : slots)
    {
        slot.connection.SetTarget(nullptr, 0);
        slot.connection.Disconnect(NetStepTimeoutMs());
    }
}

bool ClsSocketHttpExchange::Submit(ClsSocketHttpExchangeTarget* target, const ClsHttpRequest& request,
                                   uint64_t* id)
{
    ClsSocketHttpExchangeRequest added;
    added.id = ++lastId;
    added.target = target;
    added.request = request;
    if (id) *id = added.id;
    queue.Append(std::move(added));
    return Pump();
}

void ClsSocketHttpExchange::Cancel(ClsSocketHttpExchangeTarget* target, uint64_t id)
{
    Drop(target, false, id);
}

void ClsSocketHttpExchange::CancelAll(ClsSocketHttpExchangeTarget* target)
{
    Drop(target, true, 0);
}

void ClsSocketHttpExchange::Drop(const ClsSocketHttpExchangeTarget* target, bool all, uint64_t id)
{
    const auto matches = [&](const ClsSocketHttpExchangeRequest& request)
    { return request.id != 0 && request.target == target && (all || request.id == id); };
    ClsList<ClsSocketHttpExchangeRequest> kept;
    while (queue.count != 0)
    {
        ClsSocketHttpExchangeRequest request = queue.PopFront();
        if (!matches(request)) kept.Append(std::move(request));
    }
    queue.Swap(kept);
    for (int32_t i = 0; i < slotCount; ++i)
        if (matches(slots[i].request))
        {
            slots[i].request = ClsSocketHttpExchangeRequest();
            Drop(i);
        }
    Pump();
}

bool ClsSocketHttpExchange::Pump()
{
    if (pumping)
    {
        pumpAgain = true;
        return true;
    }
    pumping = true;
    bool ok = true;
    do
    {
        pumpAgain = false;
        for (const Pass pass : {Reuse, OpenFree, Replace})
            for (int32_t i = 0; i < slotCount && queue.count != 0; ++i)
            {
                const bool wasConnected = slots[i].connection.IsConnected();
                bool dispatched = false;
                ok = Dispatch(i, pass, dispatched) && ok;
                // One idle connection closed at a time: its close pumps
                // again, and the request may find room by then.
                if (pass == Replace && wasConnected && !slots[i].connection.IsConnected()) break;
            }
    } while (pumpAgain && queue.count != 0);
    pumping = false;
    return ok;
}

bool ClsSocketHttpExchange::Dispatch(int32_t index, Pass pass, bool& dispatched)
{
    Slot& slot = slots[index];
    if (queue.count == 0 || slot.closeFollows) return true;
    if (!slot.connection.IsOpen())
    {
        if (pass != OpenFree || !slot.connection.Open(true, true)) return true;
        slot.request = queue.PopFront();
        slot.reused = false;
        const uint64_t id = slot.request.id;
        if (slot.connection.Connect(slot.request.request.url.host, true))
        {
            dispatched = true;
            return true;
        }
        // Most failures came back through OnConnected and were answered
        // there; one that did not is answered here.
        if (slot.request.id == id) Fail(index);
        return false;
    }
    ClsSocketHttp& connection = slot.connection;
    if (pass == OpenFree || slot.request.id != 0 || !connection.IsConnected() || connection.IsSending() ||
        connection.IsReceiving() || connection.ClosesAfterResponse())
        return true;
    const ClsSocketHttpExchangeRequest& head = queue.head->value;
    const bool sameHost = head.request.url.host == slot.request.request.url.host;
    // A kept connection may be ended by its server just as a request reaches
    // it; a request that changes data could not then be sent again.
    const bool freshOnly = head.staleRetried || head.request.ChangesServerData();
    if (pass == Reuse && sameHost && !freshOnly && connection.IsQuiet())
    {
        slot.request = queue.PopFront();
        slot.reused = true;
        dispatched = Send(index);
        return dispatched;
    }
    // An idle connection the server has ended or spoken on unasked carries
    // nothing more; nor does one to another host when a request needs room.
    if ((pass == Reuse && sameHost) || (pass == Replace && !sameHost)) Drop(index);
    return true;
}

bool ClsSocketHttpExchange::Send(int32_t index)
{
    Slot& slot = slots[index];
    const uint64_t id = slot.request.id;
    // The connection adds its own headers; the kept copy stays as submitted
    // for a retry.
    ClsHttpRequest request = slot.request.request;
    if (slot.connection.SendRequest(request, nullptr, 0)) return true;
    // A refusal without a notification still owes its listener an answer,
    // or a fresh try.
    return slots[index].request.id == id && Fail(index);
}

bool ClsSocketHttpExchange::RetryStale(int32_t index, bool answerBegun)
{
    Slot& slot = slots[index];
    if (!slot.reused || answerBegun || slot.request.staleRetried || slot.request.retries == 0) return false;
    ClsSocketHttpExchangeRequest again = std::move(slot.request);
    slot.request = ClsSocketHttpExchangeRequest();
    again.staleRetried = true;
    --again.retries;
    queue.Prepend(std::move(again));
    Drop(index);
    Pump();
    return true;
}

bool ClsSocketHttpExchange::Fail(int32_t index)
{
    if (RetryStale(index, false)) return true;
    ClsSocketHttpExchangeRequest failed = std::move(slots[index].request);
    slots[index].request = ClsSocketHttpExchangeRequest();
    Drop(index);
    ClsHttpResponse empty;
    bool keep = true;
    if (failed.target) failed.target->OnHttpResponse(failed.id, false, &empty, nullptr, 0, &keep);
    Pump();
    return false;
}

void ClsSocketHttpExchange::Drop(int32_t index)
{
    // Graceful when connected, at once (and without a notification) otherwise.
    slots[index].connection.Disconnect(NetStepTimeoutMs());
}

void ClsSocketHttpExchange::OnConnected(int64_t tag, int32_t result)
{
    if (slots[tag].request.id == 0) return;
    if (result == 0)
        Send(static_cast<int32_t>(tag));
    else
        Fail(static_cast<int32_t>(tag));
}

void ClsSocketHttpExchange::OnRequestSent(int64_t tag, bool ok, const ClsHttpRequest*, uint8_t*, uint64_t,
                                          bool*)
{
    if (!ok && slots[tag].request.id != 0) Fail(static_cast<int32_t>(tag));
}

void ClsSocketHttpExchange::OnResponseReceived(int64_t tag, bool ok, const ClsHttpResponse* response,
                                               uint8_t* body, uint64_t bodyLength, bool* keep)
{
    const auto index = static_cast<int32_t>(tag);
    Slot& slot = slots[index];
    if (slot.request.id == 0) return;
    // A response failed by the end of its connection comes before the close
    // notification; the slot waits for that before it takes new work.
    slot.closeFollows = !slot.connection.IsOpen();
    if (!ok && RetryStale(index, response->status != 0)) return;
    // Its bytes may have reached the server: a change is never sent twice.
    if (!ok && slot.request.retries > 0 && !slot.request.request.ChangesServerData())
    {
        ClsSocketHttpExchangeRequest again = std::move(slot.request);
        slot.request = ClsSocketHttpExchangeRequest();
        --again.retries;
        queue.Prepend(std::move(again));
        Drop(index);
        Pump();
        return;
    }
    const uint64_t id = slot.request.id;
    ClsSocketHttpExchangeTarget* target = slot.request.target;
    // The host stays for the next request that may share the connection.
    slot.request.id = 0;
    slot.request.target = nullptr;
    // What follows a failed response on its connection is in doubt: nothing
    // submitted from inside the answer may go over it.
    if (!ok) Drop(index);
    if (target) target->OnHttpResponse(id, ok, response, body, bodyLength, keep);
    // A dispatch inside the answer may have given the slot new work.
    if (slot.request.id != 0) return;
    bool dispatched = false;
    if (ok && (!Dispatch(index, Reuse, dispatched) || dispatched)) return;
    if (ok && slot.connection.IsConnected() && !slot.connection.ClosesAfterResponse())
        slot.connection.WatchIdle(idleLimitMs);
    else
        Drop(index);
    Pump();
}

void ClsSocketHttpExchange::OnClosed(int64_t tag, int32_t)
{
    // A connection that ends while its request still waits for the response
    // fails that response.
    if (slots[tag].request.id != 0)
    {
        ClsHttpResponse empty;
        bool keep = true;
        OnResponseReceived(tag, false, &empty, nullptr, 0, &keep);
    }
    slots[tag].closeFollows = false;
    Pump();
}
