#pragma once
#include "foundation/List.h"
#include "net/SocketHttp.h"

#include <cstdint>

// The requester's listener of a ClsFileDownloader: one answer per download.
// For a download into a local file the text is that file's name (written
// when ok); otherwise it holds the body bytes as received, also when ok is
// false. Valid during the call only.
class ClsFileDownloaderTarget
{
public:
    virtual void OnDownloadFinished(bool ok, const ClsString* fileOrBody) = 0;

protected:
    ~ClsFileDownloaderTarget() = default;
};

// Writes body to localFile + ".part" and renames that to localFile only once
// every byte is written (never appending), so a name on disk always holds a
// whole file; on any failure the ".part" file is removed and false returned.
[[nodiscard]] bool SaveWholeFile(const ClsString& localFile, const uint8_t* body, uint64_t length);

// One queued download; an empty localFile hands the body to the requester.
struct ClsFileDownloadRequest
{
    ClsFileDownloaderTarget* target = nullptr;
    ClsString host;
    bool useTls = false;
    ClsString path;
    ClsString localFile;
};

// Plain HTTP GET downloads served from a queue by five connections; a
// connection that has just finished a download carries the next one to the
// same host. Downloads are not retried.
class ClsFileDownloader : public ClsSocketHttpTarget
{
public:
    static constexpr int32_t slotCount = 5;

    ClsFileDownloader();
    virtual ~ClsFileDownloader();
    ClsFileDownloader(const ClsFileDownloader&) = delete;
    ClsFileDownloader& operator=(const ClsFileDownloader&) = delete;

    // A local file name holding a ".." or "." part, or a "\", is answered
    // false inside the call and nothing is fetched.
    void Download(ClsFileDownloaderTarget* target, const ClsString& host, const ClsString& path,
                  const ClsString& localFile);
    void ReleaseSlot(int32_t slot);

protected:
    void OnConnected(int64_t tag, int32_t result) override;
    void OnRequestSent(int64_t tag, bool ok, const ClsHttpRequest* request, uint8_t* body,
                       uint64_t bodyLength, bool* keep) override;
    void OnResponseReceived(int64_t tag, bool ok, const ClsHttpResponse* response, uint8_t* body,
                            uint64_t bodyLength, bool* keep) override;
    void OnClosed(int64_t tag, int32_t reason) override;

private:
    struct Slot
    {
        // Keeps the host of the download it carried last once free.
        ClsFileDownloadRequest download;
        ClsSocketHttp connection;
        bool free = true;
        // The connection closed inside a notification whose close
        // notification is still to come: reopened before it, the connection
        // would lose its new state to the close.
        bool closeFollows = false;
        // Inside its response notification: a connection closed there is
        // reopened only once the notification has returned.
        bool answering = false;
    };

    // False when the queue head waits for a slot; a pump asked for inside a
    // pump runs once the outer one ends its pass.
    bool Pump();
    // Whether slot took the queue head.
    [[nodiscard]] bool Take(int32_t slot);
    void Send(int32_t slot);
    // Takes the slot's download out and frees the slot, so that a later
    // notification of its connection answers nothing twice.
    ClsFileDownloadRequest Release(int32_t slot);
    static void Answer(const ClsFileDownloadRequest& done, bool ok, const uint8_t* body, uint64_t bodyLength);
    // A download that failed before its response: answered, its connection
    // dropped, its slot serving the next.
    void Fail(int32_t slot);
    void Drop(int32_t slot);

    ClsList<ClsFileDownloadRequest> queue;
    Slot slots[slotCount];
    bool pumping = false;
    bool pumpAgain = false;
};
