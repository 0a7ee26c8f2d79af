#pragma once

// Makes the calling audio thread time-critical where the system allows it.
// A refusal is logged once per process; the thread then runs at normal
// priority. Called as a thread starts, before its real-time work.
void RaiseAudioThreadPriority();
