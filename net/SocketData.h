#pragma once
#include "net/Socket.h"

#include <cstdint>
#include <deque>

// Whole transfers over a socket: send a byte range, receive exactly n bytes,
// receive until a delimiter, receive until the peer closes. Each is a small
// machine of socket steps (each with the step deadline) that reports once at
// its end. One send and one receive may run at once. Bytes that arrive after
// a delimiter are kept for the next receive.
class ClsSocketData : public ClsSocket
{
public:
    // A receive until a delimiter fails when this many bytes came without it.
    static constexpr uint64_t maxUntilBytes = 65536;
    // Receive buffers double while small; a large body grows by this much
    // at most, so it never holds much more room than bytes.
    static constexpr uint64_t maxGrowthStep = uint64_t{32} << 20;

    ClsSocketData() = default;
    ~ClsSocketData() override;

    // The bytes must stay valid until OnSendComplete. False when a send runs
    // or the transfer failed inside the call.
    [[nodiscard]] bool Send(const uint8_t* data, uint64_t length);
    // Into the caller's buffer of at least length bytes.
    [[nodiscard]] bool ReceiveExact(uint8_t* buffer, uint64_t length);
    // Into the caller's buffer of room bytes, complete with the first bytes
    // that come (at most room): a stream the caller frames itself is read
    // in whole steps, whatever its pieces.
    [[nodiscard]] bool ReceiveSome(uint8_t* buffer, uint64_t room);
    // Into a buffer of its own, handed to OnReceiveComplete without the
    // delimiter; the delimiter is the caller's constant.
    [[nodiscard]] bool ReceiveUntil(const uint8_t* delimiter, uint64_t delimiterLength);
    // Into a buffer of its own; succeeds only on a clean end of the stream,
    // and fails once more than maxBytes came.
    [[nodiscard]] bool ReceiveUntilClose(uint64_t maxBytes);

    bool IsSending() const { return channels[sendChannel].state != Idle; }
    bool IsReceiving() const { return channels[receiveChannel].state != Idle; }

    // From StartRateFloor on, bytes must move (both ways together) at this
    // many a second over every window of a step deadline's length, or the
    // transfer under way fails: a peer that drips a byte now and then never
    // meets the step deadline, and would hold the connection for ever.
    // Bytes that came early buy no time: a stall is cut within one window,
    // whatever came before it.
    static constexpr uint64_t floorBytesPerSecond = 1024;
    void StartRateFloor();
    void StopRateFloor();
    // A tick-clock time (0: none) by which the whole operation under way
    // (a connect with its tunnel and TLS) must end. A transfer has none:
    // one that keeps above the rate floor runs as long as it needs.
    void SetOverallLimit(uint64_t atMs);

protected:
    // Bytes that came after a delimiter and wait for the next receive.
    bool HasLeftover() const { return leftoverLength > 0; }
    // Drops every transfer silently: a socket closed at once (without
    // OnClosed) leaves its transfers behind, which a connection opened
    // again must not take for its own.
    void ResetChannels();

    // data is the caller's pointer given to Send.
    virtual void OnSendComplete(bool ok, uint64_t length, const uint8_t* data) = 0;
    // A buffer the receive allocated (until a delimiter or the close) now
    // belongs to the receiver, who frees it with free().
    virtual void OnReceiveComplete(bool ok, uint64_t length, uint8_t* data) = 0;

    // A receive into the caller's buffer holds received bytes so far, after
    // a step that moved some and before its completion. An override starts
    // or ends no transfer.
    virtual void OnReceiveProgress(uint64_t) {}

    void OnTlsEstablished(int32_t) override {}
    void OnSent(int64_t result) override;
    void OnReceived(int64_t result) override;
    // Completes a receive until the close (with success only after a clean
    // end of the stream) and drops every other transfer silently.
    void OnClosed(int32_t reason) override;

private:
    enum State : int32_t
    {
        Idle,
        StartStep,
        JudgeStep,
        Complete,
    };
    struct Channel
    {
        uint64_t total = 0;
        uint64_t done = 0;
        uint8_t* data = nullptr;
        bool owned = false;
        State state = Idle;
        int64_t stepResult = 0;
        bool busy = false;
        bool ok = false;
    };
    static constexpr int sendChannel = 0;
    static constexpr int receiveChannel = 1;

    // Into the caller's buffer: all of room, or (any) the first bytes.
    [[nodiscard]] bool ReceiveInto(uint8_t* buffer, uint64_t room, bool any);
    [[nodiscard]] bool StartReceive(uint64_t capacity);
    // Runs a channel until it waits or is idle; false when the transfer
    // failed inside the call.
    bool Run(int index);
    void Step(int index);
    void Judge(int index);
    // The delimiter search over the newest bytes; true when the receive is
    // complete (found, or failed).
    bool FindDelimiter(Channel& channel, uint64_t searchFrom);
    [[nodiscard]] bool Grow(Channel& channel, uint64_t limit);
    void Finish(int index, bool ok);
    void Report(int index);
    // The step deadline, cut short where the rate floor or the overall
    // limit would be broken; 0 when one is broken already.
    uint32_t StepTimeoutMs() const;
    // Counts moved bytes into the rate floor's window.
    void CountRate(uint64_t bytes);
    // The time the floor breaks unless more bytes move (0: no floor), and
    // the socket's time limit from it and the overall limit.
    uint64_t FloorBreaksAt() const;
    void ApplyLimits();

    Channel channels[2];
    bool anyBytes = false;
    bool untilClose = false;
    uint64_t untilCloseLimit = 0;
    const uint8_t* delimiter = nullptr;
    uint64_t delimiterLength = 0;
    uint8_t* leftover = nullptr;
    uint64_t leftoverLength = 0;
    // The bytes moved since StartRateFloor at the end of each slice of the
    // window, oldest first: only those the window may still reach are kept.
    struct RateSample
    {
        uint64_t sliceStart;
        uint64_t at;
        uint64_t bytes;
    };
    bool rateFloorOn = false;
    uint64_t rateFloorBytes = 0;
    std::deque<RateSample> rateSamples;
    uint64_t overallLimitAt = 0;
};
