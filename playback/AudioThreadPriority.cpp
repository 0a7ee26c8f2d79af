/*
 * Asks for real-time scheduling of the calling thread and logs the first refusal only.
 */
#include "playback/AudioThreadPriority.h"

#include "foundation/Log.h"
#include "platform/RealtimeThread.h"

#include <atomic>
#include <string>

void RaiseAudioThreadPriority()
{
    static std::atomic<bool> refusalLogged{false};
    std::string error;
    if (RequestRealtimePriority(error)) return;
    // Only the first caller on any thread sees false and logs.
    if (!refusalLogged.exchange(true))
        ClsLog::Printf("Audio threads run at normal priority: real-time scheduling refused (%s)\n", error.c_str());
}
