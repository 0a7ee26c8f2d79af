#include "net/SocketHttp.h"

#include "foundation/Log.h"
#include "net/HttpHead.h"
#include "net/NetHooks.h"
#include "platform/Memory.h"
#include "platform/Proxy.h"
#include "platform/TickClock.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string_view>

// ClsSocketHttp, one request at a time on one connection:
//   Open -> Connect -> (through a proxy for HTTPS: CONNECT sent and its
//   answer read with tunnelPending set, then TLS inside the tunnel) ->
//   OnConnected to the target -> per request: head sent, body sent
//   (sendingBody), OnRequestSent -> head read (receivePhase 0) -> body read
//   (receivePhase 1) by length, by chunks or until the close ->
//   OnResponseReceived -> idle, or closed when the response asked for it,
//   when its framing leaves the end of the body in doubt, or when bytes came
//   after it.
// Invariants:
// - A request for a TLS connection is never written before TLS is up, so
//   nothing of it crosses a proxy in clear.
// - body[0] is the request body being sent, body[1] the response body being
//   read (bodyCapacity bytes of room, 0 while unknown); both are owned until
//   handed to the target and freed on close. A response body handed over is
//   followed by a NUL byte.
// - A stated body length is checked against bodyLimit before anything is
//   allocated; chunk sizes are checked before the buffer grows.
// - A chunked body's block holds the body decoded so far, then the raw
//   bytes chunkedBody has not framed yet; a read appends after them.
// - The rate floor runs from a request's first byte sent to its response's
//   end, so a server that drips its answer fails it like any deadline; an
//   answer that keeps above it is never cut, however long it runs. A
//   connect's overall limit runs from Connect to the target's OnConnected,
//   across the proxy's tunnel and TLS.
// - A body's pages are faulted in ahead of its reads only as far as the
//   bytes that came allow (ClsBlockPrefault): a stated length or chunk size
//   costs the memory its bytes take once they come, never before.
// - Nothing of the object is touched after a target notification that may
//   have destroyed it (ClsAlive).

namespace
{

const uint8_t kHeadEnd[] = {'\r', '\n', '\r', '\n'};
// A chunked body is read as it comes, framing and all, straight into the
// body's block, and its framing is taken out in place: a step takes what
// the socket holds (a whole TLS record) however small the chunks. The room
// a read is given beyond the chunk under way:
constexpr uint64_t kChunkReadRoom = 16384;
// The largest body block kept for the next response: song files fit, a
// rare large answer is not held for the connection's life.
constexpr uint64_t kMaxSpareBody = uint64_t{16} << 20;
// Interim answers (100 Continue, 103 Early Hints...) a server may send
// before its final one; more than this is a server that never answers.
constexpr int32_t kMaxInterimAnswers = 10;

} // namespace

void ClsSocketHttpTarget::OnConnected(int64_t, int32_t) {}
void ClsSocketHttpTarget::OnRequestSent(int64_t, bool, const ClsHttpRequest*, uint8_t*, uint64_t, bool*) {}
void ClsSocketHttpTarget::OnResponseReceived(int64_t, bool, const ClsHttpResponse*, uint8_t*, uint64_t, bool*)
{
}
void ClsSocketHttpTarget::OnClosed(int64_t, int32_t) {}

ClsSocketHttp::~ClsSocketHttp()
{
    FreeBodies();
}

bool ClsSocketHttp::Open(bool useTls, bool nonBlocking)
{
    if (IsOpen()) return false;
    // A connection closed at once (without OnClosed) leaves its framing and
    // close flags behind; a new one must not inherit them.
    ForgetConnection();
    tlsWanted = useTls;
    // Through a proxy TLS starts inside the tunnel.
    proxied = !SystemProxy().host.empty();
    return ClsSocket::Open(useTls && !proxied, nonBlocking);
}

bool ClsSocketHttp::Connect(const ClsString& hostName, bool keep)
{
    host = hostName;
    if (keep)
        keepAlive = true;
    else
        closeMode = true;
    const ProxyAddress& proxy = SystemProxy();
    if (ProxyRefuses(proxy, host.CStr()))
    {
        ClsLog::Printf("No connection to %s: the proxy set in %s cannot be used\n", host.CStr(),
                       proxy.unusable.c_str());
        return false;
    }
    if (proxied && ProxyBypasses(proxy, host.CStr()))
    {
        proxied = false;
        if (tlsWanted)
        {
            Close();
            if (!ClsSocket::Open(true, IsNonBlocking())) return false;
        }
    }
    SetOverallLimit(TickCountMs() + NetStepTimeoutMs());
    if (proxied)
        return ClsSocket::Connect(ClsString::FromText(proxy.host.c_str()),
                                  static_cast<uint16_t>(proxy.port == 0 ? 80 : proxy.port),
                                  NetStepTimeoutMs());
    return ClsSocket::Connect(host, tlsWanted ? 443 : 80, NetStepTimeoutMs());
}

void ClsSocketHttp::OnConnected(int32_t result)
{
    if (result == 0 && proxied && tlsWanted)
    {
        SendTunnelRequest();
        return;
    }
    ReportConnected(result);
}

void ClsSocketHttp::OnTlsEstablished(int32_t result)
{
    ReportConnected(result);
}

void ClsSocketHttp::ReportConnected(int32_t result)
{
    SetOverallLimit(0);
    if (target) target->OnConnected(tag, result);
}

void ClsSocketHttp::SendTunnelRequest()
{
    tunnelPending = true;
    ClsHttpRequest tunnel;
    tunnel.method = ClsString::FromText("CONNECT");
    tunnel.url.host = host;
    tunnel.url.port = ClsString::FromText("443");
    tunnel.version = ClsString::FromText("HTTP/1.1");
    tunnel.AddHeader(ClsString::FromText("Host"), ClsString::ConcatText(host, ":443"));
    if (!StartSend(tunnel, nullptr, 0)) FinishTunnel(false);
}

bool ClsSocketHttp::SendRequest(ClsHttpRequest& prepared, uint8_t* requestBody, uint64_t requestLength)
{
    if (!CanTakeRequest()) return false;
    prepared.version = ClsString::FromText("HTTP/1.1");
    prepared.SetHeader(ClsString::FromText("Host"), ClsString(), host);
    if (requestLength != 0 || keepAlive)
    {
        ClsString length;
        length.Format("%llu", static_cast<unsigned long long>(requestLength));
        prepared.SetHeader(ClsString::FromText("Content-Length"), ClsString(), length);
    }
    if (closeMode)
        prepared.SetHeader(ClsString::FromText("Connection"), ClsString(), ClsString::FromText("close"));
    else if (keepAlive)
        prepared.SetHeader(ClsString::FromText("Connection"), ClsString(), ClsString::FromText("keep-alive"));
    if (proxied && !tlsWanted)
    {
        prepared.url.scheme = ClsString::FromText("http");
        prepared.url.host = host;
    }
    return StartSend(prepared, requestBody, requestLength);
}

bool ClsSocketHttp::StartSend(const ClsHttpRequest& prepared, uint8_t* requestBody, uint64_t requestLength)
{
    if (!WriteHttpRequest(prepared, head))
    {
        ClsLog::Printf("A request to %s was refused: a field would break its head\n", host.CStr());
        return false;
    }
    request = prepared;
    bodyOverLimit = false;
    StartRateFloor();
    body[0] = requestLength != 0 ? requestBody : nullptr;
    bodyLength[0] = requestLength;
    sendingBody = false;
    return Send(reinterpret_cast<const uint8_t*>(head.CStr()), head.Length());
}

void ClsSocketHttp::OnSendComplete(bool ok, uint64_t, const uint8_t*)
{
    if (!sendingBody)
    {
        head = ClsString();
        if (ok && body[0] != nullptr)
        {
            sendingBody = true;
            // Inside a completion the send is taken up by the running loop.
            if (Send(body[0], bodyLength[0])) return;
            ok = false;
        }
    }
    OnRequestDone(ok);
}

void ClsSocketHttp::OnRequestDone(bool ok)
{
    sendingBody = false;
    uint8_t* sent = body[0];
    const uint64_t sentLength = bodyLength[0];
    body[0] = nullptr;
    bodyLength[0] = 0;
    if (tunnelPending)
    {
        // The proxy's answer is read in either mode: nothing can follow
        // without it.
        ClsAlive alive(*this);
        if (!ok || (!IsReceiving() && !ReceiveUntil(kHeadEnd, sizeof kHeadEnd) && alive && tunnelPending))
            FinishTunnel(false);
        return;
    }
    bool keep = true;
    ClsAlive alive(*this);
    if (target) target->OnRequestSent(tag, ok, &request, sent, sentLength, &keep);
    if (keep) free(sent);
    if (!alive || !ok || !IsNonBlocking() || receivePhase != 0 || IsReceiving()) return;
    if (!ReceiveUntil(kHeadEnd, sizeof kHeadEnd) && alive)
        ClsLog::Printf("Reading the answer of %s failed\n", host.CStr());
}

bool ClsSocketHttp::CanTakeRequest() const
{
    // Before its first answer a TLS server may still speak unasked (session
    // tickets, read with the answer); after one, anything it sent ends the
    // connection.
    return !IsSending() && !IsReceiving() && receivePhase == 0 && !tunnelPending && !closeAfterResponse &&
           (!tlsWanted || IsTlsEstablished()) && (answered ? IsQuiet() : IsConnected());
}

bool ClsSocketHttp::ReceiveResponse(ClsHttpResponse* out, uint8_t** outBody, uint64_t* outLength)
{
    if (receivePhase != 0 || IsReceiving()) return false;
    if (IsNonBlocking()) return ReceiveUntil(kHeadEnd, sizeof kHeadEnd);
    blockingOk = false;
    if (!ReceiveUntil(kHeadEnd, sizeof kHeadEnd) || !blockingOk)
    {
        response = ClsHttpResponse();
        FreeBodies();
        return false;
    }
    if (out) out->Swap(response);
    response = ClsHttpResponse();
    if (outBody)
        *outBody = body[1];
    else
        free(body[1]);
    if (outLength) *outLength = bodyLength[1];
    body[1] = nullptr;
    bodyLength[1] = bodyCapacity = 0;
    return true;
}

void ClsSocketHttp::OnReceiveComplete(bool ok, uint64_t length, uint8_t* data)
{
    if (receivePhase == 0)
    {
        OnHeadReceived(ok, length, data);
        return;
    }
    if (chunked)
    {
        OnChunkPart(ok, length);
        return;
    }
    if (bodyUntilClose)
    {
        body[1] = data;
        bodyLength[1] = length;
        bodyOverLimit = !ok && length > bodyLimit;
    }
    else if (!ok)
    {
        // A body cut short holds only the bytes that came: the rest of its
        // stated length was never written.
        bodyLength[1] = length;
    }
    Complete(ok);
}

void ClsSocketHttp::OnHeadReceived(bool ok, uint64_t length, uint8_t* data)
{
    const ClsString text = ok && data ? ClsString::FromBytes(data, length) : ClsString();
    free(data);
    ClsString error;
    ok = ok && length > 0 && ParseHttpResponse(text, response, error);
    if (tunnelPending)
    {
        // A tunnel's answer has no body, whatever its headers say; bytes
        // after it would be taken for the TLS server's.
        FinishTunnel(ok && response.status >= 200 && response.status <= 299 && !HasLeftover());
        return;
    }
    if (ok && response.status >= 100 && response.status <= 199 && response.status != 101)
    {
        // Not the answer yet: the final one follows on the same connection.
        response = ClsHttpResponse();
        ClsAlive alive(*this);
        if ((++interimAnswers > kMaxInterimAnswers || !ReceiveUntil(kHeadEnd, sizeof kHeadEnd)) && alive)
        {
            receivePhase = 1;
            Complete(false);
        }
        return;
    }
    interimAnswers = 0;
    receivePhase = 1;
    if (!ok || !ReadFraming(text))
    {
        Complete(false);
        return;
    }
    ClsAlive alive(*this);
    if (!StartBody() && alive && receivePhase == 1) Complete(false);
}

bool ClsSocketHttp::ReadFraming(const ClsString& headText)
{
    HttpFraming framing;
    if (!ReadHttpFraming(headText, framing))
    {
        ClsLog::Printf("The framing of an answer from %s was refused\n", host.CStr());
        return false;
    }
    const bool lengthSeen = framing.lengthStated;
    const bool keepAliveSeen = framing.keepAlive;
    const uint64_t length = framing.length;
    chunked = framing.chunked;
    closeMode = closeMode || framing.close;
    keepAlive = keepAlive || keepAliveSeen;
    const bool oldVersion = response.version.EqualsText("HTTP/1.0");
    if (oldVersion && !keepAliveSeen) closeMode = true;
    if (chunked)
    {
        if (oldVersion) return false;
        // Which of the two a server meant is in doubt: the connection ends.
        if (lengthSeen) closeMode = true;
        return true;
    }
    const int32_t status = response.status;
    if ((status >= 100 && status <= 199) || status == 204 || status == 304) return true;
    if (lengthSeen)
    {
        bodyOverLimit = length > bodyLimit;
        if (bodyOverLimit) return false;
        bodyLength[1] = length;
        return true;
    }
    // Neither a length nor chunks: the body ends with the connection.
    closeMode = true;
    bodyUntilClose = true;
    return true;
}

bool ClsSocketHttp::StartBody()
{
    if (chunked)
    {
        chunkedBody.Start(bodyLimit);
        return ReceiveChunks();
    }
    if (bodyUntilClose) return ReceiveUntilClose(bodyLimit);
    if (bodyLength[1] == 0)
    {
        Complete(true);
        return true;
    }
    bodyCapacity = bodyLength[1] + 1;
    body[1] = TakeBodyBlock(bodyCapacity);
    if (body[1] == nullptr) return false;
    bodyReadAt = 0;
    bodyPrefault.Start(body[1], 0, bodyLength[1]);
    // A chunked body's framing is taken out in place, which reads its bytes
    // again; one by length is read only once it is whole.
    SetReceivesPastCache(bodyLength[1] >= ClsBlockPrefault::leastBytes);
    return ReceiveExact(body[1], bodyLength[1]);
}

bool ClsSocketHttp::ReceiveChunks()
{
    // Room for the rest of the chunk under way with its line end, and a
    // read's worth for what follows it.
    const uint64_t used = bodyLength[1] + chunkedBody.Pending();
    const uint64_t wanted = used + chunkedBody.ChunkRest() + kChunkReadRoom;
    if (wanted > bodyCapacity && !GrowChunkRoom(wanted)) return false;
    bodyReadAt = used;
    bodyPrefault.Reach(used);
    return ReceiveSome(body[1] + used, bodyCapacity - used);
}

void ClsSocketHttp::OnReceiveProgress(uint64_t received)
{
    if (receivePhase == 1) bodyPrefault.Reach(bodyReadAt + received);
}

bool ClsSocketHttp::GrowChunkRoom(uint64_t needed)
{
    // The room doubles by realloc, which moves a large block by remapping
    // its pages instead of copying them, and is advised for huge pages
    // before its new part is written, as a body sent by length is. It never
    // passes the body limit by more than a longest line and a read.
    const uint64_t most = bodyLimit + ClsChunkedBody::maxPendingBytes + kChunkReadRoom;
    uint64_t capacity = std::min(std::max(needed, bodyCapacity * 2), most);
    if (capacity < needed) return false;
    bodyPrefault.Stop();
    auto* grown =
        body[1] == nullptr ? TakeBodyBlock(capacity) : static_cast<uint8_t*>(realloc(body[1], capacity));
    if (grown == nullptr) return false;
    AdviseLargeBlock(grown, capacity);
    // The part below the old capacity holds what came; above it the block
    // is fresh.
    bodyPrefault.Start(grown, bodyCapacity, capacity);
    body[1] = grown;
    bodyCapacity = capacity;
    return true;
}

void ClsSocketHttp::OnChunkPart(bool ok, uint64_t length)
{
    // A failed step below may already have completed the response, and its
    // target may have destroyed the connection.
    ClsAlive alive(*this);
    if (!ok)
    {
        Complete(false);
        return;
    }
    const ClsChunkedBody::Framing framing = chunkedBody.Take(body[1], bodyLength[1], length);
    if (framing != ClsChunkedBody::Framing::More)
    {
        bodyOverLimit = chunkedBody.OverLimit();
        // Bytes after a complete response belong to no request of ours.
        if (chunkedBody.Pending() > 0) closeMode = true;
        chunked = false;
        Complete(framing == ClsChunkedBody::Framing::Done);
        return;
    }
    if (!ReceiveChunks() && alive && receivePhase == 1) Complete(false);
}

void ClsSocketHttp::Complete(bool ok)
{
    bodyPrefault.Stop();
    SetReceivesPastCache(false);
    receivePhase = 0;
    interimAnswers = 0;
    chunked = false;
    bodyUntilClose = false;
    StopRateFloor();
    if (!EndBodyText()) ok = false;
    if (!IsNonBlocking())
    {
        blockingOk = ok;
        return;
    }
    uint8_t* received = body[1];
    const uint64_t receivedLength = bodyLength[1];
    const uint64_t receivedCapacity = bodyCapacity;
    body[1] = nullptr;
    bodyLength[1] = bodyCapacity = 0;
    // Bytes after a complete response belong to no request of ours: read
    // as the next request's answer, they would shift every answer after.
    if (HasLeftover() || (IsConnected() && !IsQuiet())) closeMode = true;
    answered = true;
    closeAfterResponse = closeMode;
    ClsHttpResponse done;
    done.Swap(response);
    bool keep = true;
    ClsAlive alive(*this);
    if (target) target->OnResponseReceived(tag, ok, &done, received, receivedLength, &keep);
    if (keep && alive)
        KeepSpareBody(received, receivedCapacity);
    else if (keep)
        free(received);
    // A graceful close the target already began must run to its OnClosed:
    // a second Disconnect would cut it short without one.
    if (alive && closeAfterResponse && IsConnected()) Disconnect(NetStepTimeoutMs());
}

bool ClsSocketHttp::EndBodyText()
{
    if (body[1] == nullptr) return true;
    if (bodyLength[1] >= bodyCapacity)
    {
        // A body read until the close fills the room it grew to.
        auto* grown = static_cast<uint8_t*>(realloc(body[1], bodyLength[1] + 1));
        if (grown == nullptr) return false;
        body[1] = grown;
        bodyCapacity = bodyLength[1] + 1;
    }
    body[1][bodyLength[1]] = 0;
    return true;
}

void ClsSocketHttp::FinishTunnel(bool ok)
{
    tunnelPending = false;
    StopRateFloor();
    response = ClsHttpResponse();
    if (!ok)
    {
        ClsLog::Printf("The proxy refused a tunnel to %s\n", host.CStr());
        ReportConnected(-1);
        return;
    }
    ClsAlive alive(*this);
    if (!StartTls(host) && alive) ClsLog::Printf("TLS to %s through the proxy failed\n", host.CStr());
}

void ClsSocketHttp::OnClosed(int32_t reason)
{
    const bool tunnelWasPending = tunnelPending;
    ClsAlive alive(*this);
    ClsSocketData::OnClosed(reason);
    if (!alive) return;
    ForgetConnection();
    if (tunnelWasPending && target)
    {
        ReportConnected(-1);
        if (!alive) return;
    }
    if (IsNonBlocking() && target) target->OnClosed(tag, reason);
}

void ClsSocketHttp::ForgetConnection()
{
    ResetChannels();
    SetReceivesPastCache(false);
    FreeBodies();
    response = ClsHttpResponse();
    receivePhase = interimAnswers = 0;
    StopRateFloor();
    SetOverallLimit(0);
    sendingBody = tunnelPending = tlsWanted = closeMode = keepAlive = chunked = false;
    bodyUntilClose = closeAfterResponse = answered = false;
    chunkedBody.Start(bodyLimit);
}

uint8_t* ClsSocketHttp::TakeBodyBlock(uint64_t& capacity)
{
    uint8_t* block = spareBody;
    if (block != nullptr && spareCapacity >= capacity)
        capacity = spareCapacity;
    else
    {
        free(block);
        block = static_cast<uint8_t*>(malloc(capacity));
        AdviseLargeBlock(block, capacity);
    }
    spareBody = nullptr;
    spareCapacity = 0;
    return block;
}

void ClsSocketHttp::KeepSpareBody(uint8_t* block, uint64_t capacity)
{
    if (block == nullptr || spareBody != nullptr || capacity == 0 || capacity > kMaxSpareBody)
    {
        free(block);
        return;
    }
    spareBody = block;
    spareCapacity = capacity;
}

void ClsSocketHttp::FreeBodies()
{
    bodyPrefault.Stop();
    for (int i = 0; i < 2; ++i)
    {
        free(body[i]);
        body[i] = nullptr;
        bodyLength[i] = 0;
    }
    bodyCapacity = 0;
    free(spareBody);
    spareBody = nullptr;
    spareCapacity = 0;
}
