#include "foundation/Log.h"
#include "library/Song.h"
#include "library/SongFact.h"
#include "net/DataManager.h"
#include "playback/ArrangementPlayer.h"
#include "playback/ArrangementSettings.h"
#include "playback/ExternalView.h"
#include "playback/MultiPlayer.h"
#include "toolkit/Display.h"

#include <algorithm>
#include <mutex>
#include <utility>

namespace
{
// Master fade factor per millisecond at steps 1, 2 and 3.
constexpr float fadeRatios[] = {1.0004f, 1.002f, 1.01f};
// A jump fades the old section's tracks at the slowest rate.
constexpr float jumpFadeMult = 0.99960023f;
// How far ahead of the song position delivered to the output the lyrics are
// read. That position runs ahead of what is heard by the output's buffers
// (0.2 s) and the tick may see a change up to 0.1 s late: so a lyric reaches
// the displays some 0.6 to 0.8 s before its vocals.
constexpr int64_t lyricLeadMs = 500;

int64_t ToMs(double seconds)
{
    return static_cast<int64_t>(seconds * 1000.0);
}

ClsString LyricOf(const ClsPointer<ClsState>& state, double seconds, const ClsPointer<ClsArrangementSection>& entry)
{
    return entry.IsEmpty() ? state->GetLyricsAtTime(seconds) : entry->GetLyricsAtTime(state, seconds, false);
}

// The last page of the list, in list order, strictly between the two times.
const ClsPage* PageBetween(const ClsPageList& pages, double from, double to)
{
    const ClsPage* found = nullptr;
    for (const auto* node = pages.head; node; node = node->next)
        if (node->value->offset > from && node->value->offset < to) found = node->value.Get();
    return found;
}
// The arrangement's own background, when it has one.
bool ArrangementBackground(const ClsArrangement& arrangement, ClsArrangementSelection& out)
{
    out.background = arrangement.background;
    out.colourFrom = ColourFromInt(arrangement.colourFrom);
    out.colourTo = ColourFromInt(arrangement.colourTo);
    return !arrangement.background.IsEmpty() || arrangement.colourFrom != 0 || arrangement.colourTo != 0;
}
} // namespace

void ClsArrangementPlayer::ZeroTimes()
{
    currentStart = 0;
    SetNextStart(0);
    targetStart = 0;
    lyricSwitch = 0;
    previousStart = 0;
    walkInMs = -1;
}

void ClsArrangementPlayer::ClearWalk()
{
    currentState.Release();
    upcoming.Clear();
    endsAfterQueued = false;
    walkEnded = false;
    endingState.Release();
    endingSection.Release();
}

void ClsArrangementPlayer::Reset()
{
    playing = idle = advanced = false;
    ZeroTimes();
    lyric = ClsString();
    nextLyric = ClsString();
    current = ClsArrangementSelection();
    queued = ClsArrangementSelection();
    cued = ClsArrangementSelection();
    ClearWalk();
}

void ClsArrangementPlayer::SetPowerRequest()
{
    if (powerHeld) return;
    std::string error;
    powerHeld = power->Set(error);
    if (powerHeld || powerFailureLogged) return;
    powerFailureLogged = true;
    ClsLog::Printf("The machine may sleep during playback: %s\n", error.c_str());
}

void ClsArrangementPlayer::ClearPowerRequest()
{
    if (!powerHeld) return;
    power->Clear();
    powerHeld = false;
}

bool ClsArrangementPlayer::Play()
{
    Prepare();
    if (queued.section.IsEmpty())
    {
        if (controller) controller->OnNothingToPlay();
        // The controller may have queued and started what follows itself.
        return playing;
    }
    // Only once something plays: the machine may sleep while nothing does.
    SetPowerRequest();
    ClsSong* song = queued.section->song;
    // The walk into the queued section (upcoming) is SetNext's; a song that
    // ended before starts afresh.
    walkEnded = false;
    endingState.Release();
    endingSection.Release();
    currentState = song ? song->GetFirstState() : ClsPointer<ClsState>();
    playing = true;
    idle = advanced = false;
    ZeroTimes();
    audio.SetMainVolume(static_cast<float>(DoubleSetting("mainVolume", 1.0)));
    // States without audio, or with their only track switched off, still
    // take their time, and the next state is handed over when it is due.
    audio.KeepClockRunning(true);
    timer.Start(loop, this, 0, tickMs);
    OnMessage(0, 0);
    return true;
}

bool ClsArrangementPlayer::Fade(bool up)
{
    std::lock_guard lock(audio.Output().Mutex());
    ClsAudioVolumeUnit& master = audio.MasterVolume();
    int32_t step = audio.fadeStep;
    if (up)
    {
        if (step > 2) return false;
        step = step + 1 > 0 ? step + 1 : 1;
        const float ratio = fadeRatios[step - 1];
        const float main = audio.mainVolume;
        if (main >= 0.0f && main <= 1.0f)
        {
            master.mult = main <= master.target ? 1.0f / ratio : ratio;
            master.target = main;
        }
    }
    else
    {
        if (step < -2) return false;
        step = step - 1 < 0 ? step - 1 : -1;
        const float ratio = fadeRatios[-step - 1];
        master.mult = master.target >= 0.0f ? 1.0f / ratio : ratio;
        master.target = 0.0f;
    }
    audio.fadeStep = step;
    return true;
}

void ClsArrangementPlayer::ClearLyrics()
{
    lyric = ClsString();
    nextLyric = ClsString();
    for (const auto* node = displays.head; node; node = node->next)
    {
        node->value->OnLyricChanged(lyric);
        node->value->OnNextLyricChanged(nextLyric);
    }
}

void ClsArrangementPlayer::Stop(bool stopAudio)
{
    RecordPlay();
    audio.KeepClockRunning(false);
    if (stopAudio) StopOutput();
    playing = idle = advanced = false;
    ZeroTimes();
    current = ClsArrangementSelection();
    queued = ClsArrangementSelection();
    cued = ClsArrangementSelection();
    ClearWalk();
    ClearLyrics();
    UpdateKey();
    UpdateBackground();
    UpdateCredits();
    if (controller) controller->OnStopped();
    // Shown only while playing, the external window goes with the stop; a
    // choice of "Always" made while playing comes into force here too.
    const bool showAlways = IntSetting("showExternalAlways", 1) != 0;
    if (externalView != nullptr && externalView->showExternalAlways.load() != showAlways)
    {
        externalView->showExternalAlways = showAlways;
        if (ClsDisplay* display = externalView->Display()) display->OnShowAlwaysChanged();
    }
    ClearPowerRequest();
    // The play just recorded goes up with the next upload, a little later.
    ClsDataManager::Instance()->ScheduleChangesSync(false, false);
}

void ClsArrangementPlayer::StopOutput()
{
    audio.StopAll();
    timer.Stop();
}

void ClsArrangementPlayer::EnterIdle()
{
    playing = false;
    idle = true;
    advanced = false;
    // The audio handed over plays out, and then the output ends.
    audio.KeepClockRunning(false);
    ZeroTimes();
    ClearWalk();
    cued = ClsArrangementSelection();
    ClearLyrics();
    UpdateKey();
    UpdateBackground();
    UpdateCredits();
    if (controller) controller->OnIdle();
}

bool ClsArrangementPlayer::JumpTo(const ClsPointer<ClsArrangement>& arrangement,
                                  const ClsPointer<ClsArrangementSection>& arrangementSection,
                                  const ClsPointer<ClsSection>& section, const ClsString& background,
                                  const ClsColour3& colourFrom, const ClsColour3& colourTo)
{
    // When no path leads there, the old section plays on untouched.
    if (!SetNext(arrangement, arrangementSection, section, background, colourFrom, colourTo)) return false;
    // The new section waits for the longest lead-in of its states.
    int64_t delay = 0;
    for (const auto* node = upcoming.head; node; node = node->next)
    {
        const ClsState& state = *node->value;
        for (const auto* region = state.regions.First(); region; region = state.regions.Next(region))
            delay = std::max(delay, ToMs(-region->value->offset));
        if (node->next) delay += ToMs(state.duration);
    }
    const int64_t start = static_cast<int64_t>(PositionMs()) + std::max(delay, jumpMinimumMs);
    // The section sounding goes round until then, fading with the rest: a
    // round ending sooner (a talk chosen away from late in its round) would
    // leave the congregation seconds of silence.
    while (!currentState.IsEmpty() && currentState->duration > 0.0 && nextStart < start && QueueStateAudio(level))
    {
    }
    {
        const int32_t chain = audio.CurrentChain();
        ClsMultiPlayer::ChainEdit edit(audio, chain);
        for (const auto* node = audio.ChainMixer(chain).Sources().head; node; node = node->next)
            if (auto* track = dynamic_cast<ClsAudioVolumeUnitEx*>(node->value))
            {
                // Let go: a change of the band or the key while it fades
                // must not bring it back.
                track->modeLevel = 0.0f;
                track->mult = track->target >= 0.0f ? jumpFadeMult : 1.0f / jumpFadeMult;
                track->target = 0.0f;
            }
    }
    SetNextStart(start);
    UpdateTimes();
    return true;
}

void ClsArrangementPlayer::EndAfterQueued()
{
    if (!playing || advanced) return;
    upcoming.Clear();
    endsAfterQueued = true;
    UpdateTimes();
}

bool ClsArrangementPlayer::ClearCued()
{
    if (playing) return false;
    cued.arrangement.Release();
    UpdateKey();
    UpdateBackground();
    lyric = ClsString();
    for (const auto* node = displays.head; node; node = node->next)
        node->value->OnLyricChanged(lyric);
    return true;
}

void ClsArrangementPlayer::ShowPreview(const ClsPointer<ClsArrangement>& arrangement, const ClsString& text)
{
    if (!arrangement.IsEmpty() && arrangement != cued.arrangement)
    {
        cued.arrangement = arrangement;
        const ClsList<ClsString>& pages = cued.arrangement->GetPageTexts();
        for (const auto* node = displays.head; node; node = node->next)
            node->value->OnPagesChanged(pages);
        UpdateKey();
        UpdateBackground();
    }
    lyric = text;
    for (const auto* node = displays.head; node; node = node->next)
        node->value->OnLyricChanged(lyric);
}

const ClsArrangementSelection& ClsArrangementPlayer::DisplayedSelection() const
{
    static const ClsArrangementSelection none;
    if (!current.arrangement.IsEmpty()) return current;
    if (!cued.arrangement.IsEmpty()) return cued;
    if (!queued.arrangement.IsEmpty()) return queued;
    return none;
}

bool ClsArrangementPlayer::PlayedOut()
{
    return audio.PlayedOut();
}

bool ClsArrangementPlayer::OnMessage(int32_t /*message*/, uint64_t /*param*/)
{
    const auto position = static_cast<int64_t>(PositionMs());
    const bool playedOut = PlayedOut();
    if (playedOut)
    {
        audio.StopAll();
        ZeroTimes();
        // Nothing sounds any more: the last words go with it.
        endingState.Release();
        endingSection.Release();
    }
    float gain = 0.0f;
    int32_t step = 0;
    {
        std::lock_guard lock(audio.Output().Mutex());
        gain = audio.MasterVolume().gain;
        step = audio.fadeStep;
    }
    if (gain == 0.0f && step < 0)
    {
        Stop(true);
        if (controller) controller->OnFadeFinished(false);
        if (controller) controller->OnStopped();
    }
    else if (gain == audio.mainVolume && step > 0 && controller)
        controller->OnFadeFinished(true);
    if (playing) HandOver();
    if (playing && walkInMs >= 0 && position >= walkInMs)
    {
        walkInMs = -1;
        if (controller) controller->OnNothingToPlay();
    }
    if (!playing)
    {
        if (PlayedOut()) StopOutput();
        return true;
    }
    // The clock reaching the end of the last state is not the end of the
    // song to the ear: the clock runs ahead of what is heard by what the
    // stretcher, the read-ahead and the output hold (some 0.7 s), so the
    // controller would show "Start" while the song still sounds. A walk
    // that has ended is reported once the output has played out.
    if (position >= targetStart && (!walkEnded || playedOut))
    {
        UpdateTimes();
        advanced = false;
        if (controller) controller->OnNothingToPlay();
    }
    if (!playing)
    {
        if (PlayedOut()) StopOutput();
        return true;
    }
    ClsString newLyric = lyric;
    ClsString newNext;
    // The lyrics follow what reaches the output, which moves on evenly: the
    // clock runs ahead of it by what the stretcher and the read-ahead hold,
    // a lead that swings by some 0.2 s with their feeds and fills.
    ChooseLyrics(static_cast<int64_t>(AudioFramesToMs(audio.DeliveredPosition())), newLyric, newNext);
    if (newLyric.NotEquals(lyric))
    {
        lyric = newLyric;
        for (const auto* node = displays.head; node; node = node->next)
            node->value->OnLyricChanged(lyric);
    }
    if (newNext.NotEquals(nextLyric))
    {
        nextLyric = newNext;
        for (const auto* node = displays.head; node; node = node->next)
            node->value->OnNextLyricChanged(nextLyric);
    }
    UpdateKey();
    UpdateBackground();
    UpdateCredits();
    return true;
}

void ClsArrangementPlayer::ChooseLyrics(int64_t position, ClsString& newLyric, ClsString& newNext)
{
    // Every page is read this far ahead of the clock, the target's as the
    // current state's, so that each reaches the displays as long before its
    // vocals are heard.
    const int64_t ahead = position + lyricLeadMs;
    if (walkEnded)
    {
        // The song's last state plays out: its words stay to the end of its
        // sound, not only to the walk's end, which comes 0.6 s ahead of a
        // clock that is itself ahead of what is heard. No next line.
        if (endingState.IsEmpty())
            newLyric = ClsString();
        else if (endingState->duration > 0.1 && ahead >= currentStart)
            newLyric =
                LyricOf(endingState, static_cast<double>(ahead - currentStart) / 1000.0, endingSection);
        return;
    }
    // With nothing upcoming (the song ends after the state playing) there
    // is no target to switch to: the state playing keeps its words.
    if (ahead >= lyricSwitch && (advanced || upcoming.tail))
    {
        // The target's vocals are about to begin: its lyric shows already.
        const double t = std::max(0.0, static_cast<double>(ahead - lyricSwitch) / 1000.0);
        if (advanced)
            newLyric = currentState.IsEmpty() ? ClsString() : LyricOf(currentState, t, current.arrangementSection);
        else
            newLyric = upcoming.tail ? LyricOf(upcoming.tail->value, t, current.arrangementSection) : ClsString();
        return;
    }
    if (position + 5000 >= lyricSwitch)
    {
        const double t = std::max(0.0, static_cast<double>(position - lyricSwitch + 5000) / 1000.0);
        if (upcoming.tail) newNext = LyricOf(upcoming.tail->value, t, queued.arrangementSection);
    }
    else if (!currentState.IsEmpty())
    {
        // The next line gives way when its page becomes the lyric.
        const double from = static_cast<double>(ahead - currentStart) / 1000.0;
        const ClsPage* page = nullptr;
        if (!current.arrangementSection.IsEmpty())
            page = PageBetween(current.arrangementSection->overriddenPages, from, from + 5.0);
        if (!page) page = PageBetween(currentState->pages, from, from + 5.0);
        if (page) newNext = page->lyrics;
    }
    if (currentState.IsEmpty())
    {
        newLyric = ClsString();
        return;
    }
    // A very short state keeps what was shown.
    if (currentState->duration <= 0.1) return;
    // Handed over but not yet due (here the switch is not due either): the
    // lyric stays.
    const double t = static_cast<double>(ahead - currentStart) / 1000.0;
    if (t >= 0.0) newLyric = LyricOf(currentState, t, current.arrangementSection);
}

void ClsArrangementPlayer::UpdateKey()
{
    const ClsPointer<ClsArrangement>& arrangement = playing ? current.arrangement : cued.arrangement;
    ClsString newKey;
    int32_t newPitch = 0;
    int32_t newCapo = 0;
    if (!arrangement.IsEmpty())
    {
        newKey = arrangement->song->key;
        newPitch = arrangement->pitchChange;
        newCapo = arrangement->capoPosition;
    }
    if (newKey.Equals(key) && newPitch == pitchChange && newCapo == capoPosition) return;
    key = newKey;
    pitchChange = newPitch;
    capoPosition = newCapo;
    for (const auto* node = displays.head; node; node = node->next)
        node->value->OnKeyChanged(key, pitchChange, capoPosition);
}

void ClsArrangementPlayer::UpdateBackground()
{
    ClsArrangementSelection shown;
    bool found = playing && !current.arrangement.IsEmpty() && ArrangementBackground(*current.arrangement, shown);
    if (!found && current.HasBackground())
    {
        shown = current;
        found = true;
    }
    if (!found) found = !playing && !cued.arrangement.IsEmpty() && ArrangementBackground(*cued.arrangement, shown);
    if (!found)
    {
        shown.background = StringSetting("background");
        shown.colourFrom = ColourFromInt(IntSetting("colourFrom", 0));
        shown.colourTo = ColourFromInt(IntSetting("colourTo", 0));
    }
    ShowBackground(shown.background, shown.colourFrom, shown.colourTo);
    const bool stopped = !playing && !idle;
    if (stopped == stoppedShown) return;
    stoppedShown = stopped;
    if (externalView == nullptr) return;
    ClsView& logo = externalView->Logo();
    const double target = stopped ? 1.0 : 0.0;
    if (logo.alpha.Target() == target) return;
    logo.SetAlpha(target, overlayFadeMs, ClsAnimatedValue::easeExponentialOut, 1.2);
    logo.SetDirty(true);
}

void ClsArrangementPlayer::UpdateCredits()
{
    ClsString credits;
    if (playing && !currentState.IsEmpty() && currentState->name.EqualsText("Intro"))
    {
        if (currentState->song)
        {
            const ClsSong& song = *currentState->song;
            ClsString writers = song.composer;
            ClsString publishing;
            ClsString ccli;
            for (const auto* node = song.facts.head; node; node = node->next)
            {
                const ClsSongFact& fact = *node->value;
                if (fact.name.EqualsText("Writer(s)")) writers = fact.value;
                if (fact.name.EqualsText("Publishing")) publishing = fact.value;
                if (fact.name.EqualsText("CCLI")) ccli = fact.value;
            }
            credits = song.title;
            for (const auto& [prefix, text] : {std::pair{"\n", &writers}, {"\n", &publishing}, {"\nCCLI #", &ccli}})
            {
                if (text->IsEmpty()) continue;
                credits.AppendText(prefix);
                credits.Append(*text);
            }
        }
    }
    else if (playing)
    {
        const ClsString licence = StringSetting("ccliNumber");
        if (!licence.IsEmpty()) credits.Format("\n\n\nCCLI: #%s", licence.CStr());
    }
    for (const auto* node = displays.head; node; node = node->next)
        node->value->OnCreditsChanged(credits);
}
