#include "net/FileDownloader.h"

#include "foundation/File.h"
#include "foundation/Log.h"
#include "net/NetHooks.h"
#include "platform/FileSystem.h"

#include <utility>

namespace
{

// A local name is often built from server data: no part of it may climb out
// of its folder or hide a separator of another system.
bool IsSafeLocalPath(const ClsString& path)
{
    if (path.FindText("\\", false) >= 0) return false;
    ClsList<ClsString> parts;
    path.Split("/", parts);
    for (const ClsListNode<ClsString>* part = parts.head; part; part = part->next)
        if (part->value.EqualsText("..") || part->value.EqualsText(".")) return false;
    return true;
}

} // namespace

bool SaveWholeFile(const ClsString& localFile, const uint8_t* body, uint64_t length)
{
    const ClsString part = ClsString::ConcatText(localFile, ".part");
    ClsFile file;
    bool saved = file.Open(part, true, false) && (length == 0 || file.Write(body, length) == length);
    saved = file.Close() && saved;
    saved = saved && PathReplaceFile(part.CStr(), localFile.CStr());
    if (saved) return true;
    ClsLog::Printf("The download into %s could not be written\n", localFile.CStr());
    if (FileExists(part) && !FileDelete(part)) ClsLog::Printf("%s could not be removed\n", part.CStr());
    return false;
}

ClsFileDownloader::ClsFileDownloader()
{
    for (int32_t i = 0; i < slotCount; ++i)
        slots[i].connection.SetTarget(this, i);
}

ClsFileDownloader::~ClsFileDownloader()
{
    for (Slot& slot : slots)
    {
        slot.connection.SetTarget(nullptr, 0);
        slot.connection.Disconnect(NetStepTimeoutMs());
    }
}

void ClsFileDownloader::Download(ClsFileDownloaderTarget* target, const ClsString& host,
                                 const ClsString& path, const ClsString& localFile)
{
    if (!IsSafeLocalPath(localFile))
    {
        ClsLog::Printf("A download into %s was refused: the name leaves its folder\n", localFile.CStr());
        if (target) target->OnDownloadFinished(false, &localFile);
        return;
    }
    ClsFileDownloadRequest download;
    download.target = target;
    download.host = host;
    download.path = path;
    download.localFile = localFile;
    queue.Append(std::move(download));
    Pump();
}

void ClsFileDownloader::ReleaseSlot(int32_t index)
{
    slots[index].free = true;
    Drop(index);
    Pump();
}

bool ClsFileDownloader::Pump()
{
    if (pumping)
    {
        pumpAgain = true;
        return true;
    }
    pumping = true;
    bool took = true;
    while (queue.count != 0 && (took || pumpAgain))
    {
        took = pumpAgain = false;
        for (int32_t i = 0; i < slotCount && queue.count != 0 && !took; ++i)
            took = Take(i);
    }
    pumping = false;
    return queue.count == 0;
}

bool ClsFileDownloader::Take(int32_t index)
{
    Slot& slot = slots[index];
    if (!slot.free || slot.closeFollows || (slot.answering && !slot.connection.IsOpen())) return false;
    ClsSocketHttp& connection = slot.connection;
    const ClsFileDownloadRequest& head = queue.head->value;
    if (connection.IsConnected())
    {
        if (!(slot.download.host == head.host) || connection.IsSending() || connection.IsReceiving() ||
            connection.ClosesAfterResponse())
            return false;
        slot.download = queue.PopFront();
        slot.free = false;
        Send(index);
        return true;
    }
    // Open and not connected: a graceful close still under way.
    if (connection.IsOpen() || !connection.Open(head.useTls, true)) return false;
    slot.download = queue.PopFront();
    slot.free = false;
    // A connect that fails inside the call has been answered through
    // OnConnected; the slot serves the next download all the same.
    if (!connection.Connect(slot.download.host, true) && !slot.free) Fail(index);
    return true;
}

void ClsFileDownloader::Send(int32_t index)
{
    Slot& slot = slots[index];
    ClsHttpRequest request;
    request.method = ClsString::FromText("GET");
    request.url.host = slot.download.host;
    request.url.path = slot.download.path;
    // A refusal without a notification still owes its requester an answer.
    if (!slot.connection.SendRequest(request, nullptr, 0) && !slots[index].free) Fail(index);
}

ClsFileDownloadRequest ClsFileDownloader::Release(int32_t index)
{
    Slot& slot = slots[index];
    ClsFileDownloadRequest done = std::move(slot.download);
    slot.download = ClsFileDownloadRequest();
    slot.download.host = done.host;
    slot.free = true;
    return done;
}

void ClsFileDownloader::Answer(const ClsFileDownloadRequest& done, bool ok, const uint8_t* body,
                               uint64_t bodyLength)
{
    if (!done.localFile.IsEmpty())
    {
        ok = ok && SaveWholeFile(done.localFile, body, bodyLength);
        if (done.target) done.target->OnDownloadFinished(ok, &done.localFile);
        return;
    }
    const ClsString text = body ? ClsString::FromBytes(body, bodyLength) : ClsString();
    if (done.target) done.target->OnDownloadFinished(ok, &text);
}

void ClsFileDownloader::Fail(int32_t index)
{
    const ClsFileDownloadRequest done = Release(index);
    Drop(index);
    Answer(done, false, nullptr, 0);
    Pump();
}

void ClsFileDownloader::Drop(int32_t index)
{
    // Graceful when connected, at once (and without a notification) otherwise.
    slots[index].connection.Disconnect(NetStepTimeoutMs());
}

void ClsFileDownloader::OnConnected(int64_t tag, int32_t result)
{
    const auto index = static_cast<int32_t>(tag);
    if (slots[index].free) return;
    if (result == 0)
        Send(index);
    else
        Fail(index);
}

void ClsFileDownloader::OnRequestSent(int64_t tag, bool ok, const ClsHttpRequest*, uint8_t*, uint64_t, bool*)
{
    if (!ok && !slots[tag].free) Fail(static_cast<int32_t>(tag));
}

void ClsFileDownloader::OnResponseReceived(int64_t tag, bool ok, const ClsHttpResponse* response,
                                           uint8_t* body, uint64_t bodyLength, bool*)
{
    const auto index = static_cast<int32_t>(tag);
    if (slots[index].free) return;
    // A body ended by the close comes before the close notification; the
    // slot waits for that before it takes the next download.
    slots[index].closeFollows = !slots[index].connection.IsOpen();
    const ClsFileDownloadRequest done = Release(index);
    slots[index].answering = true;
    // After a failed read the connection's stream is in doubt: nothing
    // queued from inside the answer may go over it.
    if (!ok) Drop(index);
    Answer(done, ok && response && response->status >= 200 && response->status <= 299, body, bodyLength);
    Pump();
    if (slots[index].free) Drop(index);
    slots[index].answering = false;
    Pump();
}

void ClsFileDownloader::OnClosed(int64_t tag, int32_t)
{
    const auto index = static_cast<int32_t>(tag);
    // A connection that ends before its response fails the download.
    if (!slots[index].free) Fail(index);
    slots[index].closeFollows = false;
    Pump();
}
