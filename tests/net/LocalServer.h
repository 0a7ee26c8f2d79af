#pragma once
#include <cstdint>
#include <string>
#include <vector>

// A test server script (Python, from the support folder) run as a child
// process on 127.0.0.1; it prints one "port N" line for each of its
// listeners once they listen, and may wait for the test's word on its
// standard input (a line for each OpenGate). Stopped (and waited for) by
// Stop or the destructor.
class ClsLocalServer
{
public:
    ClsLocalServer() = default;
    ~ClsLocalServer() { Stop(); }
    ClsLocalServer(const ClsLocalServer&) = delete;
    ClsLocalServer& operator=(const ClsLocalServer&) = delete;

    // False when the script does not name its listeners' ports within 10 s.
    [[nodiscard]] bool Start(const std::string& script, const std::vector<std::string>& arguments,
                             size_t listeners = 1);
    void Stop();
    uint16_t Port(size_t listener = 0) const { return ports.at(listener); }
    // Lets a script that waits on its gate go on.
    [[nodiscard]] bool OpenGate();

private:
    int pid = -1;
    int gate = -1;
    std::vector<uint16_t> ports;
};

// The HTTPS test server (http_server.py) on the test HTTPS port with the test
// CA trusted, started once per process; null when it cannot start.
ClsLocalServer* SharedHttpsServer();
