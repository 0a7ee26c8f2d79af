#pragma once
#include "foundation/List.h"
#include "net/SocketHttp.h"

#include <cstdint>

// The requester's listener of a ClsSocketHttpExchange: exactly one answer per
// submitted request unless it is cancelled. A failure before any response
// (connect, send) comes with ok false, an empty response (status 0) and no
// body. keep is the connection's: a listener that sets it to false takes the
// body over and frees it with free().
class ClsSocketHttpExchangeTarget
{
public:
    virtual void OnHttpResponse(uint64_t id, bool ok, const ClsHttpResponse* response, uint8_t* body,
                                uint64_t bodyLength, bool* keep) = 0;

protected:
    ~ClsSocketHttpExchangeTarget() = default;
};

// One request waiting in the queue or carried by a slot; id 0 and no target
// in an empty slot. Requests of an exchange carry no body.
struct ClsSocketHttpExchangeRequest
{
    static constexpr int32_t newRetries = 3;

    uint64_t id = 0;
    ClsSocketHttpExchangeTarget* target = nullptr;
    ClsHttpRequest request;
    int32_t retries = newRetries;
    // Failed once on a kept connection before any answer came: the server
    // may have ended that connection as the request went out. Sent again
    // on a fresh connection, spending a retry like any failure.
    bool staleRetried = false;
};

// A pool of eight HTTPS connections with a request queue. Connections open on
// demand; a request to a host goes over an idle connection to it where one
// is kept, else over a new one; a failed response is retried up to three
// times on a fresh connection, so no request goes more than four times. A
// request that changes data on the server (a DELETE) goes over a fresh
// connection and is never sent again: its failure is answered. A connection
// with nothing more to do stays idle for idleLimitMs, unless its server ends
// it first, and is then closed.
class ClsSocketHttpExchange : public ClsSocketHttpTarget
{
public:
    static constexpr int32_t slotCount = 8;
    // Below the few seconds servers commonly keep an idle connection, so
    // that the server's own close seldom meets a request on its way.
    static constexpr uint32_t idleLimitMs = 4000;

    ClsSocketHttpExchange();
    virtual ~ClsSocketHttpExchange();
    ClsSocketHttpExchange(const ClsSocketHttpExchange&) = delete;
    ClsSocketHttpExchange& operator=(const ClsSocketHttpExchange&) = delete;

    // The id is written before anything else, so an answer given inside the
    // call finds it. False when a dispatch failed inside the call (its
    // listener has then been answered); a request that finds no free slot
    // waits in the queue.
    [[nodiscard]] bool Submit(ClsSocketHttpExchangeTarget* target, const ClsHttpRequest& request,
                              uint64_t* id);
    // No answer is given for a cancelled request.
    void Cancel(ClsSocketHttpExchangeTarget* target, uint64_t id);
    void CancelAll(ClsSocketHttpExchangeTarget* target);

protected:
    void OnConnected(int64_t tag, int32_t result) override;
    void OnRequestSent(int64_t tag, bool ok, const ClsHttpRequest* request, uint8_t* body,
                       uint64_t bodyLength, bool* keep) override;
    void OnResponseReceived(int64_t tag, bool ok, const ClsHttpResponse* response, uint8_t* body,
                            uint64_t bodyLength, bool* keep) override;
    void OnClosed(int64_t tag, int32_t reason) override;

private:
    struct Slot
    {
        // Keeps the host of the request it carried last once answered.
        ClsSocketHttpExchangeRequest request;
        ClsSocketHttp connection;
        // The connection closed inside a notification whose close
        // notification is still to come: reopened before it, the connection
        // would lose its new state to the close.
        bool closeFollows = false;
        // The request went over a connection kept from an earlier one.
        bool reused = false;
    };

    // The passes of a pump, in order: a request takes an idle connection to
    // its host, else a free slot, else an idle connection to another host
    // is closed to make room.
    enum Pass : int32_t
    {
        Reuse,
        OpenFree,
        Replace,
    };

    // False when the slot's dispatch failed inside the call.
    [[nodiscard]] bool Dispatch(int32_t slot, Pass pass, bool& dispatched);
    // Offers the queue to every slot until none takes its head; a pump asked
    // for inside a pump runs once the outer one ends its pass. False when a
    // dispatch failed; its listener has been answered, so only Submit
    // passes the result on.
    bool Pump();
    // Whether the slot's request went out, or back to the queue for a fresh
    // connection; one that did neither has been answered.
    bool Send(int32_t slot);
    // A failure before any response: answered at once, never retried
    // unless the connection was a kept one; true when the request went back
    // to the queue instead.
    bool Fail(int32_t slot);
    // A request that failed on a kept connection before any answer goes back
    // to the head of the queue for a fresh connection while it has retries;
    // false when it has none left or had that chance already.
    bool RetryStale(int32_t slot, bool answerBegun);
    void Answer(int32_t slot, bool ok, const ClsHttpResponse* response, uint8_t* body, uint64_t bodyLength,
                bool* keep);
    // Graceful when connected (the close notification dispatches again), at
    // once otherwise.
    void Drop(int32_t slot);
    void Drop(const ClsSocketHttpExchangeTarget* target, bool all, uint64_t id);

    uint64_t lastId = 0;
    ClsList<ClsSocketHttpExchangeRequest> queue;
    Slot slots[slotCount];
    bool pumping = false;
    bool pumpAgain = false;
};
