#pragma once
#include "foundation/List.h"
#include "foundation/Map.h"
#include "foundation/Pointer.h"
#include "foundation/String.h"
#include "library/Arrangement.h"
#include "net/SocketHttpExchange.h"

#include <cstdint>
#include <functional>

// A listener of the download manager; every notification does nothing unless
// overridden. Constructing one makes the manager; listeners are told in the
// order they registered. The arrangement is a blank record when the failure
// belongs to no arrangement (a cancellation of everything).
class ClsDownloadManagerTarget
{
public:
    ClsDownloadManagerTarget();
    ClsDownloadManagerTarget(const ClsDownloadManagerTarget&) = delete;
    ClsDownloadManagerTarget& operator=(const ClsDownloadManagerTarget&) = delete;

    // Never raised by the manager.
    virtual void OnDownloadChanged([[maybe_unused]] ClsArrangement& arrangement) {}
    // done of total audio files of the arrangement's song are on disk.
    virtual void OnDownloadProgress([[maybe_unused]] ClsArrangement& arrangement,
                                    [[maybe_unused]] uint64_t done, [[maybe_unused]] uint64_t total)
    {
    }
    // The arrangement and its song are stored, every audio file present.
    virtual void OnDownloadFinished([[maybe_unused]] ClsArrangement& arrangement) {}
    // The chain stopped on an error.
    virtual void OnDownloadFailed([[maybe_unused]] ClsArrangement& arrangement) {}

protected:
    ~ClsDownloadManagerTarget();
};

enum class ClsDownloadJobKind : int32_t
{
    SessionCheck = 0,
    ArrangementData = 1,
    SongData = 2,
    SongFileList = 3,
    SongFile = 4,
};

// One request in flight. file is the song file's path below the content
// folder's "audio/" (kind SongFile only).
struct ClsDownloadJob
{
    ClsDownloadJobKind kind = ClsDownloadJobKind::SessionCheck;
    ClsPointer<ClsArrangement> arrangement;
    ClsString file;
};

struct ClsDownloadCount
{
    uint64_t done = 0;
    uint64_t total = 0;
};

// The process-wide fetcher of arrangements with their songs and audio files:
// one arrangement's chain at a time (session check when signed in,
// arrangement, song, file list, the missing files together, then storing in
// one transaction), the others waiting in a queue. Core thread only.
class ClsDownloadManager final : public ClsSocketHttpExchangeTarget
{
public:
    // The process-wide instance, made on first use; nothing is sent.
    static ClsDownloadManager* Instance();
    // Deletes the instance without telling its listeners; listeners
    // destroyed later find none.
    static void DestroyInstance();

    // Appends a fully loaded arrangement (with its song) to the queue and
    // starts the chain when nothing is in flight. With fetchAgain every file
    // of the song's list is fetched, present or not, under a temporary name
    // beside the old one; the old files are replaced only once all have
    // arrived, so a failed or cancelled fetch leaves the song as it was.
    void QueueArrangement(const ClsPointer<ClsArrangement>& arrangement, bool fetchAgain = false);
    // Starts the chain for the oldest queued arrangement: with the session
    // check first when signed in. The exchange answers every request it
    // takes, so starting cannot fail; a failure comes as an answer.
    void RequestNext();
    // Whether an arrangement in flight or queued belongs to a song with this
    // directory.
    bool IsSongDownloading(const ClsString& directory) const;
    // Stops the song's requests and drops its queued arrangements, telling
    // no listener; the next queued song's chain starts when the cancelled
    // one was running.
    void CancelSong(const ClsPointer<ClsArrangement>& arrangement);
    // Empties the queue, stops every request and tells every listener of a
    // failure with a blank arrangement.
    void CancelAll();

    // The files done of the song's download in flight; false when none runs.
    bool SongProgress(const ClsString& directory, ClsDownloadCount& out) const;
    const ClsList<ClsPointer<ClsArrangement>>& Queue() const { return queue; }
    uint64_t JobCount() const { return jobs.Count(); }

    void OnHttpResponse(uint64_t id, bool ok, const ClsHttpResponse* response, uint8_t* body,
                        uint64_t bodyLength, bool* keep) override;

private:
    friend class ClsDownloadManagerTarget;
    ClsDownloadManager() = default;
    ~ClsDownloadManager();

    // Takes the oldest queued arrangement (when there is one) and requests
    // its record.
    void RequestOldest();
    // Takes the oldest queued arrangement out, with its fetch-again mark.
    ClsPointer<ClsArrangement> TakeOldest();
    // The arrangement's record, or (kind SongData) its song's.
    void RequestRecord(ClsDownloadJobKind kind, const ClsPointer<ClsArrangement>& arrangement);
    void RequestSongFiles(const ClsPointer<ClsArrangement>& arrangement);
    // False, with the error, when the setting data_host is missing.
    [[nodiscard]] bool RequestSongFile(const ClsPointer<ClsArrangement>& arrangement, const ClsString& url,
                                       const ClsString& fileName, ClsString& error);
    // Sends a GET to the REST server with the session's cookie or, for a
    // song file, to the request's host without one. The job is found by an
    // answer given inside the exchange's Submit, and entered in jobs
    // otherwise.
    void Submit(ClsDownloadJob job, ClsHttpRequest& request, bool toRestServer);

    // The step of one answer: false with a message (maybe empty) when the
    // chain fails.
    [[nodiscard]] bool Step(ClsDownloadJob& job, bool ok, const ClsHttpResponse* response, const uint8_t* body,
                            uint64_t bodyLength, ClsString& message);
    [[nodiscard]] bool OnSessionChecked(bool ok, const ClsHttpResponse* response, const uint8_t* body,
                                        uint64_t bodyLength, ClsString& message);
    [[nodiscard]] bool OnRecordData(ClsDownloadJob& job, bool ok, const ClsHttpResponse* response,
                                    const uint8_t* body, uint64_t bodyLength, ClsString& message);
    [[nodiscard]] bool OnSongFiles(const ClsPointer<ClsArrangement>& arrangement, bool ok,
                                   const ClsHttpResponse* response, const uint8_t* body, uint64_t bodyLength,
                                   ClsString& message);
    [[nodiscard]] bool OnSongFile(const ClsDownloadJob& job, bool ok, const ClsHttpResponse* response,
                                  const uint8_t* body, uint64_t bodyLength, ClsString& message);
    // Progress, or storing and the next queued arrangement once every file
    // of the job's song is present.
    [[nodiscard]] bool Advance(const ClsDownloadJob& job, ClsString& message);
    // Stops every request and forgets the chain's state, deleting the new
    // copies of a fetch again that did not complete; the queue stays.
    void StopChain();
    // Moves the new copies of a fetch again over the old files.
    [[nodiscard]] bool ReplaceFetchedAgain(ClsString& error);
    void Fail(const ClsPointer<ClsArrangement>& arrangement);
    void TellListeners(const std::function<void(ClsDownloadManagerTarget&)>& tell);

    ClsSocketHttpExchange exchange;
    ClsList<ClsPointer<ClsArrangement>> queue;
    ClsMap<uint64_t, ClsDownloadJob> jobs;
    ClsMap<ClsString, ClsDownloadCount> songProgress;
    // Directories of the queued songs to fetch again.
    ClsList<ClsString> fetchAgainSongs;
    // The running chain fetches its song again: the files (below "audio/")
    // whose new copies arrive under a temporary name.
    bool fetchingAgain = false;
    ClsList<ClsString> replacedFiles;
    ClsList<ClsDownloadManagerTarget*> listeners;
    // The job being submitted: an answer given inside the exchange's Submit
    // finds it here, before it is entered in jobs.
    uint64_t submittingId = 0;
    ClsDownloadJob* submitting = nullptr;
    uint64_t chain = 0;
};

// The "Yes" answer to the offer to download the songs of the playlists:
// queues the default arrangements of every song that a playlist item plays
// and that is not downloaded, then tells the data manager's listeners. False,
// queuing nothing, when the playlists cannot be read.
[[nodiscard]] bool DownloadPlaylistSongs();

// Whether a name from the server may be a folder or file name under the
// content folder: letters, digits, ".", "_", " " and "-" only, and neither
// "." nor "..".
bool IsSafeContentName(const ClsString& name);

// One audio file of a song's file list.
struct ClsSongFileEntry
{
    ClsString url;
    ClsString fileName;
};

// Reads the answer to a song's file list, a JSON array of objects with
// "url" and "filename", in order. False, with entries unspecified, when the
// body is not such an array, a file name is not a plain name
// (IsSafeContentName) or a URL is not a path ("/...") that fits a request
// head.
[[nodiscard]] bool ReadSongFileList(const uint8_t* body, uint64_t bodyLength, ClsList<ClsSongFileEntry>& entries);
