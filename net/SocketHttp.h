#pragma once
#include "net/ChunkedBody.h"
#include "net/HttpRequest.h"
#include "net/HttpResponse.h"
#include "net/SocketData.h"
#include "platform/BlockPrefault.h"

#include <cstdint>

// The listener of a ClsSocketHttp; every notification does nothing unless
// overridden. The request and response pointers are valid during the call
// only. keep points to true: a listener that sets it to false takes the body
// over and frees it with free(). A response body is followed by a NUL byte
// that its length does not count, so a listener may hold it as text without
// a copy.
class ClsSocketHttpTarget
{
public:
    // 0 connected (through the proxy's tunnel and with TLS when asked); -1 a
    // deadline, or a tunnel that was refused or failed; other negative
    // values an error code.
    virtual void OnConnected(int64_t tag, int32_t result);
    virtual void OnRequestSent(int64_t tag, bool ok, const ClsHttpRequest* request, uint8_t* body,
                               uint64_t bodyLength, bool* keep);
    virtual void OnResponseReceived(int64_t tag, bool ok, const ClsHttpResponse* response, uint8_t* body,
                                    uint64_t bodyLength, bool* keep);
    virtual void OnClosed(int64_t tag, int32_t reason);

protected:
    ~ClsSocketHttpTarget() = default;
};

// One HTTP/1.1 client connection: direct, or through the system proxy (a
// CONNECT tunnel with TLS inside it for HTTPS, the absolute form for plain
// HTTP), one request at a time, kept alive when the server agrees.
class ClsSocketHttp : public ClsSocketData
{
public:
    // Largest body accepted unless SetBodyLimit says otherwise.
    static constexpr uint64_t defaultBodyLimit = uint64_t{256} << 20;

    ClsSocketHttp() = default;
    ~ClsSocketHttp() override;

    void SetTarget(ClsSocketHttpTarget* listener, int64_t listenerTag)
    {
        target = listener;
        tag = listenerTag;
    }
    // A body longer than this fails the response before anything is
    // allocated for it.
    void SetBodyLimit(uint64_t bytes) { bodyLimit = bytes; }

    [[nodiscard]] bool Open(bool useTls, bool nonBlocking);
    // Port 443 with TLS, else 80; or the proxy, unless no_proxy names host.
    [[nodiscard]] bool Connect(const ClsString& host, bool keepAlive);
    // Takes the body over (a malloc'ed block, null for none) unless it
    // refuses: while a request is being sent, before TLS is up on a
    // connection that asked for it, on a connection that is closing, or for
    // a request whose fields would break the head.
    [[nodiscard]] bool SendRequest(ClsHttpRequest& request, uint8_t* body, uint64_t bodyLength);
    // Non-blocking: starts reading the response, reported later. Blocking:
    // reads it whole and hands it out (the caller frees the body).
    [[nodiscard]] bool ReceiveResponse(ClsHttpResponse* response, uint8_t** body, uint64_t* bodyLength);
    // Inside the response notification: the connection closes once it
    // returns, so it takes no further request.
    bool ClosesAfterResponse() const { return closeAfterResponse; }
    // Connected (with TLS when asked), idle, not closing, and nothing has
    // come from the server since its last answer, not even its close: the
    // next request may go over it.
    bool CanTakeRequest() const;
    // Inside the response notification: the response failed because its
    // body was longer than the body limit.
    bool BodyOverLimit() const { return bodyOverLimit; }

protected:
    void OnConnected(int32_t result) override;
    void OnTlsEstablished(int32_t result) override;
    void OnClosed(int32_t reason) override;
    void OnSendComplete(bool ok, uint64_t length, const uint8_t* data) override;
    void OnReceiveComplete(bool ok, uint64_t length, uint8_t* data) override;
    void OnReceiveProgress(uint64_t received) override;

private:
    void SendTunnelRequest();
    // Tells the target of the connect's end, whose time limit ends with it.
    void ReportConnected(int32_t result);
    [[nodiscard]] bool StartSend(const ClsHttpRequest& prepared, uint8_t* requestBody,
                                 uint64_t requestLength);
    void OnRequestDone(bool ok);
    void OnHeadReceived(bool ok, uint64_t length, uint8_t* data);
    [[nodiscard]] bool ReadFraming(const ClsString& headText);
    [[nodiscard]] bool StartBody();
    // Reads the next piece of a chunked body after what it holds.
    [[nodiscard]] bool ReceiveChunks();
    [[nodiscard]] bool GrowChunkRoom(uint64_t needed);
    void OnChunkPart(bool ok, uint64_t length);
    void Complete(bool ok);
    // Writes the NUL after the response body; false when there was no room
    // and none could be had.
    [[nodiscard]] bool EndBodyText();
    void FinishTunnel(bool ok);
    void ForgetConnection();
    void FreeBodies();
    // A block of at least capacity bytes for a response body, and its
    // capacity: the spare when it is large enough, else a new block (the
    // spare is let go).
    [[nodiscard]] uint8_t* TakeBodyBlock(uint64_t& capacity);
    // Keeps a handed-back body block as the spare, or frees it.
    void KeepSpareBody(uint8_t* block, uint64_t capacity);

    int32_t receivePhase = 0;
    int32_t interimAnswers = 0;
    bool blockingOk = false;
    bool bodyUntilClose = false;
    bool sendingBody = false;
    bool tunnelPending = false;
    bool proxied = false;
    bool tlsWanted = false;
    bool closeMode = false;
    bool keepAlive = false;
    bool chunked = false;
    bool closeAfterResponse = false;
    // A response has completed on this connection.
    bool answered = false;
    bool bodyOverLimit = false;
    ClsChunkedBody chunkedBody;
    uint64_t bodyLimit = defaultBodyLimit;
    uint64_t bodyCapacity = 0;
    ClsString host;
    ClsHttpRequest request;
    ClsHttpResponse response;
    ClsString head;
    uint8_t* body[2] = {nullptr, nullptr};
    uint64_t bodyLength[2] = {0, 0};
    // Faults in the pages of a large response body a little ahead of the
    // bytes that came; stopped before the block is moved, freed or handed
    // over.
    ClsBlockPrefault bodyPrefault;
    // Where in the body's block the receive under way began.
    uint64_t bodyReadAt = 0;
    // The last response body's block, kept for the next response on the
    // connection: a kept-alive connection then fills pages it has touched
    // before instead of faulting in fresh ones for every answer.
    uint8_t* spareBody = nullptr;
    uint64_t spareCapacity = 0;
    ClsSocketHttpTarget* target = nullptr;
    int64_t tag = 0;
};
