#include "ScriptedPeer.h"

#include <arpa/inet.h>
#include <chrono>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <unistd.h>

ClsScriptedPeer::ClsScriptedPeer(std::vector<ClsPeerAction> actions, const std::string& certificate,
                                 const std::string& key)
    : script(std::move(actions))
{
    // A failed socket call leaves -1 here, and the bind below then fails.
    listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    // Port zero in the address asks the system for a free port, and getsockname reads the chosen
    // port back. The listen backlog is 4.
    if (bind(listener, reinterpret_cast<sockaddr*>(&address), size) != 0 || listen(listener, 4) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size) != 0)
    {
        // No thread is started on failure, so done stays false and WaitDone returns false only
        // after its timeout.
        Fail("cannot listen");
        return;
    }
    port = ntohs(address.sin_port);
    if (!certificate.empty())
    {
        context = SSL_CTX_new(TLS_server_method());
        if (SSL_CTX_use_certificate_chain_file(context, certificate.c_str()) != 1 ||
            SSL_CTX_use_PrivateKey_file(context, key.c_str(), SSL_FILETYPE_PEM) != 1)
        {
            Fail("cannot load the certificate");
            return;
        }
    }
    // The thread starts last, so Run sees the port and the context already set.
    thread = std::thread([this] { Run(); });
}

ClsScriptedPeer::~ClsScriptedPeer()
{
    {
        std::lock_guard lock(mutex);
        // Ending is set under the lock before the notify, so a Gate or Hold wait cannot miss it.
        ending = true;
    }
    changed.notify_all();
    // Wakes an accept or a read that still waits.
    shutdown(listener, SHUT_RDWR);
    {
        std::lock_guard lock(mutex);
        // Run writes connection under the same lock. Shutting it down makes a blocked recv or
        // SSL_read return.
        if (connection >= 0) shutdown(connection, SHUT_RDWR);
    }
    // After the join only this thread touches tls and connection.
    if (thread.joinable()) thread.join();
    if (tls) SSL_free(tls);
    if (context) SSL_CTX_free(context);
    if (connection >= 0) close(connection);
    close(listener);
}

void ClsScriptedPeer::OpenGate()
{
    {
        std::lock_guard lock(mutex);
        ++gatesOpen;
    }
    changed.notify_all();
}

bool ClsScriptedPeer::WaitDone(int32_t timeoutMs)
{
    std::unique_lock lock(mutex);
    // Returns false on timeout or when any step recorded a failure.
    changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return done; });
    return done && failure.empty();
}

std::string ClsScriptedPeer::Failure()
{
    std::lock_guard lock(mutex);
    return failure;
}

std::string ClsScriptedPeer::Received()
{
    std::lock_guard lock(mutex);
    return received;
}

void ClsScriptedPeer::Fail(const std::string& what)
{
    std::lock_guard lock(mutex);
    // Only the first failure is kept, because later ones usually follow from it.
    if (failure.empty()) failure = what;
}

void ClsScriptedPeer::Run()
{
    const int accepted = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    {
        std::lock_guard lock(mutex);
        connection = accepted;
    }
    bool ok = accepted >= 0;
    if (!ok) Fail("accept failed");
    if (ok && context)
    {
        tls = SSL_new(context);
        SSL_set_fd(tls, accepted);
        ok = SSL_accept(tls) == 1;
        if (!ok) Fail("TLS handshake failed");
    }
    // The script stops at the first step that returns false.
    for (size_t i = 0; ok && i < script.size(); ++i)
        ok = Play(script[i]);
    {
        std::lock_guard lock(mutex);
        done = true;
    }
    changed.notify_all();
}

int64_t ClsScriptedPeer::ReadSome(char* buffer, size_t size)
{
    if (tls) return SSL_read(tls, buffer, static_cast<int>(size));
    return recv(connection, buffer, size, 0);
}

bool ClsScriptedPeer::WriteAll(const std::string& bytes)
{
    size_t written = 0;
    while (written < bytes.size())
    {
        const int64_t n =
            tls ? SSL_write(tls, bytes.data() + written, static_cast<int>(bytes.size() - written))
                : send(connection, bytes.data() + written, bytes.size() - written, MSG_NOSIGNAL);
        // A zero or negative result means the client is gone or the TLS layer failed.
        if (n <= 0) return false;
        written += static_cast<size_t>(n);
    }
    return true;
}

bool ClsScriptedPeer::Play(const ClsPeerAction& action)
{
    char buffer[65536];
    switch (action.kind)
    {
    case ClsPeerAction::Expect:
    {
        std::string got;
        while (got.size() < action.bytes.size())
        {
            const int64_t n = ReadSome(buffer, action.bytes.size() - got.size());
            // End of stream or an error stops the read. The comparison below then fails and
            // reports what did arrive.
            if (n <= 0) break;
            got.append(buffer, static_cast<size_t>(n));
        }
        {
            std::lock_guard lock(mutex);
            // Partial bytes are kept in received as well, so Received shows them even when the
            // step fails.
            received += got;
        }
        if (got == action.bytes) return true;
        Fail("expected \"" + action.bytes + "\", read \"" + got + "\"");
        return false;
    }
    case ClsPeerAction::ExpectSome:
    case ClsPeerAction::ReadToEnd:
        while (true)
        {
            const int64_t n = ReadSome(buffer, sizeof buffer);
            // ReadToEnd succeeds on any end of the stream; ExpectSome fails when nothing came.
            if (n <= 0) return action.kind == ClsPeerAction::ReadToEnd || (Fail("nothing to read"), false);
            std::lock_guard lock(mutex);
            received.append(buffer, static_cast<size_t>(n));
            if (action.kind == ClsPeerAction::ExpectSome) return true;
        }
    case ClsPeerAction::ExpectCloseNotify:
        while (tls)
        {
            const int n = SSL_read(tls, buffer, sizeof buffer);
            if (n > 0) continue;
            // SSL_ERROR_ZERO_RETURN means the client's close_notify arrived. A bare end of stream,
            // an error, or a connection without TLS fails the step.
            if (SSL_get_error(tls, n) == SSL_ERROR_ZERO_RETURN) return true;
            break;
        }
        Fail("no close_notify");
        return false;
    case ClsPeerAction::Write:
        if (WriteAll(action.bytes)) return true;
        Fail("write failed");
        return false;
    case ClsPeerAction::Gate:
    {
        std::unique_lock lock(mutex);
        // Openings are counted, so one made before the script reaches its gate is not lost, and
        // each Gate uses up one. Ending stops the script.
        changed.wait(lock, [this] { return gatesOpen > 0 || ending; });
        --gatesOpen;
        return !ending;
    }
    case ClsPeerAction::Hold:
    {
        std::unique_lock lock(mutex);
        // Hold returns only when the destructor sets ending.
        changed.wait(lock, [this] { return ending; });
        return true;
    }
    case ClsPeerAction::CloseNotify:
        // SSL_shutdown sends close_notify, and the fallthrough then shuts the sending side as Fin
        // does.
        if (tls) SSL_shutdown(tls);
        [[fallthrough]];
    case ClsPeerAction::Fin:
        shutdown(connection, SHUT_WR);
        return true;
    case ClsPeerAction::Reset:
    {
        // Lingering on with a zero timeout makes close send a reset instead of a FIN.
        const linger abort{1, 0};
        setsockopt(connection, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
        // The lock keeps the destructor from reading the descriptor mid-close, and -1 stops it
        // from closing it a second time.
        std::lock_guard lock(mutex);
        close(connection);
        connection = -1;
        return true;
    }
    }
    return false;
}
