#include "net/SocketData.h"

#include "net/NetHooks.h"
#include "platform/TickClock.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

// ClsSocketData's channels (0 send, 1 receive), each a machine:
//   Idle -> StartStep (a socket step, or leftover bytes taken as one) ->
//   JudgeStep (stepResult -1: the socket waits; leave, the next OnSent or
//   OnReceived runs it on) -> StartStep again or Complete -> Idle, with the
//   completion reported. A completion may start the next transfer; the loop
//   that reported it runs that one too.
// Invariants:
// - busy is set while a Run loop of the channel is on the stack; a Run
//   entered meanwhile (a synchronous step result, a transfer started by a
//   completion) returns at once and leaves the work to that loop. Resets keep
//   busy as it is for the same reason.
// - An owned receive buffer holds total bytes of room, done of them filled;
//   it grows geometrically, up to maxUntilBytes plus the delimiter for a
//   receive until a delimiter.
// - leftover holds bytes that came after a delimiter; the next receive takes
//   them before it reads the socket.
// - Nothing of the object is touched after a notification that may have
//   destroyed it (ClsAlive).

namespace
{

constexpr uint64_t kFirstUntilCloseCapacity = 65536;
// A head is a few hundred bytes: its first read takes little of the body
// after it, which the body's receive then copies.
constexpr uint64_t kFirstUntilCapacity = 4096;

} // namespace

ClsSocketData::~ClsSocketData()
{
    ResetChannels();
}

bool ClsSocketData::Send(const uint8_t* data, uint64_t length)
{
    Channel& channel = channels[sendChannel];
    if (channel.state != Idle) return false;
    channel.total = length;
    channel.done = 0;
    channel.data = const_cast<uint8_t*>(data);
    channel.owned = false;
    channel.state = StartStep;
    // Nothing to send is a failure, not a socket step that writes nothing.
    if (length == 0) Finish(sendChannel, false);
    return Run(sendChannel);
}

bool ClsSocketData::ReceiveExact(uint8_t* buffer, uint64_t length)
{
    return ReceiveInto(buffer, length, false);
}

bool ClsSocketData::ReceiveSome(uint8_t* buffer, uint64_t room)
{
    return room != 0 && ReceiveInto(buffer, room, true);
}

bool ClsSocketData::ReceiveInto(uint8_t* buffer, uint64_t room, bool any)
{
    Channel& channel = channels[receiveChannel];
    if (channel.state != Idle) return false;
    anyBytes = any;
    untilClose = false;
    delimiter = nullptr;
    delimiterLength = 0;
    channel.total = room;
    channel.done = 0;
    channel.data = buffer;
    channel.owned = false;
    channel.state = room == 0 ? Complete : StartStep;
    channel.ok = true;
    return Run(receiveChannel);
}

bool ClsSocketData::ReceiveUntil(const uint8_t* until, uint64_t untilLength)
{
    if (channels[receiveChannel].state != Idle || untilLength == 0) return false;
    anyBytes = false;
    untilClose = false;
    delimiter = until;
    delimiterLength = untilLength;
    return StartReceive(kFirstUntilCapacity);
}

bool ClsSocketData::ReceiveUntilClose(uint64_t maxBytes)
{
    if (channels[receiveChannel].state != Idle) return false;
    anyBytes = false;
    untilClose = true;
    untilCloseLimit = maxBytes;
    delimiter = nullptr;
    delimiterLength = 0;
    return StartReceive(kFirstUntilCloseCapacity);
}

bool ClsSocketData::StartReceive(uint64_t capacity)
{
    Channel& channel = channels[receiveChannel];
    channel.data = static_cast<uint8_t*>(malloc(capacity));
    if (channel.data == nullptr) return false;
    channel.total = capacity;
    channel.done = 0;
    channel.owned = true;
    channel.state = StartStep;
    return Run(receiveChannel);
}

bool ClsSocketData::Run(int index)
{
    if (channels[index].busy) return true;
    channels[index].busy = true;
    ClsAlive alive(*this);
    bool failed = false;
    while (channels[index].state != Idle)
    {
        Channel& channel = channels[index];
        if (channel.state == JudgeStep && channel.stepResult == -1) break;
        if (channel.state == Complete) failed = failed || !channel.ok;
        switch (channel.state)
        {
        case StartStep:
            Step(index);
            break;
        case JudgeStep:
            Judge(index);
            break;
        case Complete:
            Report(index);
            break;
        case Idle:
            break;
        }
        // A completion may destroy this object; what it reported still
        // stands as the call's result.
        if (!alive) return !failed;
    }
    channels[index].busy = false;
    return !failed;
}

void ClsSocketData::Step(int index)
{
    Channel& channel = channels[index];
    channel.stepResult = 0;
    channel.state = JudgeStep;
    if (index == receiveChannel && leftoverLength > 0)
    {
        const uint64_t taken = std::min(leftoverLength, channel.total - channel.done);
        memcpy(channel.data + channel.done, leftover, taken);
        leftoverLength -= taken;
        memmove(leftover, leftover + taken, leftoverLength);
        if (leftoverLength == 0)
        {
            free(leftover);
            leftover = nullptr;
        }
        channel.stepResult = static_cast<int64_t>(taken);
        return;
    }
    const uint32_t timeoutMs = StepTimeoutMs();
    if (timeoutMs == 0)
    {
        Finish(index, false);
        return;
    }
    if (index == sendChannel)
        ClsSocket::Send(channel.data + channel.done, channel.total - channel.done, timeoutMs);
    else
        ClsSocket::Receive(channel.data + channel.done, channel.total - channel.done, timeoutMs);
}

void ClsSocketData::StartRateFloor()
{
    rateFloorOn = true;
    rateFloorBytes = 0;
    const uint64_t now = TickCountMs();
    rateSamples.assign(1, RateSample{now, now, 0});
    ApplyLimits();
}

void ClsSocketData::StopRateFloor()
{
    rateFloorOn = false;
    rateSamples.clear();
    ApplyLimits();
}

void ClsSocketData::SetOverallLimit(uint64_t atMs)
{
    overallLimitAt = atMs;
    ApplyLimits();
}

void ClsSocketData::CountRate(uint64_t bytes)
{
    if (!rateFloorOn) return;
    rateFloorBytes += bytes;
    const uint64_t now = TickCountMs();
    // Bytes of one slice count as if they all came at its last: the floor
    // breaks at most a slice later than by the exact times.
    const uint64_t slice = std::max<uint64_t>(NetStepTimeoutMs() / 16, 1);
    RateSample& last = rateSamples.back();
    if (now - last.sliceStart < slice)
    {
        last.at = now;
        last.bytes = rateFloorBytes;
    }
    else
        rateSamples.push_back(RateSample{now, now, rateFloorBytes});
    ApplyLimits();
}

uint64_t ClsSocketData::FloorBreaksAt() const
{
    if (!rateFloorOn) return 0;
    // With no more bytes, the window that ends at t holds every byte since
    // t - window; it falls short once the bytes before t - window number
    // more than all but the floor's worth.
    const uint64_t window = NetStepTimeoutMs();
    const uint64_t floorBytes = floorBytesPerSecond * window / 1000;
    for (const RateSample& sample : rateSamples)
        if (sample.bytes + floorBytes > rateFloorBytes) return sample.at + window;
    return rateSamples.back().at + window;
}

void ClsSocketData::ApplyLimits()
{
    // Samples that no window can reach again: the next one already holds
    // more than all but the floor's worth.
    const uint64_t floorBytes = floorBytesPerSecond * NetStepTimeoutMs() / 1000;
    while (rateSamples.size() > 1 && rateSamples[1].bytes + floorBytes <= rateFloorBytes)
        rateSamples.pop_front();
    const uint64_t floorAt = FloorBreaksAt();
    uint64_t limit = overallLimitAt;
    if (floorAt != 0 && (limit == 0 || floorAt < limit)) limit = floorAt;
    SetTimeLimit(limit);
}

uint32_t ClsSocketData::StepTimeoutMs() const
{
    const uint32_t step = NetStepTimeoutMs();
    uint64_t limit = FloorBreaksAt();
    if (overallLimitAt != 0 && (limit == 0 || overallLimitAt < limit)) limit = overallLimitAt;
    if (limit == 0) return step;
    const uint64_t now = TickCountMs();
    if (now > limit) return 0;
    return static_cast<uint32_t>(std::min<uint64_t>(step, limit + 1 - now));
}

void ClsSocketData::Judge(int index)
{
    Channel& channel = channels[index];
    const int64_t result = channel.stepResult;
    // 0 is a failure without a code; a clean end of the stream arrives as a
    // close, never as a step result.
    if (result <= 0)
    {
        Finish(index, false);
        return;
    }
    const uint64_t before = channel.done;
    channel.done += static_cast<uint64_t>(result);
    CountRate(static_cast<uint64_t>(result));
    if (index == receiveChannel && !channel.owned) OnReceiveProgress(channel.done);
    channel.state = StartStep;
    if (index == sendChannel || (delimiter == nullptr && !untilClose))
    {
        if (channel.done == channel.total || (index == receiveChannel && anyBytes)) Finish(index, true);
        return;
    }
    if (delimiter != nullptr)
    {
        if (FindDelimiter(channel, before)) return;
        if (!Grow(channel, maxUntilBytes + delimiterLength)) Finish(index, false);
        return;
    }
    if (channel.done > untilCloseLimit || !Grow(channel, untilCloseLimit + 1)) Finish(index, false);
}

bool ClsSocketData::FindDelimiter(Channel& channel, uint64_t searchFrom)
{
    // Only the new bytes, and the few before them that may begin it.
    const uint64_t from = searchFrom >= delimiterLength - 1 ? searchFrom - (delimiterLength - 1) : 0;
    const void* found = memmem(channel.data + from, channel.done - from, delimiter, delimiterLength);
    if (found == nullptr) return false;
    const uint64_t position = static_cast<const uint8_t*>(found) - channel.data;
    const uint64_t after = position + delimiterLength;
    const uint64_t extra = channel.done - after;
    if (extra > 0)
    {
        // Bytes still held back from before go after these.
        auto* kept = static_cast<uint8_t*>(malloc(extra + leftoverLength));
        if (kept == nullptr)
        {
            Finish(receiveChannel, false);
            return true;
        }
        memcpy(kept, channel.data + after, extra);
        if (leftoverLength > 0) memcpy(kept + extra, leftover, leftoverLength);
        free(leftover);
        leftover = kept;
        leftoverLength += extra;
    }
    channel.done = channel.total = position;
    Finish(receiveChannel, true);
    return true;
}

bool ClsSocketData::Grow(Channel& channel, uint64_t limit)
{
    if (channel.done < channel.total) return true;
    if (channel.total >= limit) return false;
    const uint64_t capacity = std::min(channel.total + std::min(channel.total, maxGrowthStep), limit);
    auto* grown = static_cast<uint8_t*>(realloc(channel.data, capacity));
    if (grown == nullptr) return false;
    channel.data = grown;
    channel.total = capacity;
    return true;
}

void ClsSocketData::Finish(int index, bool ok)
{
    channels[index].ok = ok;
    channels[index].state = Complete;
}

void ClsSocketData::Report(int index)
{
    Channel& channel = channels[index];
    const bool ok = channel.ok;
    const uint64_t done = channel.done;
    uint8_t* data = channel.data;
    channel.state = Idle;
    channel.done = channel.total = 0;
    channel.data = nullptr;
    channel.owned = false;
    if (done == 0 && data == nullptr && ok) return;
    if (index == sendChannel)
        OnSendComplete(ok, done, data);
    else
        OnReceiveComplete(ok, done, data);
}

void ClsSocketData::OnSent(int64_t result)
{
    Channel& channel = channels[sendChannel];
    if (channel.state != JudgeStep) return;
    channel.stepResult = result;
    Run(sendChannel);
}

void ClsSocketData::OnReceived(int64_t result)
{
    Channel& channel = channels[receiveChannel];
    if (channel.state != JudgeStep) return;
    channel.stepResult = result;
    Run(receiveChannel);
}

void ClsSocketData::OnClosed(int32_t reason)
{
    Channel& channel = channels[receiveChannel];
    const bool reportBody = untilClose && channel.state != Idle;
    const uint64_t done = channel.done;
    uint8_t* body = channel.data;
    if (reportBody)
    {
        channel.data = nullptr;
        channel.owned = false;
    }
    ResetChannels();
    if (reportBody) OnReceiveComplete(reason == 0 && PeerEndedStream(), done, body);
}

void ClsSocketData::ResetChannels()
{
    for (Channel& channel : channels)
    {
        if (channel.owned) free(channel.data);
        const bool busy = channel.busy;
        channel = Channel();
        channel.busy = busy;
    }
    free(leftover);
    leftover = nullptr;
    leftoverLength = 0;
    delimiter = nullptr;
    delimiterLength = 0;
    anyBytes = false;
    untilClose = false;
    untilCloseLimit = 0;
}
