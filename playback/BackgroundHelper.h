#pragma once
#include "foundation/List.h"
#include "foundation/Pointer.h"
#include "foundation/String.h"
#include "net/SocketHttp.h"
#include "playback/VideoDecoder.h"
#include "graphics/Surface.h"

#include <cstdint>
#include <memory>
#include <vector>

// Told by a background loader when its picture has loaded or its video has
// opened. A listener must not leave the loader's listeners inside the call.
class ClsBackgroundHelperTarget
{
public:
    virtual bool OnBackgroundReady() = 0;

protected:
    ~ClsBackgroundHelperTarget() = default;
};

// One background, a picture or a looping video named relative to the content
// folder's "visual/", loaded once for every view that shows it. A file that
// is not there yet is fetched from the content server over TLS and stored,
// then loaded. Core thread only; the decoder runs its own thread while renderers
// are attached.
class ClsBackgroundHelper final : public ClsSocketHttpTarget
{
public:
    // Largest background the content server may send.
    static constexpr uint64_t maxFetchBytes = uint64_t{1} << 30;

    ClsBackgroundHelper();
    ~ClsBackgroundHelper();
    ClsBackgroundHelper(const ClsBackgroundHelper&) = delete;
    ClsBackgroundHelper& operator=(const ClsBackgroundHelper&) = delete;

    // Reads the picture by its name's ending (".jpg", ".png" or ".tiff") and
    // tells the listeners. A missing or unreadable file with fetch set starts
    // a fetch (or leaves one running); true when loaded or fetching. Called
    // only while the loader is not ready, as a video may be playing.
    bool LoadPicture(const ClsString& name, bool fetch);
    // Opens the video and tells the listeners; without it, with fetch set,
    // fetches as LoadPicture does, with the same answer.
    bool LoadVideo(const ClsString& name, bool fetch);
    // The picture loaded or the video opened.
    bool IsReady() const { return isVideo ? decoder.IsOpen() : picture.HasPixels(); }
    bool IsFetching() const { return fetching; }
    bool IsVideo() const { return isVideo; }

    // The picture at its own size; no pixels until loaded.
    const ClsSurface& Picture() const { return picture; }
    // The picture resampled to width x height logical pixels at scale,
    // opaque; shared by every view of that size, so a picture is scaled once
    // per size. Empty while nothing is loaded or for a size of 0.
    ClsPointer<const ClsSurface> ScaledPicture(int32_t width, int32_t height, int32_t scale);
    ClsVideoDecoder& Decoder() { return decoder; }

    // The local file of a background name.
    static ClsString LocalPath(const ClsString& name);
    // The content server's path of a background name.
    static ClsString RemotePath(const ClsString& name);

    void OnConnected(int64_t tag, int32_t result) override;
    void OnResponseReceived(int64_t tag, bool ok, const ClsHttpResponse* response, uint8_t* body,
                            uint64_t bodyLength, bool* keep) override;
    void OnClosed(int64_t tag, int32_t reason) override;

    // In registration order; not owned.
    ClsList<ClsBackgroundHelperTarget*> listeners;

private:
    bool Load(const ClsString& newName, bool video, bool fetch);
    // Into the picture or the decoder, by isVideo; nothing is kept on failure.
    [[nodiscard]] bool LoadFile(const ClsString& path);
    void Unload();
    [[nodiscard]] bool StartFetch();
    void EndFetch() { fetching = false; }
    void StoreFetched(const uint8_t* body, uint64_t length);
    void TellListeners();

    bool isVideo = false;
    ClsSurface picture;
    // Every size asked for since the picture loaded, while someone holds it.
    std::vector<ClsPointer<const ClsSurface>> scaled;
    ClsVideoDecoder decoder;
    ClsString name;
    // A new connection for every attempt, so a failed fetch can be made
    // again later.
    std::unique_ptr<ClsSocketHttp> connection;
    bool requestSent = false;
    bool fetching = false;
};
