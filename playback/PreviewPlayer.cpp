#include "playback/PreviewPlayer.h"

#include "data/Settings.h"
#include "foundation/Log.h"
#include "library/Song.h"
#include "net/PercentEncoding.h"
#include "platform/ContentFolder.h"
#include "platform/FileSystem.h"
#include "toolkit/Application.h"

// State: the output, once made, stays for the life of the player; source is
// the unit set on it, or null. Every change of the source happens while the
// output is stopped: the output's Stop returns only once no buffer will be
// rendered until its next Play, so the unit is detached and deleted, and a
// new one opened and attached, without meeting a render. Start runs only
// after a Stop with nothing started since (Play stops first, and only the
// awaited fetch, which the next Play or Stop replaces, starts a preview).
// awaited names the fetch whose answer may still start a preview: Stop and
// every Play clear or replace it, so a late answer of an older fetch starts
// nothing.

namespace
{
std::unique_ptr<ClsPreviewPlayer> previewPlayer;
}

ClsPreviewPlayer* ClsPreviewPlayer::Instance()
{
    if (!previewPlayer)
        previewPlayer = std::make_unique<ClsPreviewPlayer>([] { return ClsAudioPlayerUnitWave::Create(); });
    return previewPlayer.get();
}

void ClsPreviewPlayer::DeleteInstance()
{
    previewPlayer.reset();
}

ClsPreviewPlayer::ClsPreviewPlayer(OutputMaker maker) : makeOutput(std::move(maker)) {}

ClsPreviewPlayer::~ClsPreviewPlayer()
{
    outputCheck.Stop();
    Stop();
}

bool ClsPreviewPlayer::OnMessage(int32_t, uint64_t)
{
    if (IsFetching() || (source && output && output->IsPlaying() && !output->AtEnd())) return true;
    const bool ended = source != nullptr;
    // A stopped output ends its session, which closes the sound device
    // until the next preview.
    Stop();
    outputCheck.Stop();
    if (ended && onEnded.IsSet()) onEnded.Call(onEnded.target.Lock());
    return true;
}

ClsString ClsPreviewPlayer::LocalPath(const ClsString& directory)
{
    ClsString path;
    path.Format("%saudio/%s/Preview.mp3", GetContentFolder().c_str(), directory.CStr());
    return path;
}

ClsString ClsPreviewPlayer::RemotePath(int64_t songId, const ClsString& directory)
{
    ClsString path;
    path.Format(songId <= lastFirstPathSongId ? "/contentV1/audio/%s/Preview.mp3"
                                              : "/contentV2/audio/%s/Preview.mp3",
                PercentEncode(directory).CStr());
    return path;
}

bool ClsPreviewPlayer::Play(int64_t songId, const ClsString& directory, const ClsString& title)
{
    Stop();
    error = ClsString();
    // The name comes from the server and becomes a folder of the content.
    if (!IsPlainName(directory))
    {
        ClsLog::Printf("Song %lld has no preview: its folder name \"%s\" is not a plain name\n",
                       static_cast<long long>(songId), directory.CStr());
        error = ClsString::FromText("The song has no preview.");
        return false;
    }
    songTitle = title;
    const ClsString local = LocalPath(directory);
    if (PathIsFile(local.CStr()))
    {
        if (Start(local)) return true;
        // Stored by an earlier version that checked less, or spoilt since:
        // fetched again like a missing one, or it would be refused at every
        // press even once the server holds a good one.
        if (!PathRemoveFile(local.CStr()))
        {
            ClsLog::Printf("The refused preview %s could not be removed\n", local.CStr());
            SetCannotBePlayed();
            return false;
        }
    }
    ClsString host;
    if (!ClsSettings::Instance().GetString(ClsString::FromText("data_host"), host) || host.IsEmpty())
    {
        ClsLog::Printf("The preview of song %lld cannot be fetched: no content server is set\n",
                       static_cast<long long>(songId));
        error = ClsString::FromText("The preview cannot be fetched: no content server is known yet.");
        return false;
    }
    if (!downloader) downloader = std::make_unique<ClsFileDownloader>();
    // Set first: a download refused inside the call is answered at once.
    awaited = local;
    downloader->Download(this, host, RemotePath(songId, directory), local);
    if (IsFetching()) return true;
    error = ClsString::FromText("The preview cannot be fetched.");
    return false;
}

void ClsPreviewPlayer::Stop()
{
    awaited = ClsString();
    if (output)
    {
        output->Stop();
        output->SetSource(nullptr);
    }
    source.reset();
}

void ClsPreviewPlayer::OnDownloadFinished(bool ok, const ClsString* localFile)
{
    if (awaited.IsEmpty() || !localFile || !localFile->Equals(awaited)) return;
    awaited = ClsString();
    // A failed fetch has left no file behind, unless another fetch stored
    // one meanwhile.
    if (Start(*localFile)) return;
    ClsLog::Printf("The preview %s plays nothing: %s\n", localFile->CStr(),
                   ok ? "its file cannot be read" : "its fetch failed");
    if (ok)
    {
        SetCannotBePlayed();
        // Kept, it would be refused at every press, even once the server
        // holds a good one.
        if (!PathRemoveFile(localFile->CStr()))
            ClsLog::Printf("The refused preview %s could not be removed\n", localFile->CStr());
    }
    else
        error = ClsString::FromText("The preview cannot be fetched.");
    if (onEnded.IsSet()) onEnded.Call(onEnded.target.Lock());
}

void ClsPreviewPlayer::SetCannotBePlayed()
{
    error.Format("The preview of \"%s\" cannot be played.", songTitle.CStr());
}

bool ClsPreviewPlayer::Start(const ClsString& path)
{
    // Opened before it is attached: the output renders only a unit that is
    // ready. A failed open is logged with the path.
    auto unit = std::make_unique<ClsAudioMP3Unit>();
    if (!unit->Open(path)) return false;
    if (!output) output = makeOutput();
    source = std::move(unit);
    output->SetSource(source.get());
    if (output->Play())
    {
        if (ClsApplication* application = ClsApplication::Current())
            outputCheck.Start(&application->CoreLoop(), this, 0, outputCheckMs);
        return true;
    }
    // A device that cannot play was logged when the output was made.
    ClsLog::Printf("The preview %s is silent: the sound output cannot play\n", path.CStr());
    Stop();
    return false;
}
