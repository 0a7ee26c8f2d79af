#include "playback/BackgroundHelper.h"

#include "data/Settings.h"
#include "foundation/File.h"
#include "foundation/Log.h"
#include "net/PercentEncoding.h"
#include "playback/PictureFile.h"

#include <cstring>
#include <vector>

// ClsBackgroundHelper, on the core thread:
//   empty -> ready (the listeners told), or
//   empty -> fetching (a new connection; GET sent once it connects) ->
//     idle again when the attempt ends in any way: a failed connection, a
//     deadline, a close, an answer outside 2xx or a body that does not load
//     leaves no file, and a later load with fetch set tries again;
//     a body that loads is stored as "name.part", loaded from there and only
//     then renamed to the name -> ready.
// Invariants:
// - The decoder is opened only while no renderer is attached: a view attaches
//   after OnBackgroundReady or after IsReady, and a ready loader never loads
//   again.
// - scaled holds only pictures made from the current picture.
// - fetching is true exactly while connection may still report this attempt.

namespace
{

bool EndsWith(const ClsString& text, const char* ending)
{
    const uint64_t length = strlen(ending);
    return text.Length() >= length && memcmp(text.CStr() + text.Length() - length, ending, length) == 0;
}

// A fetched name becomes a path under "visual/": one that is absolute or
// climbs out with ".." would let a name from the server write anywhere.
bool StaysInVisualFolder(const ClsString& name)
{
    const char* text = name.CStr();
    if (text[0] == '/') return false;
    for (const char* part = text; part; part = strchr(part, '/'))
    {
        if (*part == '/') ++part;
        if (part[0] == '.' && part[1] == '.' && (part[2] == '/' || part[2] == '\0')) return false;
    }
    return true;
}

[[nodiscard]] bool WriteNewFile(const ClsString& path, const uint8_t* bytes, uint64_t length)
{
    ClsFile file;
    if (!file.Open(path, true, false)) return false;
    const bool written = file.Write(bytes, length) == length;
    return file.Close() && written;
}

void DiscardFile(const ClsString& path)
{
    if (FileExists(path) && !FileDelete(path)) ClsLog::Printf("Could not delete %s\n", path.CStr());
}

} // namespace

ClsBackgroundHelper::ClsBackgroundHelper() = default;

ClsBackgroundHelper::~ClsBackgroundHelper()
{
    // The connection goes first: it may still hold this loader as target.
    connection.reset();
}

ClsString ClsBackgroundHelper::LocalPath(const ClsString& name)
{
    ClsString path = ContentFolder();
    path.AppendText("visual/");
    path.Append(name);
    return path;
}

ClsString ClsBackgroundHelper::RemotePath(const ClsString& name)
{
    return ClsString::Concat(ClsString::FromText("/contentV1/visual2/"), PercentEncode(name));
}

bool ClsBackgroundHelper::LoadPicture(const ClsString& newName, bool fetch)
{
    return Load(newName, false, fetch);
}

bool ClsBackgroundHelper::LoadVideo(const ClsString& newName, bool fetch)
{
    return Load(newName, true, fetch);
}

bool ClsBackgroundHelper::Load(const ClsString& newName, bool video, bool fetch)
{
    if (fetching) return true;
    isVideo = video;
    name = newName;
    if (!name.IsEmpty() && LoadFile(LocalPath(name)))
    {
        TellListeners();
        return true;
    }
    return fetch && StartFetch();
}

bool ClsBackgroundHelper::LoadFile(const ClsString& path)
{
    Unload();
    if (isVideo) return decoder.Open(path);
    const bool loaded = (EndsWith(name, ".jpg") && LoadJpegImage(path, picture)) ||
                        (EndsWith(name, ".png") && LoadPngImage(path, picture)) ||
                        (EndsWith(name, ".tiff") && LoadTiffImage(path, picture));
    // A picture that failed halfway may have left part of itself behind.
    if (!loaded)
    {
        picture.Destroy();
        return false;
    }
    // The screen behind a background is black: a transparent pixel shows as
    // black, not as whatever colour it happens to hold.
    ComposeOverBlack(picture);
    return true;
}

void ClsBackgroundHelper::Unload()
{
    picture.Destroy();
    scaled.clear();
    decoder.Close();
}

ClsPointer<const ClsSurface> ClsBackgroundHelper::ScaledPicture(int32_t width, int32_t height, int32_t scale)
{
    // Sizes no view holds any more are dropped as other sizes are asked for.
    std::erase_if(scaled, [](const ClsPointer<const ClsSurface>& made) { return made.References() == 1; });
    if (!picture.HasPixels() || width <= 0 || height <= 0 || scale <= 0) return {};
    for (const ClsPointer<const ClsSurface>& made : scaled)
        if (made->right == width && made->bottom == height && made->scale == scale) return made;
    auto made = std::make_unique<ClsSurface>();
    if (!made->ScaleFrom(picture, width, height, scale)) return {};
    return scaled.emplace_back(ClsPointer<const ClsSurface>::FromObject(made.release()));
}

bool ClsBackgroundHelper::StartFetch()
{
    if (!StaysInVisualFolder(name))
    {
        ClsLog::Printf("A background named %s is not fetched: it would be stored outside the visual folder\n",
                       name.CStr());
        return false;
    }
    ClsString host;
    ClsSettings::Instance().GetString(ClsString::FromText("data_host"), host);
    // Without a content server there is nobody to ask.
    if (host.IsEmpty()) return false;
    connection = std::make_unique<ClsSocketHttp>();
    connection->SetTarget(this, 0);
    connection->SetBodyLimit(maxFetchBytes);
    requestSent = false;
    // Over TLS, as the catalogue that names the file: a picture taken in
    // clear could be swapped on the way and would then be shown and stored.
    if (!connection->Open(true, true)) return false;
    fetching = true;
    // A connection that fails inside the call has reported it already.
    if (!connection->Connect(host, false)) EndFetch();
    return fetching;
}

void ClsBackgroundHelper::OnConnected(int64_t, int32_t result)
{
    if (!fetching || requestSent) return;
    if (result != 0)
    {
        EndFetch();
        return;
    }
    requestSent = true;
    ClsHttpRequest request;
    request.method = ClsString::FromText("GET");
    request.url.path = RemotePath(name);
    if (!connection->SendRequest(request, nullptr, 0)) EndFetch();
}

void ClsBackgroundHelper::OnResponseReceived(int64_t, bool ok, const ClsHttpResponse* response, uint8_t* body,
                                             uint64_t bodyLength, bool*)
{
    if (!fetching) return;
    EndFetch();
    if (!ok || response->status < 200 || response->status > 299) return;
    StoreFetched(body, bodyLength);
}

void ClsBackgroundHelper::OnClosed(int64_t, int32_t)
{
    EndFetch();
}

void ClsBackgroundHelper::StoreFetched(const uint8_t* body, uint64_t length)
{
    const ClsString local = LocalPath(name);
    // Stored meanwhile, by hand or by another name for the same file: that
    // file is loaded as it is.
    if (FileExists(local))
    {
        if (LoadFile(local)) TellListeners();
        return;
    }
    // Only a body that loads is ever stored under the name, so that a short
    // body or an error page is fetched again next time instead of staying.
    const ClsString part = ClsString::ConcatText(local, ".part");
    if (!WriteNewFile(part, body, length) || !LoadFile(part) || !FileMove(part, local))
    {
        Unload();
        DiscardFile(part);
        return;
    }
    // The decoder reopens the file under its stored name.
    if (isVideo && !LoadFile(local)) return;
    TellListeners();
}

void ClsBackgroundHelper::TellListeners()
{
    for (auto* node = listeners.head; node; node = node->next)
        node->value->OnBackgroundReady();
}
