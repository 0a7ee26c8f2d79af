#include "playback/ArrangementPlayer.h"

#include "data/Settings.h"
#include "foundation/Log.h"
#include "library/Song.h"
#include "platform/ContentFolder.h"
#include "playback/ArrangementSettings.h"
#include "playback/MultiPlayer.h"
#include "toolkit/Application.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int64_t framesPerSecond = 44100;

std::unique_ptr<ClsArrangementPlayer> instance;

int64_t Ms(double seconds)
{
    return static_cast<int64_t>(seconds * 1000.0);
}

// Whole frames of a time in seconds; the audio is placed to the frame, not to
// the millisecond.
int64_t Frames(double seconds)
{
    return std::llround(seconds * static_cast<double>(framesPerSecond));
}

int64_t FramesOfMs(int64_t ms)
{
    return static_cast<int64_t>(static_cast<uint64_t>(ms) * framesPerSecond / 1000);
}

// How far before its state the earliest region begins, in seconds (0 or
// less).
double EarliestOffset(const ClsState& state)
{
    double earliest = 0.0;
    for (const auto* region = state.regions.First(); region; region = state.regions.Next(region))
        earliest = std::min(earliest, region->value->offset);
    return earliest;
}
} // namespace

ClsArrangementPlayer* ClsArrangementPlayer::Instance()
{
    if (!instance)
        instance = std::make_unique<ClsArrangementPlayer>(*ClsMultiPlayer::Instance(), ClsPowerRequest::CreateSystem(),
                                                          &ClsApplication::Current()->CoreLoop());
    return instance.get();
}

ClsArrangementPlayer* ClsArrangementPlayer::ExistingInstance()
{
    return instance.get();
}

void ClsArrangementPlayer::DeleteInstance()
{
    instance.reset();
}

ClsArrangementPlayer::ClsArrangementPlayer(ClsMultiPlayer& multiPlayer, std::unique_ptr<ClsPowerRequest> request,
                                           ClsMessageLoop* coreLoop)
    : audio(multiPlayer), power(std::move(request)), loop(coreLoop)
{
    shownBackground = StringSetting("background");
    shownFrom = ColourFromInt(IntSetting("colourFrom", 0));
    shownTo = ColourFromInt(IntSetting("colourTo", 0));
}

ClsArrangementPlayer::~ClsArrangementPlayer()
{
    // A display may outlive the player; it must not reach it afterwards.
    while (displays.head) displays.PopFront()->OnPlayerDeleted(*this);
    timer.Stop();
    ClearWalk();
    current = ClsArrangementSelection();
    queued = ClsArrangementSelection();
    cued = ClsArrangementSelection();
    Detach();
}

bool ClsArrangementPlayer::FindPath(const ClsPointer<ClsArrangement>& arrangement,
                                    const ClsPointer<ClsSection>& section, const ClsState::Path*& path)
{
    path = nullptr;
    const bool fromEnd = !current.section.IsEmpty() && current.section->name.EqualsText("End");
    // A song that ends after the section it plays is followed as after its
    // End: straight on, with no restart between them; so is one whose walk
    // ended early, what could not be played left out.
    const bool songEnds = fromEnd || endsAfterQueued || (walkEnded && playing);
    if (songEnds && arrangement.IsEmpty()) return true;
    if (!fromEnd && arrangement == current.arrangement)
    {
        if (arrangement.IsEmpty()) return true;
        ClsPointer<ClsState> from = currentState;
        if (advanced) from = upcoming.tail ? upcoming.tail->value : ClsPointer<ClsState>();
        path = from->GetTransitionTo(section);
        return path != nullptr;
    }
    // A different song may follow only once the current one ends.
    if (!songEnds && !current.arrangement.IsEmpty()) return false;
    path = arrangement->song->GetFirstState()->GetTransitionTo(section);
    return path != nullptr;
}

bool ClsArrangementPlayer::SetNext(const ClsPointer<ClsArrangement>& arrangement,
                                   const ClsPointer<ClsArrangementSection>& arrangementSection,
                                   const ClsPointer<ClsSection>& section, const ClsString& background,
                                   const ClsColour3& colourFrom, const ClsColour3& colourTo)
{
    const ClsState::Path* path = nullptr;
    if (!FindPath(arrangement, section, path)) return false;
    // Within the song, the walk goes on from the section playing.
    if (arrangement == current.arrangement && !arrangement.IsEmpty()) endsAfterQueued = false;
    queued.arrangement = arrangement;
    queued.arrangementSection = arrangementSection;
    queued.section = section;
    queued.background = background;
    queued.colourFrom = colourFrom;
    queued.colourTo = colourTo;
    upcoming = path ? *path : ClsState::Path();
    if (walkEnded && upcoming.head && playing)
    {
        // Chosen while the last state plays out (a song after "End"): the
        // walk goes on, and the clock runs on through any silence again.
        walkEnded = false;
        endingState.Release();
        endingSection.Release();
        audio.KeepClockRunning(true);
    }
    UpdateTimes();
    return true;
}

bool ClsArrangementPlayer::CanSetNext(const ClsPointer<ClsArrangement>& arrangement,
                                      const ClsPointer<ClsArrangementSection>& /*arrangementSection*/,
                                      const ClsPointer<ClsSection>& section)
{
    const ClsState::Path* path = nullptr;
    return FindPath(arrangement, section, path);
}

bool ClsArrangementPlayer::CanFollowQueued(const ClsPointer<ClsArrangement>& arrangement,
                                           const ClsPointer<ClsSection>& section) const
{
    if (queued.arrangement.IsEmpty() || queued.section.IsEmpty()) return false;
    if (queued.section->name.EqualsText("End"))
        return arrangement.IsEmpty() || arrangement->song->GetFirstState()->GetTransitionTo(section) != nullptr;
    if (arrangement != queued.arrangement) return false;
    // The walk's last state is the queued section's own.
    const ClsPointer<ClsState>& from = upcoming.tail ? upcoming.tail->value : currentState;
    return !from.IsEmpty() && from->GetTransitionTo(section) != nullptr;
}

uint64_t ClsArrangementPlayer::PositionMs()
{
    return audio.Position() * 1000 / framesPerSecond;
}

double ClsArrangementPlayer::TempoRatio()
{
    return audio.TempoRatio();
}

int32_t ClsArrangementPlayer::FadeStep() const
{
    std::lock_guard lock(audio.Output().Mutex());
    return audio.fadeStep;
}

int64_t ClsArrangementPlayer::QueuedEndMs()
{
    const auto position = static_cast<int64_t>(PositionMs());
    return position + static_cast<int64_t>(audio.TempoRatio() * static_cast<double>(targetStart - position));
}

void ClsArrangementPlayer::UpdateTimes()
{
    previousStart = currentStart;
    targetStart = nextStart;
    lyricSwitch = nextStart;
    for (const auto* node = upcoming.head; node; node = node->next)
    {
        const ClsState& state = *node->value;
        if (node->next)
        {
            targetStart += Ms(state.duration);
            continue;
        }
        for (const auto* region = state.regions.First(); region; region = state.regions.Next(region))
            if (region->value->type == ClsRegion::typeVocals) lyricSwitch = targetStart + Ms(region->value->offset);
    }
}

void ClsArrangementPlayer::Prepare(uint64_t handOver)
{
    if (!current.arrangement.IsEmpty()) RecordPlay();
    current = queued;
    currentQueued = false;
    endsAfterQueued = false;
    if (current.arrangement.IsEmpty())
    {
        if (current.HasBackground()) ShowBackground(current.background, current.colourFrom, current.colourTo);
        return;
    }
    ClsArrangement& arrangement = *current.arrangement;
    playStart = ClsDateTime::NowUtc();
    // The old chain plays out what it holds; the new song goes to the other
    // one, in its own key and tempo.
    audio.SwitchChain(arrangement.pitchChange, arrangement.tempoChange, handOver);
    const int32_t main = IntSetting("trackMain", 1);
    audio.trackVolumes[ClsMultiPlayer::mainTrack] = static_cast<float>(main);
    audio.trackVolumes[ClsMultiPlayer::acousticTrack] = static_cast<float>(IntSetting("trackAcoustic", main));
    audio.trackVolumes[ClsMultiPlayer::vocalsTrack] = static_cast<float>(DoubleSetting("trackVocals", 1.0));
    audio.ApplyTrackVolumes();
    const ClsList<ClsString>& pages = arrangement.GetPageTexts();
    for (const auto* node = displays.head; node; node = node->next)
        node->value->OnPagesChanged(pages);
}

void ClsArrangementPlayer::ShowBackground(const ClsString& path, const ClsColour3& from, const ClsColour3& to)
{
    if (path.Equals(shownBackground) && from == shownFrom && to == shownTo) return;
    shownBackground = path;
    shownFrom = from;
    shownTo = to;
    for (const auto* node = displays.head; node; node = node->next)
        node->value->OnBackgroundChanged(shownBackground, shownFrom, shownTo);
}

void ClsArrangementPlayer::Advance()
{
    advanced = true;
    const ClsPointer<ClsState> previous = currentState;
    // Prepare below may make a picture or pause item current.
    const ClsPointer<ClsArrangementSection> previousSection = current.arrangementSection;
    currentState = upcoming.head ? upcoming.PopFront() : ClsPointer<ClsState>();
    // A walk into another song (or to a picture) is the new song's from its
    // first state on: an intro before its section plays on its own chain, in
    // its key and tempo, and the song before it is done.
    const bool intoSong =
        queued.arrangement != current.arrangement && !currentState.IsEmpty() && upcoming.head;
    if (queued.arrangement != current.arrangement) Prepare(HandOverFrames());
    if (!upcoming.head)
    {
        current.arrangementSection = queued.arrangementSection;
        current.section = queued.section;
        if (currentState.IsEmpty())
        {
            // The song has ended: what was handed over plays out.
            EndWalk(previous, previousSection);
            return;
        }
        // The queued section stays the target: it repeats by walking from its
        // own state back into itself, or the song ends after it.
        if (const ClsState::Path* path = currentState->GetTransitionTo(queued.section)) upcoming = *path;
    }
    // Audio queued earlier may still sound after a walk that ended: a song
    // left out hands on to the next item while what was before it plays out.
    const bool queuedBefore = nextStart > 0;
    if (!QueueStateAudio(level))
    {
        // The operator hears why at once. Nothing sounding yet, playback
        // stops; otherwise what sounds plays out whole: the walk ends where
        // its audio does, and the controller goes on from there as after a
        // song's end.
        const bool sounding = (!previous.IsEmpty() && previous->duration > 0.0) || (queuedBefore && !PlayedOut());
        const ClsString title =
            currentState.IsEmpty() || currentState->song == nullptr ? ClsString() : currentState->song->title;
        if (sounding)
        {
            // Ended before the controller hears of it, so that the next item
            // it chooses follows straight on from what sounds; a walk still
            // running would refuse another song.
            currentState.Release();
            upcoming.Clear();
            EndWalk(previous, previousSection);
            UpdateTimes();
        }
        CannotPlay(title, !sounding);
        return;
    }
    // As at Play, the controller hears that the new song walks in towards
    // its section, once its first state begins.
    if (intoSong && playing) walkInMs = currentStart;
}

uint64_t ClsArrangementPlayer::HandOverFrames() const
{
    if (nextStart == 0 || currentState.IsEmpty()) return 0;
    return static_cast<uint64_t>(std::max<int64_t>(0, nextStartFrames + Frames(EarliestOffset(*currentState))));
}

void ClsArrangementPlayer::EndWalk(const ClsPointer<ClsState>& last, const ClsPointer<ClsArrangementSection>& section)
{
    audio.KeepClockRunning(false);
    walkEnded = true;
    if (last.IsEmpty()) return;
    endingState = last;
    endingSection = section;
}

bool ClsArrangementPlayer::QueueStateAudio(float gain)
{
    if (currentState.IsEmpty()) return true;
    const ClsState& state = *currentState;
    if (nextStart == 0)
    {
        // A region that begins before its state still starts no earlier than
        // half a second from now.
        SetNextStart(static_cast<int64_t>(PositionMs()) + 500 - Ms(EarliestOffset(state)));
    }
    currentStart = nextStart;
    // The state's own song names the folder of its files: the song on the
    // way out may still be current when the next one's states are queued.
    if (state.song == nullptr)
    {
        cannotPlay = state.name;
        return false;
    }
    const ClsSong& song = *state.song;
    const bool vocalsOff = !current.arrangementSection.IsEmpty() && !current.arrangementSection->playVocals;
    // The state's tracks start together: queued one by one on a playing
    // chain, the first could be read past the start of the next, which would
    // then come in late, part way through a wave, as a click.
    audio.HoldTracks();
    for (const auto* node = state.regions.First(); node; node = state.regions.Next(node))
    {
        const ClsRegion& region = *node->value;
        if (region.type == ClsRegion::typeVocals && vocalsOff) continue;
        ClsString path;
        const int64_t start = nextStartFrames + Frames(region.offset);
        if (!song.AudioFilePath(ClsString::FromText(GetContentFolder().c_str()), region, path) ||
            !audio.Queue(path, static_cast<uint64_t>(start), region.type, static_cast<float>(state.levelAcoustic),
                         gain))
        {
            ClsLog::Printf("The arrangement player could not play \"%s\" of song %lld\n",
                           region.filename.CStr(), static_cast<long long>(song.id));
            // None of the state's tracks plays: a band without its other
            // half would be heard as the song going wrong.
            audio.DropHeldTracks();
            cannotPlay = region.filename;
            return false;
        }
    }
    if (!audio.ReleaseTracks())
    {
        ClsLog::Printf("The arrangement player could not play the state \"%s\"\n", state.name.CStr());
        cannotPlay = state.name;
        return false;
    }
    nextStartFrames += Frames(state.duration);
    nextStart = nextStartFrames * 1000 / framesPerSecond;
    currentQueued = true;
    return true;
}

void ClsArrangementPlayer::CannotPlay(const ClsString& title, bool stop)
{
    // Stopped, the player is cleared before the controller hears of it.
    if (stop) Stop(true);
    if (controller) controller->OnCannotPlay(title, cannotPlay, stop);
}

void ClsArrangementPlayer::SetNextStart(int64_t ms)
{
    nextStart = ms;
    nextStartFrames = FramesOfMs(ms);
}

void ClsArrangementPlayer::HandOver()
{
    uint64_t position = PositionMs();
    while (playing)
    {
        // Compared unsigned: audio placed before the clock's zero counts as
        // not yet due rather than overdue.
        auto earliest = static_cast<uint64_t>(nextStart);
        int64_t running = nextStart;
        for (const auto* node = upcoming.head; node; node = node->next)
        {
            if (node->value.IsEmpty()) continue;
            const ClsState& state = *node->value;
            for (const auto* region = state.regions.First(); region; region = state.regions.Next(region))
                earliest = std::min(earliest, static_cast<uint64_t>(running + Ms(region->value->offset)));
            running += Ms(state.duration);
        }
        if (earliest > position + handOverMs) return;
        Advance();
        position = PositionMs();
        if (currentState.IsEmpty()) return;
    }
}
