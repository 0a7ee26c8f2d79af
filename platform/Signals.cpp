#include "platform/Signals.h"

#include <atomic>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>
#include <pthread.h>
#include <thread>
#include <unistd.h>

static constexpr int fatalSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
static void (*reportWriter)(int) = nullptr;

static void OnFatalSignal(int number)
{
    // Only the first fatal signal writes; a second thread crashing meanwhile
    // must not overwrite the report being written. The test and the set are
    // one atomic step (lock-free, so safe in a handler): two threads crashing
    // at once cannot both pass.
    static std::atomic_flag reporting = ATOMIC_FLAG_INIT;
    if (!reporting.test_and_set()) reportWriter(number);
    signal(number, SIG_DFL);
    raise(number);
}

// One alternate stack per thread, given back when the thread ends.
class ClsSignalStack
{
public:
    ClsSignalStack()
    {
        stack_t stack{};
        stack.ss_sp = memory.get();
        stack.ss_size = size;
        sigaltstack(&stack, nullptr);
    }
    ~ClsSignalStack()
    {
        stack_t off{};
        off.ss_flags = SS_DISABLE;
        sigaltstack(&off, nullptr);
    }

private:
    static constexpr size_t size = 1 << 16;
    std::unique_ptr<char[]> memory = std::make_unique<char[]>(size);
};

void PrepareSignalStack()
{
    thread_local ClsSignalStack stack;
}

void InstallFatalSignalHandlers(void (*writeReport)(int))
{
    reportWriter = writeReport;
    PrepareSignalStack();
    struct sigaction action
    {
    };
    action.sa_handler = OnFatalSignal;
    action.sa_flags = SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (int number : fatalSignals)
        sigaction(number, &action, nullptr);
}

static sigset_t QuitSignals()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    return set;
}

// A process forked from this one (the window system's own message box, which
// SDL shows in a child of its own) takes no part in the orderly quit: with
// the signals left blocked it would outlive the program, deaf to the SIGTERM
// that EndProcessAtOnce sends it and to a terminal's Ctrl+C.
static void UnblockQuitSignalsInChild()
{
    sigset_t set = QuitSignals();
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

void BlockQuitSignals()
{
    sigset_t set = QuitSignals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    pthread_atfork(nullptr, nullptr, UnblockQuitSignalsInChild);
}

void WatchQuitSignals(void (*onQuit)())
{
    std::thread(
        [onQuit]
        {
            PrepareSignalStack();
            sigset_t set = QuitSignals();
            for (;;)
            {
                int number = 0;
                if (sigwait(&set, &number) == 0) onQuit();
            }
        })
        .detach();
}

// The processes this one started: a box shown by a program of the window
// system's (SDL asks zenity) would stay on screen without its parent.
static void EndChildren()
{
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error))
    {
        std::ifstream children(task.path() / "children");
        for (pid_t child = 0; children >> child;)
            kill(child, SIGTERM);
    }
}

void EndProcessAtOnce(int exitCode)
{
    EndChildren();
    _exit(exitCode);
}
