/*
 * Records each socket callback in the public vectors, then runs the test's hook for that callback,
 * so that a test can start the next transfer from inside a completion. The depth and deepest
 * counters measure how far receive completions nest.
 */
#include "RecordingSocket.h"

#include "SocketPump.h"

#include "net/NetHooks.h"

#include <cstdlib>
#include <gtest/gtest.h>

ClsRecordingSocket::~ClsRecordingSocket()
{
    Close();
}

void ClsRecordingSocket::OnConnected(int32_t result)
{
    connects.push_back(result);
    if (afterConnect) afterConnect(*this);
}

void ClsRecordingSocket::OnReceived(int64_t result)
{
    if (result > 0) ++reads;
    ClsSocketData::OnReceived(result);
}

void ClsRecordingSocket::OnClosed(int32_t reason)
{
    // The base's OnClosed may destroy this socket, so the recording and the hook run only while
    // the guard reports it still alive.
    ClsAlive alive(*this);
    ClsSocketData::OnClosed(reason);
    if (!alive) return;
    closes.push_back(reason);
    if (afterClose) afterClose(*this);
}

void ClsRecordingSocket::OnSendComplete(bool ok, uint64_t length, const uint8_t* data)
{
    sends.push_back({ok, std::string(reinterpret_cast<const char*>(data), length)});
}

void ClsRecordingSocket::OnReceiveComplete(bool ok, uint64_t length, uint8_t* data)
{
    ++depth;
    deepest = std::max(deepest, depth);
    receives.push_back({ok, data ? std::string(reinterpret_cast<const char*>(data), length) : std::string()});
    // A buffer that did not come from ReceiveExactly is freed here once its bytes are copied.
    if (data != exactBuffer.data()) free(data);
    ClsAlive alive(*this);
    if (afterReceive) afterReceive(*this);
    // The hook may destroy the socket, so depth is touched only while it lives. A nested
    // completion raises deepest to 2.
    if (alive) --depth;
}

void ConnectAndWait(ClsRecordingSocket& socket, const char* host, uint16_t port, bool tls)
{
    ASSERT_TRUE(socket.Open(tls, true));
    // A Connect that fails at once leaves connects empty, and the caller's check of connects
    // reports that failure.
    if (!socket.Connect(ClsString::FromText(host), port, NetStepTimeoutMs())) return;
    ASSERT_TRUE(PumpSocketsUntil([&] { return !socket.connects.empty(); }));
}

bool ClsRecordingSocket::ReceiveExactly(uint64_t length)
{
    exactBuffer.assign(length, 0);
    return ReceiveExact(exactBuffer.data(), length);
}
