#pragma once

#include <string>

// The GUI thread's side of the program: SDL's video and event subsystems and
// the loop that serves their events until a quit is asked for.

// Starts SDL with its own signal handlers off (the program has its own), on
// a window system (X11 or Wayland) unless SDL_VIDEODRIVER names a driver; a
// named display that refuses is asked again for up to two seconds. Without
// a usable display it starts the event subsystem alone, so the loop still
// runs; warning then says why the video subsystem did not start. False only
// when not even events can be served (error tells why).
[[nodiscard]] bool StartEventLoop(std::string& warning, std::string& error);

// Serves events on the calling thread until a quit arrives; returns its exit
// code (0 for a quit that named none).
int RunEventLoop();
// Serves the events waiting, waiting up to waitMs for the first; true when a
// quit arrived, with its exit code.
bool ServeEvents(int waitMs, int& exitCode);

// Asks the loop to end with the exit code; safe from any thread (not from a
// signal handler).
void PostQuit(int exitCode);

// Whether a Shift key and a Ctrl key are held now, as far as the window
// system has told SDL (it tells nothing before a window has had focus).
bool ShiftAndCtrlHeld();

void StopEventLoop();
