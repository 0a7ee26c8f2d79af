#include "net/DownloadManager.h"

#include "accounts/Session.h"
#include "data/Settings.h"
#include "foundation/File.h"
#include "foundation/Json.h"
#include "foundation/Log.h"
#include "foundation/TextLiteral.h"
#include "library/DownloadedSong.h"
#include "net/DataManager.h"
#include "net/FileDownloader.h"
#include "net/HttpHead.h"
#include "platform/FileSystem.h"

#include <cstdlib>
#include <cstring>
#include <utility>

// ClsDownloadManager invariants (core thread only):
// - Every request of the manager in the exchange has its job in jobs, or is
//   the job being submitted (submitting), whose answer may come inside the
//   exchange's Submit.
// - songProgress holds an entry only for the song whose file list has been
//   read in the running chain; the entry leaves when the song is stored.
// - A chain stops (StopChain) by cancelling every request of the manager
//   and emptying jobs and songProgress together; chain counts the stops, so
//   a loop that submits can tell that an answer given inside a submission
//   ended its chain.
// - The queue is touched only by queueing, by the start of a chain (which
//   takes its oldest entry out), by a failed session check (which ends the
//   oldest entry's chain before it started), by CancelSong and by CancelAll.

namespace
{

// Appended to the name of a song file fetched again until it replaces the old one.
constexpr const char* againSuffix = ".again";

ClsDownloadManager* downloadManager = nullptr;

void ShowError(const ClsString& text)
{
    if (!text.IsEmpty()) ClsDataManager::ShowMessage("Error", text);
}

bool IsSuccess(const ClsHttpResponse* response)
{
    return response != nullptr && response->status >= 200 && response->status <= 299;
}

bool ParseBody(const uint8_t* body, uint64_t bodyLength, ClsJson& json)
{
    const ClsString text = body ? ClsString::FromBytes(body, bodyLength) : ClsString();
    ClsString error;
    ClsJsonReader reader;
    return !text.IsEmpty() && reader.Parse(text, json, error);
}

// A file URL from the server becomes the path of a request line: it must be
// a path on the content host and fit a request head.
bool IsSafeFileUrl(const ClsString& url)
{
    // A NUL inside would end the path early.
    if (url.CStr()[0] != '/' || url.Length() != std::strlen(url.CStr())) return false;
    ClsHttpRequest request;
    request.method = Text("GET");
    request.url.path = url;
    ClsString head;
    return WriteHttpRequest(request, head);
}

// A body shorter or longer than the length its head stated was not the
// whole file: the connection holds a length-framed body to its length, so
// this meets a head that states a length beside chunks that contradict it.
bool MatchesStatedLength(const ClsHttpResponse& response, uint64_t bodyLength)
{
    for (const auto* header = response.headers.head; header; header = header->next)
        // CompareText lowers this side alone.
        if (header->value.name.CompareText("content-length", true) == 0)
            return std::strtoull(header->value.value.CStr(), nullptr, 10) == bodyLength;
    return true;
}

// Whether a session check's answer says that the server holds no session
// for the token it was sent: an empty list, or the empty object of a server
// that no longer knows the token (one restarted). An object with members
// (an error) says nothing of the session.
bool HoldsNoSession(ClsJson& answer)
{
    if (answer.GetType() == ClsJson::typeArray) return answer.Count() == 0;
    return answer.GetType() == ClsJson::typeObject && answer.AsObject().Count() == 0;
}

const ClsString& SongDirectory(const ClsPointer<ClsArrangement>& arrangement)
{
    static const ClsString none;
    return !arrangement.IsEmpty() && !arrangement->song.IsEmpty() ? arrangement->song->directory : none;
}

} // namespace

bool ReadSongFileList(const uint8_t* body, uint64_t bodyLength, ClsList<ClsSongFileEntry>& entries)
{
    ClsJson json;
    if (!ParseBody(body, bodyLength, json) || json.GetType() != ClsJson::typeArray) return false;
    const ClsString urlKey = Text("url");
    const ClsString nameKey = Text("filename");
    for (uint64_t i = 0; i < json.Count(); ++i)
    {
        const ClsJson& element = json.ElementOrNull(i);
        ClsSongFileEntry entry{element.MemberOrNull(urlKey).GetString(), element.MemberOrNull(nameKey).GetString()};
        if (!IsSafeFileUrl(entry.url) || !IsSafeContentName(entry.fileName)) return false;
        entries.Append(std::move(entry));
    }
    return true;
}

bool IsSafeContentName(const ClsString& name)
{
    const uint64_t length = name.Length();
    if (length == 0 || name.EqualsText(".") || name.EqualsText("..")) return false;
    const char* text = name.CStr();
    for (uint64_t i = 0; i < length; ++i)
    {
        const char c = text[i];
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
                           c == '_' || c == ' ' || c == '-';
        if (!plain) return false;
    }
    return true;
}

ClsDownloadManagerTarget::ClsDownloadManagerTarget()
{
    ClsDownloadManager::Instance()->listeners.Append(this);
}

ClsDownloadManagerTarget::~ClsDownloadManagerTarget()
{
    // A listener made before the instance was last destroyed is in no list.
    if (downloadManager != nullptr) (void)downloadManager->listeners.Remove(this);
}

ClsDownloadManager* ClsDownloadManager::Instance()
{
    if (downloadManager == nullptr) downloadManager = new ClsDownloadManager();
    return downloadManager;
}

void ClsDownloadManager::DestroyInstance()
{
    delete downloadManager;
    downloadManager = nullptr;
}

ClsDownloadManager::~ClsDownloadManager()
{
    listeners.Clear();
    exchange.CancelAll(this);
    jobs.Clear();
    songProgress.Clear();
    queue.Clear();
}

void ClsDownloadManager::TellListeners(const std::function<void(ClsDownloadManagerTarget&)>& tell)
{
    // A listener may unregister itself while it is told.
    const ClsList<ClsDownloadManagerTarget*> told = listeners;
    for (auto* node = told.head; node != nullptr; node = node->next)
        tell(*node->value);
}

void ClsDownloadManager::QueueArrangement(const ClsPointer<ClsArrangement>& arrangement, bool fetchAgain)
{
    if (fetchAgain) fetchAgainSongs.Append(SongDirectory(arrangement));
    queue.Append(arrangement);
    if (jobs.Count() == 0 && submitting == nullptr) RequestNext();
}

void ClsDownloadManager::RequestNext()
{
    const ClsSession& session = GetCurrentSession();
    if (session.idUser == 0)
    {
        RequestOldest();
        return;
    }
    ClsHttpRequest request;
    request.url.path = Text("/sessions/");
    Submit(ClsDownloadJob{ClsDownloadJobKind::SessionCheck, {}, {}}, request, true);
}

void ClsDownloadManager::RequestOldest()
{
    if (queue.count == 0) return;
    RequestRecord(ClsDownloadJobKind::ArrangementData, TakeOldest());
}

ClsPointer<ClsArrangement> ClsDownloadManager::TakeOldest()
{
    ClsPointer<ClsArrangement> arrangement = queue.PopFront();
    fetchingAgain = fetchAgainSongs.Remove(SongDirectory(arrangement));
    return arrangement;
}

void ClsDownloadManager::RequestRecord(ClsDownloadJobKind kind, const ClsPointer<ClsArrangement>& arrangement)
{
    const bool arrangementData = kind == ClsDownloadJobKind::ArrangementData;
    ClsString id;
    id.Format("%lld", static_cast<long long>(arrangementData ? arrangement->id : arrangement->idSong));
    ClsHttpRequest request;
    request.url.path = Text(arrangementData ? "/arrangements/" : "/songs/");
    request.AddQueryParameter(Text("id"), id);
    Submit(ClsDownloadJob{kind, arrangement, {}}, request, true);
}

void ClsDownloadManager::RequestSongFiles(const ClsPointer<ClsArrangement>& arrangement)
{
    ClsHttpRequest request;
    request.url.path.Format("/songFiles?id=%lld", static_cast<long long>(arrangement->idSong));
    Submit(ClsDownloadJob{ClsDownloadJobKind::SongFileList, arrangement, {}}, request, true);
}

bool ClsDownloadManager::RequestSongFile(const ClsPointer<ClsArrangement>& arrangement, const ClsString& url,
                                         const ClsString& fileName, ClsString& error)
{
    ClsHttpRequest request;
    if (!ClsSettings::Instance().GetString(Text("data_host"), request.url.host) || request.url.host.IsEmpty())
    {
        error = Text("Failed to find data host");
        return false;
    }
    request.url.path = url;
    ClsDownloadJob job{ClsDownloadJobKind::SongFile, arrangement, SongDirectory(arrangement)};
    job.file.AppendText("/");
    job.file.Append(fileName);
    Submit(std::move(job), request, false);
    return true;
}

void ClsDownloadManager::Submit(ClsDownloadJob job, ClsHttpRequest& request, bool toRestServer)
{
    request.method = Text("GET");
    if (toRestServer)
    {
        request.url.host = ClsDataManager::RestHost();
        const ClsString& token = GetCurrentSession().value;
        if (!token.IsEmpty()) request.SetCookie(Text("SESSIONID"), token);
    }
    ClsDownloadJob pending = std::move(job);
    ClsDownloadJob* const outer = submitting;
    const uint64_t outerId = submittingId;
    const uint64_t started = chain;
    submitting = &pending;
    // Whatever Submit says, every request it takes is answered exactly once:
    // a dispatch that failed inside the call has been answered (through
    // submitting when it was this one).
    (void)exchange.Submit(this, request, &submittingId);
    // A request whose chain stopped inside the call was cancelled with it.
    if (submitting == &pending && chain == started) jobs.Insert(submittingId, std::move(pending));
    submitting = outer;
    submittingId = outerId;
}

bool ClsDownloadManager::IsSongDownloading(const ClsString& directory) const
{
    for (const auto* node = jobs.First(); node; node = jobs.Next(node))
        if (!node->value.arrangement.IsEmpty() && SongDirectory(node->value.arrangement) == directory) return true;
    for (const auto* node = queue.head; node; node = node->next)
        if (SongDirectory(node->value) == directory) return true;
    return false;
}

bool ClsDownloadManager::SongProgress(const ClsString& directory, ClsDownloadCount& out) const
{
    const ClsMap<ClsString, ClsDownloadCount>::Node* progress = nullptr;
    if (!songProgress.Find(directory, progress)) return false;
    out = progress->value;
    return true;
}

void ClsDownloadManager::CancelSong(const ClsPointer<ClsArrangement>& arrangement)
{
    if (arrangement.IsEmpty()) return;
    const ClsString directory = SongDirectory(arrangement);
    bool running = false;
    for (auto* node = jobs.First(); node;)
    {
        auto* next = jobs.Next(node);
        if (!node->value.arrangement.IsEmpty() && SongDirectory(node->value.arrangement) == directory)
        {
            exchange.Cancel(this, node->key);
            jobs.RemoveNode(node);
            running = true;
        }
        node = next;
    }
    jobs.EndIteration();
    ClsList<ClsPointer<ClsArrangement>> kept;
    while (queue.count != 0)
    {
        ClsPointer<ClsArrangement> queued = queue.PopFront();
        if (!(SongDirectory(queued) == directory)) kept.Append(std::move(queued));
    }
    queue.Swap(kept);
    ClsMap<ClsString, ClsDownloadCount>::Node* progress = nullptr;
    if (songProgress.Find(directory, progress)) songProgress.RemoveNode(progress);
    // The songs queued behind the cancelled one would otherwise show as
    // downloading with nothing fetching them.
    if (running && jobs.Count() == 0) RequestNext();
}

void ClsDownloadManager::StopChain()
{
    ++chain;
    exchange.CancelAll(this);
    jobs.Clear();
    songProgress.Clear();
    const ClsString folder = ClsString::Concat(ContentFolder(), Text("audio/"));
    for (const auto* node = replacedFiles.head; node; node = node->next)
    {
        ClsString copy = ClsString::Concat(folder, node->value);
        copy.AppendText(againSuffix);
        if (PathIsFile(copy.CStr()) && !PathRemoveFile(copy.CStr()))
            ClsLog::Printf("Download manager: the unfinished copy '%s' stays\n", copy.CStr());
    }
    replacedFiles.Clear();
    fetchingAgain = false;
}

bool ClsDownloadManager::ReplaceFetchedAgain(ClsString& error)
{
    const ClsString folder = ClsString::Concat(ContentFolder(), Text("audio/"));
    while (replacedFiles.count != 0)
    {
        const ClsString path = ClsString::Concat(folder, replacedFiles.head->value);
        ClsString copy = path;
        copy.AppendText(againSuffix);
        if (!PathReplaceFile(copy.CStr(), path.CStr()))
        {
            error = Text("Failed to replace song file");
            return false;
        }
        // Its name was read from the head above.
        (void)replacedFiles.PopFront();
    }
    fetchingAgain = false;
    return true;
}

void ClsDownloadManager::CancelAll()
{
    queue.Clear();
    StopChain();
    ClsArrangement blank;
    TellListeners([&](ClsDownloadManagerTarget& listener) { listener.OnDownloadFailed(blank); });
}

void ClsDownloadManager::Fail(const ClsPointer<ClsArrangement>& arrangement)
{
    StopChain();
    ClsArrangement blank;
    ClsArrangement& failed = arrangement.IsEmpty() ? blank : *arrangement;
    TellListeners([&](ClsDownloadManagerTarget& listener) { listener.OnDownloadFailed(failed); });
}

void ClsDownloadManager::OnHttpResponse(uint64_t id, bool ok, const ClsHttpResponse* response, uint8_t* body,
                                        uint64_t bodyLength, bool* keep)
{
    // The exchange frees the body.
    if (keep) *keep = true;
    ClsDownloadJob job;
    ClsMap<uint64_t, ClsDownloadJob>::Node* node = nullptr;
    if (jobs.Find(id, node))
    {
        job = std::move(node->value);
        jobs.RemoveNode(node);
    }
    else if (submitting != nullptr && id == submittingId)
    {
        job = std::move(*submitting);
        submitting = nullptr;
    }
    else
    {
        ShowError(Text("Unknown download received"));
        return;
    }
    ClsString message;
    if (!Step(job, ok, response, body, bodyLength, message)) Fail(job.arrangement);
    ShowError(message);
}

bool ClsDownloadManager::Step(ClsDownloadJob& job, bool ok, const ClsHttpResponse* response, const uint8_t* body,
                              uint64_t bodyLength, ClsString& message)
{
    switch (job.kind)
    {
    case ClsDownloadJobKind::SessionCheck:
        if (OnSessionChecked(ok, response, body, bodyLength, message)) return true;
        // The check opened the oldest arrangement's chain, which ends with
        // it: left queued, its song would show as downloading for ever.
        if (queue.count != 0) job.arrangement = TakeOldest();
        return false;
    case ClsDownloadJobKind::ArrangementData:
    case ClsDownloadJobKind::SongData:
        if (!OnRecordData(job, ok, response, body, bodyLength, message)) return false;
        break;
    case ClsDownloadJobKind::SongFileList:
        if (!OnSongFiles(job.arrangement, ok, response, body, bodyLength, message)) return false;
        break;
    case ClsDownloadJobKind::SongFile:
        if (!OnSongFile(job, ok, response, body, bodyLength, message)) return false;
        break;
    default:
        message = Text("Unknown download received");
        return false;
    }
    return Advance(job, message);
}

bool ClsDownloadManager::OnSessionChecked(bool ok, const ClsHttpResponse* response, const uint8_t* body,
                                          uint64_t bodyLength, ClsString& message)
{
    if (!ok || !IsSuccess(response))
    {
        message = Text("Failed to download session data");
        return false;
    }
    ClsJson json;
    if (!ParseBody(body, bodyLength, json))
    {
        message = Text("Failed to parse session data");
        return false;
    }
    if (json.GetType() == ClsJson::typeArray && json.Count() != 0)
    {
        RequestOldest();
        return true;
    }
    if (!HoldsNoSession(json))
    {
        message = Text("Failed to parse session data");
        return false;
    }
    ClsDataManager::Instance()->SignOutEndedSession();
    CancelAll();
    ClsDataManager::Instance()->RefreshUserData();
    return true;
}

bool ClsDownloadManager::OnRecordData(ClsDownloadJob& job, bool ok, const ClsHttpResponse* response,
                                      const uint8_t* body, uint64_t bodyLength, ClsString& message)
{
    const bool arrangementData = job.kind == ClsDownloadJobKind::ArrangementData;
    const char* what = arrangementData ? "arrangement" : "song";
    ClsJson json;
    if (!ok || !IsSuccess(response))
        message.Format("Failed to download %s data", what);
    else if (!ParseBody(body, bodyLength, json))
        message.Format("Failed to parse %s data", what);
    else if (json.GetType() != ClsJson::typeArray || json.Count() == 0)
        message.Format("Failed to find %s data", what);
    if (!message.IsEmpty()) return false;
    const ClsJson& first = json.ElementOrNull(0);
    if (arrangementData)
    {
        if (!job.arrangement->FromJson(first))
        {
            message = Text("Failed to apply arrangement data");
            return false;
        }
        RequestRecord(ClsDownloadJobKind::SongData, job.arrangement);
        return true;
    }
    // A song of its own: the one the arrangement held may be shared with a
    // cache, and a failed download must not leave it changed.
    ClsPointer<ClsSong> song = ClsPointer<ClsSong>::FromObject(new ClsSong);
    // The directory names a folder on this computer.
    if (!song->FromJson(first) || !IsSafeContentName(song->directory))
    {
        ClsLog::Printf("Download manager: song %lld has a directory name that is refused\n",
                       static_cast<long long>(song->id));
        message = Text("Failed to apply song data");
        return false;
    }
    job.arrangement->song = song;
    RequestSongFiles(job.arrangement);
    return true;
}

bool ClsDownloadManager::OnSongFiles(const ClsPointer<ClsArrangement>& arrangement, bool ok,
                                     const ClsHttpResponse* response, const uint8_t* body, uint64_t bodyLength,
                                     ClsString& message)
{
    ClsList<ClsSongFileEntry> entries;
    // Every entry is checked before a folder is made or a byte written.
    if (!ok || !IsSuccess(response) || !ReadSongFileList(body, bodyLength, entries))
    {
        ClsLog::Printf("Download manager: the file list of song %lld is refused\n",
                       static_cast<long long>(arrangement->idSong));
        message = Text("Failed to receive file URL");
        return false;
    }
    const ClsString& directory = SongDirectory(arrangement);
    const ClsString folder = ClsString::Concat(ContentFolder(), Text("audio/"));
    const uint64_t started = chain;
    ClsDownloadCount counts;
    ClsList<ClsSongFileEntry> wanted;
    for (const auto* entry = entries.head; entry; entry = entry->next)
    {
        ++counts.total;
        ClsString path;
        path.Format("%s%s/%s", folder.CStr(), directory.CStr(), entry->value.fileName.CStr());
        ClsSongFileEntry fetched = entry->value;
        if (fetchingAgain)
        {
            // Under a name no song file has: a copy cut short is never taken
            // for the file, and the old one plays until all have arrived.
            ClsString replaced;
            replaced.Format("%s/%s", directory.CStr(), fetched.fileName.CStr());
            replacedFiles.Append(replaced);
            fetched.fileName.AppendText(againSuffix);
        }
        else if (FileExists(path))
        {
            ++counts.done;
            continue;
        }
        wanted.Append(std::move(fetched));
    }
    // Counted in full before the first request: a file answered inside its
    // own submission (over a kept connection) counts towards the song.
    songProgress.Insert(directory, counts);
    for (const auto* entry = wanted.head; entry; entry = entry->next)
    {
        if (!RequestSongFile(arrangement, entry->value.url, entry->value.fileName, message)) return false;
        // An answer given inside the submission ended the chain.
        if (chain != started) return true;
    }
    return true;
}

bool ClsDownloadManager::OnSongFile(const ClsDownloadJob& job, bool ok, const ClsHttpResponse* response,
                                    const uint8_t* body, uint64_t bodyLength, ClsString& message)
{
    // A file the exchange gave up on (the connection lost mid-file) is as
    // much a failed download as a refused one: the operator is told.
    if (!ok || !IsSuccess(response) || !MatchesStatedLength(*response, bodyLength))
    {
        message = Text("Failed to download receive song file");
        return false;
    }
    ClsString path = ClsString::Concat(ContentFolder(), Text("audio/"));
    path.Append(job.file);
    if (!SaveWholeFile(path, body, bodyLength))
    {
        message = Text("Failed to save song file");
        return false;
    }
    ClsMap<ClsString, ClsDownloadCount>::Node* progress = nullptr;
    if (songProgress.Find(SongDirectory(job.arrangement), progress)) ++progress->value.done;
    return true;
}

bool ClsDownloadManager::Advance(const ClsDownloadJob& job, ClsString& message)
{
    ClsMap<ClsString, ClsDownloadCount>::Node* progress = nullptr;
    if (job.arrangement.IsEmpty() || !songProgress.Find(SongDirectory(job.arrangement), progress)) return true;
    const ClsDownloadCount counts = progress->value;
    if (counts.done < counts.total)
    {
        TellListeners([&](ClsDownloadManagerTarget& listener)
                      { listener.OnDownloadProgress(*job.arrangement, counts.done, counts.total); });
        return true;
    }
    songProgress.RemoveNode(progress);
    if (!ReplaceFetchedAgain(message) || !StoreDownloadedArrangement(job.arrangement, message)) return false;
    TellListeners([&](ClsDownloadManagerTarget& listener) { listener.OnDownloadFinished(*job.arrangement); });
    RequestOldest();
    return true;
}

bool DownloadPlaylistSongs()
{
    ClsArrangementSet arrangements;
    bool missing = false;
    if (!LoadMissingPlaylistArrangements(arrangements, missing))
    {
        ClsLog::Write("Download manager: the songs of the playlists could not be read\n");
        return false;
    }
    if (!missing) return true;
    ClsDownloadManager* manager = ClsDownloadManager::Instance();
    for (const auto* node = arrangements.First(); node; node = arrangements.Next(node))
        manager->QueueArrangement(node->value);
    ClsDataManager::Instance()->NotifyDataChanged();
    return true;
}
