/*
 * Turns window input from the GUI thread into display messages on the core loop, handles them on
 * the core thread against the root view, and passes built display lists to the render thread. The
 * GUI-side handlers record positions, sizes and velocities under the mutex. Resize and move are
 * coalesced through pending flags, press, release and wheel carry heap data, and close and text
 * questions carry a shared Reply the GUI thread waits on. OnMessage snapshots root under the mutex
 * and then works on the views outside it. Rebuild swaps a fresh list in and wakes the render
 * thread; RenderFrame takes that list, renders it unlocked, and puts it back only when no newer
 * one arrived.
 */
#include "toolkit/Display.h"

#include "platform/TickClock.h"
#include "toolkit/Application.h"
#include "graphics/Draw.h"
#include "toolkit/FileDialogFlag.h"
#include "toolkit/KeyboardManager.h"
#include "toolkit/DisplayView.h"

#include <algorithm>
#include <condition_variable>

namespace
{
// A wait for the core thread looks at the tick clock at least this often
// and shows the frames that arrived meanwhile.
constexpr int64_t answerPollMs = 16;
} // namespace

// Shared by the asking GUI thread and the answering core thread, so that an
// answer that comes after the GUI thread gave up lands in memory that lives.
struct ClsDisplay::Reply
{
    std::mutex mutex;
    std::condition_variable answered;
    // Written by Answer under the reply mutex; both the loop in Ask and its wait predicate read
    // it, so an answer that lands before the wait begins is not missed.
    bool done = false;
    // The keyboard command Answer runs for any message other than closeMessage.
    int32_t command = 0;
    bool allowed = false;
    std::string text;
};

// The render thread is only constructed here; it first runs when Bind starts it.
ClsDisplay::ClsDisplay() : renderThread(*this) {}

ClsDisplay::~ClsDisplay()
{
    Detach();
    // Stop returns at once when the thread was never started or Unbind already stopped it.
    renderThread.Stop();
}

void ClsDisplay::Bind(ClsDisplayView* view)
{
    {
        // Root is set before the view learns its display and before the render thread starts, so
        // the first frame already sees it.
        std::lock_guard lock(mutex);
        root = view;
    }
    if (view != nullptr) view->SetDisplay(this);
    renderThread.Start();
}

void ClsDisplay::Unbind()
{
    ClsDisplayView* former = nullptr;
    {
        // Clearing root first makes every core-thread handler that snapshots it afterwards find
        // nullptr and leave the views alone.
        std::lock_guard lock(mutex);
        former = root;
        root = nullptr;
    }
    // Unlinked views no longer reach Rebuild through RequestRedraw; the render thread is joined
    // only after that.
    if (former != nullptr) former->SetDisplay(nullptr);
    renderThread.Stop();
    Detach();
}

bool ClsDisplay::PostToCore(int32_t message, uint64_t param)
{
    ClsApplication* application = ClsApplication::Current();
    // False when there is no application or the core loop refuses the post; callers that allocated
    // data must then free it themselves.
    return application != nullptr && application->CoreLoop().Post(this, message, param);
}

template <class Data> bool ClsDisplay::PostOwned(int32_t message, Data* data)
{
    // Ownership passes to the handler only on a successful post, so neither path leaks the data.
    if (PostToCore(message, reinterpret_cast<uint64_t>(data))) return true;
    delete data;
    return false;
}

bool ClsDisplay::ShouldShow()
{
    if (FileDialogOpen()) return false;
    std::lock_guard lock(mutex);
    // A monitorSelection of 0 selects no monitor, so the window is not shown even with
    // showExternalAlways set.
    return root != nullptr && root->showExternalAlways.load() && root->monitorSelection.load() != 0;
}

bool ClsDisplay::PostShown(bool shown)
{
    if (FileDialogOpen()) return false;
    {
        std::lock_guard lock(mutex);
        // Only root is checked under the lock; the post itself happens after the lock is released.
        if (root == nullptr) return false;
    }
    return PostToCore(shownMessage, shown ? 1 : 0);
}

void ClsDisplay::OnShowAlwaysChanged()
{
    PostShown(ShouldShow());
}

int32_t ClsDisplay::GetPixelScale()
{
    // While the file dialog is open the scale reads as 1 without taking the mutex.
    if (FileDialogOpen()) return 1;
    std::lock_guard lock(mutex);
    return pixelScale;
}

int32_t ClsDisplay::CursorKind()
{
    std::lock_guard lock(mutex);
    return cursorKind;
}

bool ClsDisplay::Rebuild()
{
    if (FileDialogOpen()) return false;
    int32_t listWidth = 0;
    int32_t listHeight = 0;
    ClsDisplayView* view = nullptr;
    {
        std::lock_guard lock(mutex);
        listWidth = width;
        listHeight = height;
        view = root;
    }
    // With no root or an empty size nothing is built, yet the call still returns true.
    if (view == nullptr || listWidth <= 0 || listHeight <= 0) return true;
    rebuildRequested = true;
    // A rebuild further up this thread's stack runs again for what changed.
    if (rebuildRunning) return true;
    // A Rebuild reached from BuildDraws only sets rebuildRequested and returns; this loop then
    // builds once more, so every request made during a build is covered by a later list.
    rebuildRunning = true;
    while (rebuildRequested)
    {
        rebuildRequested = false;
        auto built = std::make_unique<ClsViewDraw>(ClsAnimatedValue(1.0), ClsAnimatedValue(0.0),
                                                   ClsAnimatedValue(0.0), ClsAnimatedValue(listWidth),
                                                   ClsAnimatedValue(listHeight));
        // The views are walked outside the mutex, so the GUI and render threads are not blocked
        // while the list is built.
        ClsView::BuildDraws(*view, built.get());
        std::unique_ptr<ClsViewDraw> dropped;
        {
            std::lock_guard lock(mutex);
            // The list the render thread has not taken yet is never drawn.
            dropped = std::move(list);
            list = std::move(built);
            // A new list is always marked dirty over its whole size, so its first frame repaints
            // everything.
            dirty = {0, 0, listWidth, listHeight};
        }
        // The replaced list is freed when dropped goes out of scope, after the mutex is released.
        renderThread.Wake();
    }
    rebuildRunning = false;
    return true;
}

bool ClsDisplay::OnResize(int32_t deviceWidth, int32_t deviceHeight, int32_t scale)
{
    // Clamping keeps the divisions below from dividing by zero or a negative scale.
    scale = std::max(scale, 1);
    // Stored and posted even while the file dialog is open: the core thread
    // handles it once the dialog returns, and no frame is drawn at a stale
    // size meanwhile.
    {
        std::lock_guard lock(mutex);
        // Rounding up covers the last partial view unit: 1921 by 1080 device pixels at scale 2
        // gives 961 by 540.
        width = (deviceWidth + scale - 1) / scale;
        height = (deviceHeight + scale - 1) / scale;
        pixelScale = scale;
        layoutMode = false;
        // Only the first resize of a burst posts; HandleResize clears the flag and reads whatever
        // size was stored last.
        if (resizePending) return true;
        resizePending = true;
    }
    return PostToCore(resizeMessage, 0);
}

bool ClsDisplay::OnMouseDown(int32_t x, int32_t y, uint32_t time)
{
    if (FileDialogOpen()) return false;
    {
        std::lock_guard lock(mutex);
        // A press starts velocity tracking afresh from its own position and time.
        lastEventTime = time;
        lastX = x;
        lastY = y;
        velocityX = 0;
        velocityY = 0;
    }
    return PostOwned(pressMessage, new Point{x, y});
}

void ClsDisplay::TrackVelocity(int32_t x, int32_t y, uint32_t time)
{
    // The caller holds the display mutex. The velocity is in view units per tick of the event
    // time: from x 100 at time 1000 to x 130 at time 1010 gives 3.
    const int64_t elapsed = static_cast<int64_t>(time) - static_cast<int64_t>(lastEventTime);
    float newX = velocityX;
    float newY = velocityY;
    // A time that does not advance keeps the previous velocity rather than dividing by zero.
    if (elapsed > 0)
    {
        newX = static_cast<float>(x - lastX) / static_cast<float>(elapsed);
        newY = static_cast<float>(y - lastY) / static_cast<float>(elapsed);
    }
    // The first move after a press has no velocity to smooth against.
    if (velocityX != 0)
    {
        // Smoothing weights the new sample by three quarters: an old 2 and a new 4 give 3.5.
        // Whether to smooth is decided by velocityX alone.
        velocityX = 0.25f * velocityX + 0.75f * newX;
        velocityY = 0.25f * velocityY + 0.75f * newY;
    }
    else
    {
        velocityX = newX;
        velocityY = newY;
    }
}

bool ClsDisplay::OnMouseMove(int32_t x, int32_t y, uint32_t time)
{
    if (FileDialogOpen()) return false;
    {
        std::lock_guard lock(mutex);
        // The core thread reads only these latest coordinates, so coalesced moves in between are
        // skipped.
        latestX = x;
        latestY = y;
        TrackVelocity(x, y, time);
        lastEventTime = time;
        lastX = x;
        lastY = y;
        if (movePending) return true;
        movePending = true;
    }
    return PostToCore(moveMessage, 0);
}

bool ClsDisplay::OnMouseUp(int32_t x, int32_t y, uint32_t time)
{
    if (FileDialogOpen()) return false;
    // The release carries the smoothed velocity of the final movement; tracking is then reset for
    // the next press.
    auto* release = new Release{x, y, 0, 0};
    {
        std::lock_guard lock(mutex);
        TrackVelocity(x, y, time);
        release->vx = velocityX;
        release->vy = velocityY;
        lastEventTime = 0;
        lastX = 0;
        lastY = 0;
        velocityX = 0;
        velocityY = 0;
    }
    return PostOwned(releaseMessage, release);
}

bool ClsDisplay::OnMouseWheel(int32_t x, int32_t y, int32_t delta)
{
    if (FileDialogOpen()) return false;
    return PostOwned(wheelMessage, new Wheel{x, y, delta});
}

bool ClsDisplay::Ask(int32_t message, const std::shared_ptr<Reply>& reply)
{
    // The post carries a heap copy of the shared pointer, so the Reply stays alive until both the
    // asker and Answer have let go of it.
    if (!PostOwned(message, new std::shared_ptr<Reply>(reply))) return false;
    const uint64_t giveUp = TickCountMs() + coreAnswerMs;
    std::unique_lock lock(reply->mutex);
    // At 16 ms per round a 2000 ms limit allows about 125 rounds, when ServeWhileWaiting returns
    // at once.
    while (!reply->done && TickCountMs() < giveUp)
    {
        // The reply mutex is released while frames are served, so Answer is not blocked meanwhile.
        lock.unlock();
        // The window keeps showing what the render thread presents.
        ServeWhileWaiting();
        lock.lock();
        reply->answered.wait_for(lock, std::chrono::milliseconds(answerPollMs), [&] { return reply->done; });
    }
    // Read while the lock is still held from the wait.
    return reply->done;
}

bool ClsDisplay::AskCanClose()
{
    auto reply = std::make_shared<Reply>();
    // A failed post or a timeout refuses, so the window stays open.
    return Ask(closeMessage, reply) && reply->allowed;
}

std::string ClsDisplay::AskText(int32_t command)
{
    auto reply = std::make_shared<Reply>();
    reply->command = command;
    // No answer gives an empty string; otherwise the text is copied under the reply mutex that
    // Answer wrote it under.
    if (!Ask(textMessage, reply)) return {};
    std::lock_guard lock(reply->mutex);
    return reply->text;
}

void ClsDisplay::Answer(int32_t message, uint64_t param)
{
    // This takes over the heap shared pointer from Ask and releases it on return; the Reply itself
    // lives on while the asker still holds its copy.
    std::unique_ptr<std::shared_ptr<Reply>> shared(reinterpret_cast<std::shared_ptr<Reply>*>(param));
    Reply& reply = **shared;
    bool allowed = false;
    ClsString text;
    if (message == closeMessage)
    {
        ClsApplication* application = ClsApplication::Current();
        // Closing is allowed when no application exists.
        allowed = application == nullptr || application->CanClose();
    }
    else
        ClsKeyboardManager::Get()->OnMessage(reply.command, reinterpret_cast<uint64_t>(&text));
    // The results are published under the reply mutex, and waiters are notified only after done is
    // set.
    std::lock_guard lock(reply.mutex);
    reply.allowed = allowed;
    reply.text = text.CStr();
    reply.done = true;
    reply.answered.notify_all();
}

void ClsDisplay::HandleResize()
{
    int32_t newWidth = 0;
    int32_t newHeight = 0;
    bool newLayoutMode = false;
    ClsDisplayView* view = nullptr;
    {
        std::lock_guard lock(mutex);
        newWidth = width;
        newHeight = height;
        newLayoutMode = layoutMode;
        // The flag is cleared with the snapshot, so a resize that arrives during the view update
        // posts a new message.
        resizePending = false;
        view = root;
    }
    if (view == nullptr) return;
    view->BeginUpdate();
    // Pictures and glyphs prepared at the old scale are made again.
    view->RefreshScale();
    view->SetLayoutMode(newLayoutMode);
    view->SetSize(newWidth, newHeight, 0, 0, 0);
    view->SetDirty(true);
    view->EndUpdate();
}

bool ClsDisplay::HandleMove()
{
    int32_t x = 0;
    int32_t y = 0;
    ClsDisplayView* view = nullptr;
    {
        std::lock_guard lock(mutex);
        x = latestX;
        y = latestY;
        // Clearing the flag here lets the next move post again while this one is being dispatched.
        movePending = false;
        view = root;
    }
    int32_t kind = 0;
    bool taken = false;
    if (view != nullptr)
    {
        view->BeginUpdate();
        view->DispatchPointerMove(x, y);
        taken = view->DispatchGetCursor(x, y, &kind);
        view->EndUpdate();
    }
    std::lock_guard lock(mutex);
    // The cursor kind is stored under the mutex for the GUI thread's CursorKind; it is 0 when
    // there is no root.
    cursorKind = kind;
    return taken;
}

bool ClsDisplay::OnMessage(int32_t message, uint64_t param)
{
    ClsDisplayView* view = nullptr;
    {
        std::lock_guard lock(mutex);
        view = root;
    }
    switch (message)
    {
    case shownMessage:
        if (view != nullptr) view->SetShown(param != 0);
        return true;
    case resizeMessage:
        HandleResize();
        return true;
    case moveMessage:
        return HandleMove();
    case closeMessage:
    case textMessage:
        Answer(message, param);
        return true;
    case pressMessage:
    case releaseMessage:
    case wheelMessage:
        break;
    default:
        // Unknown messages are not handled and report false.
        return false;
    }
    // The poster allocated the data; it is freed here whether taken or not.
    std::unique_ptr<Point> point(message == pressMessage ? reinterpret_cast<Point*>(param) : nullptr);
    std::unique_ptr<Release> release(message == releaseMessage ? reinterpret_cast<Release*>(param) : nullptr);
    std::unique_ptr<Wheel> wheel(message == wheelMessage ? reinterpret_cast<Wheel*>(param) : nullptr);
    // Each pointer message fills exactly one of the three pointers, so the final else always has a
    // wheel.
    if (view == nullptr) return false;
    view->BeginUpdate();
    bool taken = false;
    if (point)
        taken = view->DispatchPointerDown(point->x, point->y);
    else if (release)
        taken = view->DispatchPointerUp(release->x, release->y, release->vx, release->vy);
    else
        taken = view->DispatchWheel(wheel->x, wheel->y, wheel->delta);
    view->EndUpdate();
    return taken;
}

bool ClsDisplay::GetFrameBuffer(ClsSurface& surface)
{
    // Four bytes per device pixel: 961 by 540 view units at scale 2 need 961·540·4·4 = 8,303,040
    // bytes, with a row stride of 961·2·4 = 7688.
    const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) *
                         static_cast<size_t>(pixelScale * pixelScale) * 4;
    // The buffer is reallocated and zeroed only when its size changes; a zero width or height
    // leaves it empty, so the surface wraps null pixels and the call returns false.
    if (frameBuffer.size() != bytes) frameBuffer.assign(bytes, 0);
    surface.Wrap(frameBuffer.empty() ? nullptr : frameBuffer.data(), 0, 0, width, height, pixelScale,
                 static_cast<int64_t>(width) * pixelScale * 4);
    return !frameBuffer.empty();
}

int32_t ClsDisplay::RenderFrame()
{
    std::unique_ptr<ClsViewDraw> frame;
    ClsRect clip;
    ClsSurface surface;
    bool hasRoot = false;
    {
        std::lock_guard lock(mutex);
        // Taking the list leaves null behind, so a Rebuild in the meantime finds nothing to drop.
        frame = std::move(list);
        clip = dirty;
        hasRoot = root != nullptr;
        // No list means no frame; the thread sleeps until the next Wake.
        if (!frame) return 0;
        int32_t x = 0;
        int32_t y = 0;
        int32_t listWidth = 0;
        int32_t listHeight = 0;
        frame->GetBounds(x, y, listWidth, listHeight);
        // Built for an older size: a newer list is on its way.
        if (listWidth != width || listHeight != height) return 0;
        GetFrameBuffer(surface);
    }
    int32_t delayMs = 0;
    ClsRect nextDirty;
    // Rendering happens outside the mutex, and it is skipped without a root or pixels, though
    // Present is still called.
    if (hasRoot && surface.HasPixels()) frame->Render(surface, 255, clip, nextDirty, delayMs);
    Present(surface, clip);
    std::lock_guard lock(mutex);
    // A list built during rendering replaces this one; -1 asks for the next frame as soon as
    // pacing allows.
    if (list) return -1;
    list = std::move(frame);
    dirty = nextDirty;
    return delayMs;
}
