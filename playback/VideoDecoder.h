#pragma once
#include "foundation/List.h"
#include "foundation/MessageLoop.h"
#include "foundation/String.h"
#include "playback/VideoFrameClock.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

class ClsVideoRenderer;
struct ClsVideoStreamState;

// Plays the VP8 or VP9 video track of a WebM file in a loop on its own
// message loop, frame by frame on deadlines counted from the first
// renderer's attach, and hands the frames to the attached renderers. It runs only while a renderer is attached. Open
// and Close are called on the core thread while no renderer is attached.
class ClsVideoDecoder : public ClsMessageTarget
{
public:
    // The frame timer's id on the decoder's loop.
    static constexpr int32_t frameTimerId = 1;

    ClsVideoDecoder();
    ~ClsVideoDecoder() override;

    // Closes what was open; false when the file is missing, is not WebM or
    // has no VP8 or VP9 track that libvpx accepts.
    [[nodiscard]] bool Open(const ClsString& path);
    void Close();
    bool IsOpen() const { return open; }
    const ClsString& Path() const { return path; }
    // Frames per second of the open track; not above 0 when unknown.
    double FrameRate() const;
    // Milliseconds between frame steps while playing.
    int32_t FrameIntervalMs() const;
    // True while the frame timer runs.
    bool IsPlaying() const { return frameTimer.IsRunning(); }

    // The first renderer starts the frame timer and the last one stops it.
    void AddRenderer(ClsVideoRenderer* renderer);
    // False when the renderer was not attached. Returns once no frame step
    // can reach it any more.
    bool RemoveRenderer(ClsVideoRenderer* renderer);

    // One frame step, on the decoder's loop thread: the frames that fell due
    // since the last step, at least one, of which only the last is shown.
    bool OnMessage(int32_t message, uint64_t param) override;

    // A test's seam, never set by the program: when set, each frame step
    // calls it at its end, so that a test waits for the decoder instead of
    // polling what it shows.
    static inline std::atomic<void (*)()> afterFrameStep{nullptr};

private:
    // Decodes frames until one gives a picture, handed out when show is
    // set; false when the file has nothing left to show.
    bool ShowNextFrame(bool show);
    void StopThreads();

    ClsMessageLoop loop;
    ClsVideoFrameTimer frameTimer;
    std::mutex rendererLock;
    ClsList<ClsVideoRenderer*> renderers;
    bool open = false;
    ClsString path;
    std::unique_ptr<ClsVideoStreamState> stream;
};
