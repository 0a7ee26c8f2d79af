#pragma once
#include "net/SocketData.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// A socket that records what it is told. A test may hang actions on the
// completions to start the next transfer from inside them.
class ClsRecordingSocket : public ClsSocketData
{
public:
    struct Completion
    {
        bool ok;
        std::string bytes;
    };

    ~ClsRecordingSocket() override;

    std::vector<int32_t> connects;
    std::vector<Completion> sends;
    std::vector<Completion> receives;
    std::vector<int32_t> closes;
    // Socket reads that brought bytes, and the deepest nesting of
    // OnReceiveComplete seen.
    int32_t reads = 0;
    int32_t depth = 0;
    int32_t deepest = 0;
    std::function<void(ClsRecordingSocket&)> afterConnect;
    std::function<void(ClsRecordingSocket&)> afterReceive;
    std::function<void(ClsRecordingSocket&)> afterClose;

protected:
    void OnConnected(int32_t result) override;
    void OnReceived(int64_t result) override;
    void OnClosed(int32_t reason) override;
    void OnSendComplete(bool ok, uint64_t length, const uint8_t* data) override;
    void OnReceiveComplete(bool ok, uint64_t length, uint8_t* data) override;

public:
    // ReceiveExact into a buffer of the recorder's own.
    [[nodiscard]] bool ReceiveExactly(uint64_t length);

private:
    std::vector<uint8_t> exactBuffer;
};

// Opens the socket, connects it to host and port and pumps until the
// outcome, which the socket's connects hold.
void ConnectAndWait(ClsRecordingSocket& socket, const char* host, uint16_t port, bool tls);
