#pragma once

// Signals that end the program. Call these on the main thread before any
// other thread starts, so that every thread inherits the signal mask.

// SIGSEGV, SIGBUS, SIGILL, SIGFPE and SIGABRT run writeReport (with the
// signal number) on an alternate stack, so that a stack overflow is reported
// too, and then end the process by the same signal. writeReport must be
// async-signal-safe.
void InstallFatalSignalHandlers(void (*writeReport)(int signalNumber));

// Gives the calling thread an alternate signal stack of its own; the main
// thread gets one from InstallFatalSignalHandlers.
void PrepareSignalStack();

// SIGTERM and SIGINT (logout, Ctrl+C) ask for an orderly quit instead of
// ending the process: they are blocked in every thread, and one watching
// thread calls onQuit (not in a signal handler) each time one arrives. A
// child forked later starts with them unblocked again.
void BlockQuitSignals();
void WatchQuitSignals(void (*onQuit)());

// Ends the process at once with the exit code, running no exit handlers,
// after asking the processes it started to end (SIGTERM): for a quit that
// arrives while nothing can shut the program down in order (a box before the
// event loop holds the main thread). Safe from any thread, not from a
// signal handler.
[[noreturn]] void EndProcessAtOnce(int exitCode);
