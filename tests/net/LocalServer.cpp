/*
 * Runs a Python test server script as a child process and learns its listening ports from the
 * child's standard output. Start joins two close-on-exec pipes to the child: its stdout, which is
 * read here byte by byte for "port N" lines, and its stdin, whose write end is kept as the gate so
 * that each OpenGate sends one newline. Stop closes the gate, sends SIGTERM and reaps the child,
 * and Start calls it itself when too few ports arrive. SharedHttpsServer starts one such server
 * per process, with the test CA trusted first.
 */
#include "LocalServer.h"
#include "TestHooks.h"

#include "TestCertificates.h"

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

bool ClsLocalServer::Start(const std::string& script, const std::vector<std::string>& arguments,
                           size_t listeners)
{
    int pipeFds[2];
    int gateFds[2];
    // Close-on-exec keeps the parent's pipe ends out of the child. The dup2 file actions give the
    // child stdin and stdout without that flag, because a descriptor made by dup2 never carries
    // it.
    if (pipe2(pipeFds, O_CLOEXEC) != 0) return false;
    if (pipe2(gateFds, O_CLOEXEC) != 0)
    {
        close(pipeFds[0]);
        close(pipeFds[1]);
        return false;
    }
    // Debian's own interpreter: a python3 found first on PATH may be a shim
    // that costs a second at every start.
    static constexpr const char* python = "/usr/bin/python3";
    std::vector<std::string> words = {python, NetTestSupportFolder() + "/" + script};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, gateFds[0], STDIN_FILENO);
    pid_t child = -1;
    const int spawned = posix_spawn(&child, python, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent drops the child's ends so that a read below sees end of file, rather than
    // blocking, once the child exits.
    close(pipeFds[1]);
    close(gateFds[0]);
    if (spawned != 0)
    {
        close(pipeFds[0]);
        close(gateFds[1]);
        return false;
    }
    pid = child;
    gate = gateFds[1];
    std::string line;
    pollfd entry{pipeFds[0], POLLIN, 0};
    char byte = 0;
    // Reading stops after 10 s of silence, at end of file or error, or once enough ports are in.
    // For example, the output "port 8443\n" with one listener pushes 8443 and ends the loop.
    while (ports.size() < listeners && poll(&entry, 1, 10000) == 1 && read(pipeFds[0], &byte, 1) == 1)
    {
        if (byte != '\n')
        {
            line += byte;
            continue;
        }
        unsigned value = 0;
        // A line of any other form, a zero port or a port above 65535 ends reading early, which
        // leaves too few ports.
        if (std::sscanf(line.c_str(), "port %u", &value) != 1 || value == 0 || value > 65535) break;
        ports.push_back(static_cast<uint16_t>(value));
        line.clear();
    }
    close(pipeFds[0]);
    if (ports.size() == listeners) return true;
    // Stop kills and reaps the child and clears any ports already read.
    Stop();
    return false;
}

bool ClsLocalServer::OpenGate()
{
    return gate >= 0 && write(gate, "\n", 1) == 1;
}

void ClsLocalServer::Stop()
{
    // Closing the gate first gives a script that reads its stdin an end of file.
    if (gate >= 0) close(gate);
    gate = -1;
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    int status = 0;
    // Blocks until the child exits, so no zombie is left behind.
    waitpid(pid, &status, 0);
    pid = -1;
    ports.clear();
}

ClsLocalServer* SharedHttpsServer()
{
    static ClsLocalServer server;
    // The lambda runs only on the first call. A failed start is remembered, so every later call
    // returns null.
    static const bool started = []
    {
        const ClsTestCertificates& certificates = ClsTestCertificates::Get();
        certificates.TrustTestCa();
        return certificates.ok && server.Start("http_server.py", {"--port", std::to_string(TestHttpsPort()),
                                                                  "--cert", certificates.Pem("server"),
                                                                  "--key", certificates.Key("server")});
    }();
    return started ? &server : nullptr;
}
