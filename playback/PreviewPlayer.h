#pragma once
#include "foundation/MessageLoop.h"
#include "foundation/String.h"
#include "foundation/Timer.h"
#include "net/FileDownloader.h"
#include "playback/AudioMP3Unit.h"
#include "playback/AudioPlayerUnitWave.h"
#include "toolkit/ViewCallback.h"

#include <cstdint>
#include <functional>
#include <memory>

// Plays a song's short MP3 preview on an output of its own, beside the
// multi-track player: from the content folder when it was fetched before,
// otherwise once the process-wide file downloader, made here on first use,
// has fetched it from the content server. While the program runs its core
// loop, the player looks at the output now and then: a preview played to
// its end is stopped, which closes the sound device, so that a program at
// rest writes no silence to it, and reported.
// Core thread only; the output thread renders the MP3 unit.
class ClsPreviewPlayer final : public ClsFileDownloaderTarget, public ClsMessageTarget
{
public:
    // Songs up to this id keep their previews under the first content path.
    static constexpr int64_t lastFirstPathSongId = 290;
    // How often the output is looked at while it is open.
    static constexpr int32_t outputCheckMs = 200;

    using OutputMaker = std::function<std::unique_ptr<ClsAudioPlayerUnitWave>()>;

    // The process-wide player on the default sound output, made on first
    // use; DeleteInstance at shutdown, before the other players.
    static ClsPreviewPlayer* Instance();
    static void DeleteInstance();

    // makeOutput is called on the first playback.
    explicit ClsPreviewPlayer(OutputMaker makeOutput);
    ~ClsPreviewPlayer();
    ClsPreviewPlayer(const ClsPreviewPlayer&) = delete;
    ClsPreviewPlayer& operator=(const ClsPreviewPlayer&) = delete;

    // Stops what plays, then plays the song's preview, fetching it first when
    // it is not in the content folder or the one there cannot be played.
    // False, with error set (naming the song by its title) and nothing
    // playing, when it cannot be played or fetched: a directory that is not
    // a plain name, a file that cannot be read, no content server set.
    [[nodiscard]] bool Play(int64_t songId, const ClsString& directory, const ClsString& title);
    // Stops the preview; a fetch still under way then starts nothing.
    void Stop();
    // A fetch has ended: its preview plays, unless a Stop or another Play
    // came since.
    void OnDownloadFinished(bool ok, const ClsString* localFile) override;

    static ClsString LocalPath(const ClsString& directory);
    static ClsString RemotePath(int64_t songId, const ClsString& directory);

    // The output check: stops a finished preview.
    bool OnMessage(int32_t message, uint64_t param) override;
    // A fetch is awaited for the last Play.
    bool IsFetching() const { return !awaited.IsEmpty(); }
    // Null until the first playback.
    ClsAudioPlayerUnitWave* Output() const { return output.get(); }

    // Why the last Play failed, or the fetch it started.
    ClsString error;
    // Called, with its target as sender, when a preview has played to its
    // end by itself, or its fetch has ended without one to play, error then
    // saying why (a Stop calls nothing).
    ClsViewCallback onEnded;

private:
    // error for a preview that cannot be played, naming the song.
    void SetCannotBePlayed();
    // False, logged, when the file cannot be read or the output cannot play.
    [[nodiscard]] bool Start(const ClsString& path);

    OutputMaker makeOutput;
    // Made on the first fetch. Its downloads name this player as their
    // target, so it goes with the player, answering nobody.
    std::unique_ptr<ClsFileDownloader> downloader;
    std::unique_ptr<ClsAudioPlayerUnitWave> output;
    // The unit set on the output; null when none.
    std::unique_ptr<ClsAudioMP3Unit> source;
    // The local file whose fetch the last Play waits for; empty when none.
    ClsString awaited;
    // The title of the song of the last Play, for its messages.
    ClsString songTitle;
    // Runs while a preview plays and the core loop is there to tick.
    ClsTimer outputCheck;
};
