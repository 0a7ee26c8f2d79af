#pragma once
#include "foundation/Thread.h"
#include "platform/RealtimeMutex.h"
#include "playback/AudioRing.h"
#include "playback/AudioUnit.h"
#include "playback/RollingAverage.h"

#include <atomic>

// Reads its source ahead on a fill thread of its own, into a ring of half a
// second, so that the output thread only copies: decoding and stretching take
// a varying time that must not fall into the output's 50 ms cycle. Measures
// how often the output found too little in the ring.
//
// The owner makes the ring and the fill thread with Prepare on its own
// thread, which starts reading the source ahead from the position the output
// will render next, so that the first read finds audio waiting. Close stops
// the thread and frees the ring.
class ClsAudioDoubleBufferUnit : public ClsThread, public ClsAudioUnit
{
public:
    static constexpr uint64_t ringFrames = 22050;
    // Every read wakes the filler, which tops the ring up by fillFrames
    // while fewer than topUpBelowFrames are queued: so while playing the
    // ring holds 3,200 to 8,100 frames.
    static constexpr uint64_t topUpBelowFrames = 5400;
    static constexpr uint64_t fillFrames = 2700;
    // The longest a read waits for the filler before it plays silence.
    static constexpr int64_t lateWaitMs = 20;

    ~ClsAudioDoubleBufferUnit() override;

    // Makes the ring and starts the fill thread reading the source from the
    // position on, unless it runs; also resets the late measure. Called with
    // the output's mutex held or while the output is not playing. False
    // (logged) when the ring cannot be had.
    [[nodiscard]] bool Prepare(uint64_t position);

    // Held by the fill thread while it renders the source; whoever changes
    // the chain below this unit takes it too, after the output's mutex. The
    // output thread only ever tries it, never waits for it.
    ClsRealtimeMutex& RenderLock() { return renderLock; }

    // The highest fraction of late reads over any window of reads since
    // Prepare; 0 until a window is full.
    double LateMeasure() const { return lateMeasure.load(); }
    // The last window of read outcomes (1 late, 0 on time); the rendering
    // thread's.
    const ClsRollingAverage<int>& LateRecord() const { return lateRecord; }
    // Frames read ahead and not yet played.
    uint64_t QueuedFrames() const { return ring.QueuedFrames(); }

    // Copies the next frames out of the ring, whatever the position: the
    // ring holds the frames that follow the last ones read. A read that has
    // to wait for the filler counts late, once, and after lateWaitMs it plays
    // silence for what is missing. False without a source, and with silence
    // (counted late) while the fill thread does not run.
    bool Render(uint64_t position, ClsAudioBlock& block) override;
    // The source is at its end and the ring is empty.
    bool AtEnd() override;
    void Close() override;

    // Plain fields of the owner's, set while the fill thread does not run or
    // under the render lock. Priority: 1 time critical, -1 lowest, 0 as is.
    ClsAudioUnit* source = nullptr;
    int32_t priority = 0;

    // A test's seam, never set by the program: when set, the fill thread
    // calls it after each fill step, so that a test waits for the fillers
    // instead of polling their rings.
    static inline std::atomic<void (*)()> afterFillStep{nullptr};

protected:
    void OnThreadStart() override;
    // One fill step, once per wake.
    void Step() override;

private:
    void Fill();
    void FillPiece();
    // The source's end as last seen under the render lock; seen afresh when
    // the lock is free.
    bool SourceAtEnd();
    void RecordRead(bool late);

    ClsAudioRing ring;
    ClsRealtimeMutex renderLock;
    ClsEvent fillDone;
    // Set by Prepare before the fill thread starts; then the fill thread's.
    uint64_t fillPosition = 0;
    std::atomic<bool> sourceEnded{false};
    ClsAudioBlock fillBlock;
    ClsRollingAverage<int> lateRecord;
    std::atomic<double> lateMeasure{0.0};
};
