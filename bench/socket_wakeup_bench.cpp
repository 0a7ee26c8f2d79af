// Time from a server's reply to its callback on the core thread: with the
// readiness wake-up, against the application timer's 500 ms tick alone.
#include "ScriptedPeer.h"

#include "foundation/MessageLoop.h"
#include "foundation/Timer.h"
#include "net/NetHooks.h"
#include "net/SocketData.h"
#include "net/SocketWakeUp.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <memory>

namespace
{

// Gate-and-write pairs scripted for the peer: more than either benchmark's fixed iteration count,
// so the script never runs out.
constexpr int kReplies = 100000;
constexpr int32_t kTickMs = 500;

// Receives one byte at a time, each started from the last one's completion.
class ClsByteReader : public ClsSocketData
{
public:
    ClsEvent connected;
    ClsEvent received;

protected:
    void OnConnected(int32_t) override
    {
        connected.Set();
        Next();
    }
    void OnClosed(int32_t) override {}
    void OnSendComplete(bool, uint64_t, const uint8_t*) override {}
    // The next one-byte receive is started before received is set, so it is already waiting when
    // the benchmark opens the next gate.
    void OnReceiveComplete(bool, uint64_t, uint8_t*) override
    {
        Next();
        received.Set();
    }

private:
    void Next()
    {
        // A refused receive also sets received, so the waiting thread wakes instead of waiting out
        // its 5 s.
        if (!ReceiveExact(&byte, 1)) received.Set();
    }
    uint8_t byte = 0;
};

// The core loop with the application's tick, which polls the sockets.
class ClsCore : public ClsMessageTarget
{
public:
    explicit ClsCore(bool wakeUp) : wakeUp(wakeUp)
    {
        loop.Start(0);
        timer.Start(&loop, this, 0, kTickMs);
    }
    ~ClsCore() override
    {
        Run(
            [this]
            {
                reader.reset();
                StopSocketWakeUp();
            });
        timer.Stop();
        Detach();
        loop.Stop();
    }

    // Work crosses to the core thread as message 1; if the loop refuses the send, the work is
    // dropped.
    void Run(std::function<void()> work)
    {
        pending = std::move(work);
        if (!loop.Send(this, 1, 0)) pending = nullptr;
    }
    bool OnMessage(int32_t message, uint64_t) override
    {
        // Message 0 is the timer's tick, started in the constructor with kTickMs; any other
        // message runs the pending work.
        if (message == 0) return PollSockets();
        pending();
        return true;
    }

    void Connect(uint16_t port)
    {
        Run(
            [&]
            {
                // When the wake-up cannot start, no reader is made and connecting stays false,
                // which the benchmark reports as no connection.
                if (wakeUp && !StartSocketWakeUp(loop)) return;
                reader = std::make_unique<ClsByteReader>();
                if (reader->Open(false, true))
                    connecting = reader->Connect(ClsString::FromText("127.0.0.1"), port, NetStepTimeoutMs());
            });
    }

    bool wakeUp;
    bool connecting = false;
    std::unique_ptr<ClsByteReader> reader;

private:
    ClsMessageLoop loop;
    ClsTimer timer;
    std::function<void()> pending;
};

void ReplyToCallback(benchmark::State& state, bool wakeUp)
{
    // Each reply is a gate and then one byte. The peer holds at the gate until OpenGate, so each
    // iteration releases exactly one byte.
    std::vector<ClsPeerAction> script;
    for (int i = 0; i < kReplies; ++i)
    {
        script.push_back({ClsPeerAction::Gate, ""});
        script.push_back({ClsPeerAction::Write, "x"});
    }
    ClsScriptedPeer peer(std::move(script));
    ClsCore core(wakeUp);
    core.Connect(peer.Port());
    if (!core.connecting || !core.reader->connected.WaitFor(5000))
    {
        state.SkipWithError("no connection");
        return;
    }
    for (auto _ : state)
    {
        // Timed from opening the gate to the callback's event, and reported as manual time.
        const auto start = std::chrono::steady_clock::now();
        peer.OpenGate();
        if (!core.reader->received.WaitFor(5000))
        {
            state.SkipWithError("no reply");
            break;
        }
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
}

void BM_ReplyToCallbackWithWakeUp(benchmark::State& state)
{
    ReplyToCallback(state, true);
}

void BM_ReplyToCallbackTickOnly(benchmark::State& state)
{
    ReplyToCallback(state, false);
}

} // namespace

BENCHMARK(BM_ReplyToCallbackWithWakeUp)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(2000);
// Eight iterations for the tick-only case, since each may wait up to one 500 ms tick: at most
// about 4 s in all.
BENCHMARK(BM_ReplyToCallbackTickOnly)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(8);
