#pragma once
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct ssl_ctx_st;
struct ssl_st;

// One step of a scripted peer's part in a connection.
struct ClsPeerAction
{
    enum Kind
    {
        Expect,            // read exactly these bytes; anything else fails the script
        ExpectSome,        // read once, whatever comes
        ReadToEnd,         // read until the client ends its stream
        ExpectCloseNotify, // TLS: read until the client's close_notify
        Write,             // send these bytes
        Gate,              // wait until the test opens the next gate
        Hold,              // keep the connection open, silent, until the peer ends
        Fin,               // shut the sending side (with TLS: without close_notify)
        CloseNotify,       // TLS: send close_notify, then shut the sending side
        Reset,             // end the connection with a reset
    };
    Kind kind;
    std::string bytes;
};

// A byte-level server for socket tests: it listens on 127.0.0.1 at a port
// the system picks, accepts one connection (with TLS when a certificate is
// given) and plays its script on it, on a thread of its own.
class ClsScriptedPeer
{
public:
    explicit ClsScriptedPeer(std::vector<ClsPeerAction> script, const std::string& certificate = {},
                             const std::string& key = {});
    ~ClsScriptedPeer();
    ClsScriptedPeer(const ClsScriptedPeer&) = delete;
    ClsScriptedPeer& operator=(const ClsScriptedPeer&) = delete;

    uint16_t Port() const { return port; }
    void OpenGate();
    // Waits until the script has run to its end (true) or failed.
    bool WaitDone(int32_t timeoutMs);
    // What went wrong; empty while all is well.
    std::string Failure();
    // Everything read from the client so far.
    std::string Received();

private:
    void Run();
    bool Play(const ClsPeerAction& action);
    int64_t ReadSome(char* buffer, size_t size);
    bool WriteAll(const std::string& bytes);
    void Fail(const std::string& what);

    std::vector<ClsPeerAction> script;
    int listener = -1;
    int connection = -1;
    uint16_t port = 0;
    ssl_ctx_st* context = nullptr;
    ssl_st* tls = nullptr;
    std::mutex mutex;
    std::condition_variable changed;
    int32_t gatesOpen = 0;
    bool ending = false;
    bool done = false;
    std::string failure;
    std::string received;
    std::thread thread;
};
