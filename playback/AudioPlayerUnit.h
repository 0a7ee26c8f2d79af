#pragma once
#include "platform/RealtimeMutex.h"
#include "playback/AudioUnit.h"

// What a player needs of an output: the root of its graph, played from its
// own thread. Whoever renders through the unit or changes the graph below it
// holds Mutex(); the output renders each buffer under it.
class ClsAudioPlayerUnit : public ClsAudioUnit
{
public:
    // Stops playing (when playing) and closes the source and so the whole
    // graph below. Once it returns no buffer is rendered until the next Play.
    virtual void Stop() = 0;
    // Null detaches.
    virtual void SetSource(ClsAudioUnit* unit) = 0;
    virtual bool IsPlaying() = 0;
    // Starts rendering from position 0; true at once when already playing.
    // False when the output has no device to play on.
    [[nodiscard]] virtual bool Play() = 0;
    // Frames rendered since Play: ahead of what is heard by the queued
    // buffers and the device's own latency.
    virtual uint64_t Position() = 0;

    // An output is closed by stopping it.
    void Close() final { Stop(); }

    ClsRealtimeMutex& Mutex() { return mutex; }

protected:
    ClsRealtimeMutex mutex;
};
