#include "playback/MultiPlayer.h"

#include "data/Settings.h"
#include "foundation/Log.h"
#include "playback/AudioProblemQuestion.h"
#include "playback/AudioVorbisUnit.h"

#include <algorithm>
#include <cmath>

// Threads and locks:
// - Everything here runs on the core thread. The output thread renders the
//   master volume and mixer, and without read-ahead the chains too, under
//   the output's mutex. With read-ahead each chain below its double buffer
//   is rendered by that buffer's fill thread under the buffer's render lock
//   only; so every edit of a chain goes through a ChainEdit, which takes the
//   output's mutex and then that render lock, never the other way round and
//   never two render locks at once.
// - The track units are owned here, whichever chain mixer lists them; they
//   are deleted only once out of every list, or after Stop has ended the
//   fill threads.
// - current, the joins, the plain fields and the engine setting belong to
//   the core thread. The fill threads run only while the output plays, so
//   SetEngine, applied only while it does not, never meets a render.
// - Positions: the output counts the frames it has rendered, the same for
//   both chains. A chain's pitch unit knows the song position of the next
//   frame it puts out; what its ring holds comes before that. A chain with
//   nothing to play is not rendered at all and stands still, so a switch to
//   it is settled when its first track is queued.

namespace
{
std::unique_ptr<ClsMultiPlayer> instance;

int32_t IntSetting(const char* key, int32_t fallback)
{
    int32_t value = fallback;
    (void)ClsSettings::Instance().GetInt(ClsString::FromText(key), value); // absent: the fallback stays
    return value;
}

double RealSetting(const char* key, double fallback)
{
    double value = fallback;
    (void)ClsSettings::Instance().GetDouble(ClsString::FromText(key), value); // absent: the fallback stays
    return value;
}

uint64_t Frames(double frames)
{
    return frames > 0.0 ? static_cast<uint64_t>(std::llround(frames)) : 0;
}
} // namespace

// One playing track file: the volume unit over its own Vorbis unit.
struct ClsMultiPlayer::Track : ClsAudioVolumeUnitEx
{
    Track() { source = &file; }

    ClsAudioVorbisUnit file;
};

// Never at its end and never sounding: a chain that holds it is rendered all
// the time.
struct ClsMultiPlayer::ClockKeeper : ClsAudioUnit
{
    bool Render(uint64_t, ClsAudioBlock& block) override
    {
        block.Silence();
        return false;
    }
};

ClsMultiPlayer* ClsMultiPlayer::Instance()
{
    if (!instance)
    {
        instance = std::make_unique<ClsMultiPlayer>(ClsAudioPlayerUnitWave::Create());
        // Without them the fade time stays 0, and every fade would divide by it.
        instance->ApplySettings();
    }
    return instance.get();
}

void ClsMultiPlayer::DeleteInstance()
{
    instance.reset();
}

ClsMultiPlayer::ClsMultiPlayer(std::unique_ptr<ClsAudioPlayerUnitWave> out) : output(std::move(out))
{
    doubleBuffered = IntSetting("useDoubleBuffer", 1) != 0;
    masterVolume.source = &masterMixer;
    // Mixing room for the output's blocks and the stretchers' feeds, made
    // here so that the audio threads never allocate it.
    bool reserved = masterMixer.Reserve(ClsAudioPlayerUnitWave::bufferFrames, audioChannels);
    for (int32_t chain = 0; chain < chainCount; ++chain)
    {
        reserved = chainMixers[chain].Reserve(ClsAudioPitchUnit::maxFeedFrames, audioChannels) && reserved;
        pitchUnits[chain].source = &chainMixers[chain];
        if (doubleBuffered)
        {
            buffers[chain].source = &pitchUnits[chain];
            buffers[chain].priority = 1;
            masterMixer.AddSource(&buffers[chain]);
        }
        else
            masterMixer.AddSource(&pitchUnits[chain]);
    }
    output->SetSource(&masterVolume);
    if (!reserved) ClsLog::Printf("Failed to allocate the multi-track player's mixing buffers\n");
}

ClsMultiPlayer::~ClsMultiPlayer()
{
    StopAll();
    output.reset();
}

void ClsMultiPlayer::ApplySettings()
{
    trackVolumes[mainTrack] = IntSetting("trackMain", 1) != 0 ? 1.0f : 0.0f;
    trackVolumes[acousticTrack] = IntSetting("trackAcoustic", 1) != 0 ? 1.0f : 0.0f;
    trackVolumes[vocalsTrack] = static_cast<float>(RealSetting("trackVocals", 1.0));
    ApplyTrackVolumes();
    SetMainVolume(static_cast<float>(RealSetting("mainVolume", 1.0)));
    fadeTime = static_cast<float>(RealSetting("fadeTime", 2.0));
}

bool ClsMultiPlayer::Queue(const ClsString& path, uint64_t startOffset, int32_t trackKind, float level, float gain)
{
    if (!output->IsPlaying()) ApplyEngineSetting();
    std::unique_ptr<Track> track = TakeFinishedTrack();
    if (!track) track = std::make_unique<Track>();
    track->trackKind = trackKind;
    track->level = level;
    track->modeLevel = gain;
    // Out of range, the unit keeps the gain it had.
    track->SetGain(TrackVolume(*track) * gain);
    if (!track->file.Open(path, startOffset)) return false;
    held.push_back(std::move(track));
    return holding || ReleaseTracks();
}

bool ClsMultiPlayer::ReleaseTracks()
{
    holding = false;
    if (held.empty()) return true;
    {
        ChainEdit edit(*this, current);
        CatchUpJoin(current);
        for (std::unique_ptr<Track>& track : held)
        {
            JoinTrackFade(*track);
            chainMixers[current].AddSource(track.release());
        }
        held.clear();
        if (!output->IsPlaying() && !PrepareReadAhead()) return false;
        // The read-ahead tells the output that its chain has ended until it
        // looks again; looking now, the output's next block takes the new
        // track up, as the join counted on.
        if (doubleBuffered) buffers[current].AtEnd();
    }
    // Reading ahead at once, the fill thread has the track ready before the
    // output asks for it.
    if (doubleBuffered) buffers[current].Wake();
    if (output->Play()) return true;
    // No device: the read-ahead must not run while nothing plays.
    output->Stop();
    return false;
}

void ClsMultiPlayer::DropHeldTracks()
{
    holding = false;
    held.clear();
}

std::unique_ptr<ClsMultiPlayer::Track> ClsMultiPlayer::TakeFinishedTrack()
{
    std::unique_ptr<Track> found;
    for (int32_t chain = 0; chain < chainCount && !found; ++chain)
    {
        ChainEdit edit(*this, chain);
        for (auto* node = chainMixers[chain].Sources().head; node; node = node->next)
        {
            auto* track = dynamic_cast<Track*>(node->value);
            if (!track || !track->AtEnd()) continue;
            chainMixers[chain].RemoveSource(track);
            found.reset(track);
            break;
        }
    }
    // Out of every chain, nothing renders it any more.
    if (found) found->Close();
    return found;
}

void ClsMultiPlayer::JoinTrackFade(ClsAudioVolumeUnitEx& track)
{
    // Every track unit of a chain is rendered at the same song positions
    // from the moment it is added, whether its file has begun or not: one
    // that takes over a sibling's ramp moves in step with it from here on,
    // so a change of track volume fades on into the next state at its slope.
    for (auto* node = chainMixers[current].Sources().head; node; node = node->next)
    {
        auto* sibling = dynamic_cast<ClsAudioVolumeUnitEx*>(node->value);
        if (!sibling || sibling->AtEnd() || sibling->trackKind != track.trackKind || sibling->add == 0.0f ||
            sibling->mult != 1.0f || sibling->target != track.target)
            continue;
        track.gain = sibling->gain;
        track.add = sibling->add;
        return;
    }
}

float ClsMultiPlayer::TrackVolume(const ClsAudioVolumeUnitEx& unit)
{
    switch (unit.trackKind)
    {
    case mainTrack:
        return trackVolumes[mainTrack];
    case acousticTrack:
        return trackVolumes[mainTrack] != 0.0f ? std::min(unit.level, trackVolumes[acousticTrack])
                                               : trackVolumes[acousticTrack];
    case vocalsTrack:
    {
        // How far each engine carries a voice before it sounds wrong.
        const int32_t choice = EngineChoice();
        const int32_t limit = choice == -1 ? 1 : choice == 1 ? 2 : 0;
        const int32_t shift = pitchUnits[current].PitchShift();
        return shift >= -limit && shift <= limit ? trackVolumes[vocalsTrack] : 0.0f;
    }
    default:
        return 0.0f;
    }
}

void ClsMultiPlayer::ApplyTrackVolumes()
{
    ChainEdit edit(*this, current);
    // The track units run on the song's timeline, which a faster tempo plays
    // through faster; the step per 10 ms of song allows for it, so that a
    // fade lasts fadeTime as heard.
    const float step = 1.0f / (fadeTime * 100.0f * static_cast<float>(pitchUnits[current].Speed()));
    for (auto* node = chainMixers[current].Sources().head; node; node = node->next)
    {
        auto* track = dynamic_cast<ClsAudioVolumeUnitEx*>(node->value);
        if (!track) continue;
        // A track queued in Talk stays at the Talk level whatever else
        // changes, a key or tempo played live among them.
        const float volume = TrackVolume(*track) * track->modeLevel;
        if (volume == track->target || !(volume >= 0.0f && volume <= 1.0f)) continue;
        if (track->trackKind == vocalsTrack)
            track->SetGain(volume);
        else
        {
            track->add = volume > track->target ? step : -step;
            track->target = volume;
        }
    }
}

void ClsMultiPlayer::SetMainVolume(float level)
{
    std::lock_guard lock(output->Mutex());
    mainVolume = level;
    masterVolume.SetGain(level);
}

uint64_t ClsMultiPlayer::Position()
{
    // The fill thread moves it on; current is the core thread's own.
    return pitchUnits[current].InputPosition();
}

uint64_t ClsMultiPlayer::DeliveredPosition()
{
    ChainEdit edit(*this, current);
    return DeliveredPosition(current);
}

double ClsMultiPlayer::TempoRatio()
{
    const int32_t percent = pitchUnits[current].TempoChange();
    return percent == 0 ? 1.0 : 1.0 / (percent / 100.0 + 1.0);
}

int32_t ClsMultiPlayer::EngineChoice()
{
    if (!output->IsPlaying()) ApplyEngineSetting();
    const int32_t choice = pitchUnits[current].EngineChoice();
    return choice == 0 ? 1 : choice;
}

void ClsMultiPlayer::ApplyEngineSetting()
{
    const int32_t choice = IntSetting("pitchChoice", 0);
    for (ClsAudioPitchUnit& pitch : pitchUnits)
        pitch.SetEngine(choice);
}

void ClsMultiPlayer::SwitchChain(int32_t pitchShift, int32_t tempoChange, uint64_t handOver)
{
    {
        // One hold of the output's mutex over both chains: no block is
        // rendered between reading the old chain and starting the new one.
        std::lock_guard lock(output->Mutex());
        uint64_t song = 0;
        double oldSpeed = 1.0;
        // A chain switched to for a song that was then left out holds no
        // track to play (perhaps some played out before the switch), while
        // the chain before it still sounds: the next song takes the empty
        // one, or it would restart the chain still sounding and cut it short.
        int32_t sounding = current;
        const int32_t other = current == 0 ? 1 : 0;
        bool empty = false;
        {
            ChainEdit edit(*this, current);
            empty = !HoldsTrack(current, false);
        }
        if (empty)
        {
            // Its tracks may have been read to their end while what they
            // gave still sounds.
            ChainEdit edit(*this, other);
            if (HoldsTrack(other, true) && !pitchUnits[other].AtEnd()) sounding = other;
        }
        {
            ChainEdit edit(*this, sounding);
            song = DeliveredPosition(sounding);
            oldSpeed = pitchUnits[sounding].Speed();
        }
        current = sounding == 0 ? 1 : 0;
        // The old chain plays out; the clock runs on in the new one.
        if (keeperChain >= 0) MoveClockKeeper(current);
        ChainEdit edit(*this, current);
        ClsAudioPitchUnit& pitch = pitchUnits[current];
        // Set before the restart, whose position depends on the new tempo.
        pitch.SetPitchShift(pitchShift);
        pitch.SetTempoChange(tempoChange);
        // The old chain would reach the hand-over at its own speed; the new
        // one starts where, at its speed, it reaches it at the same moment:
        // from the frame the old one delivers, a slower new chain would come
        // late, leaving silence between the songs, and a faster one early.
        if (handOver > song)
        {
            const uint64_t distance = Frames(static_cast<double>(handOver - song) * pitch.Speed() / oldSpeed);
            song = handOver - std::min(distance, handOver);
        }
        RestartAt(current, song);
    }
    ApplyTrackVolumes();
}

bool ClsMultiPlayer::HoldsTrack(int32_t chain, bool playedOutToo)
{
    for (const auto* node = chainMixers[chain].Sources().head; node; node = node->next)
        if (auto* track = dynamic_cast<Track*>(node->value); track != nullptr && (playedOutToo || !track->AtEnd()))
            return true;
    return false;
}

void ClsMultiPlayer::ShiftCurrentChain(int32_t pitchShift)
{
    {
        ChainEdit edit(*this, current);
        pitchUnits[current].SetPitchShift(pitchShift);
    }
    ApplyTrackVolumes();
}

void ClsMultiPlayer::RetimeCurrentChain(int32_t tempoChange)
{
    {
        ChainEdit edit(*this, current);
        pitchUnits[current].SetTempoChange(tempoChange);
    }
    ApplyTrackVolumes();
}

uint64_t ClsMultiPlayer::QueuedSongFrames(int32_t chain)
{
    const uint64_t queued = doubleBuffered ? buffers[chain].QueuedFrames() : 0;
    return Frames(static_cast<double>(queued) * pitchUnits[chain].Speed());
}

bool ClsMultiPlayer::StoodStill(int32_t chain)
{
    return joins[chain].pending && pitchUnits[chain].InputPosition() == joins[chain].restartedAt;
}

uint64_t ClsMultiPlayer::DeliveredPosition(int32_t chain)
{
    const Join& join = joins[chain];
    if (StoodStill(chain))
    {
        // An output stopped and played again counts from 0 once more.
        const uint64_t now = std::max(output->Position(), join.outputPosition);
        return join.song + Frames(static_cast<double>(now - join.outputPosition) * pitchUnits[chain].Speed());
    }
    const uint64_t out = pitchUnits[chain].OutputPosition();
    const uint64_t ahead = QueuedSongFrames(chain);
    return out > ahead ? out - ahead : 0;
}

void ClsMultiPlayer::RestartAt(int32_t chain, uint64_t song)
{
    // What the ring still holds plays first.
    const uint64_t restart = song + QueuedSongFrames(chain);
    pitchUnits[chain].Restart(restart);
    joins[chain] = Join{true, output->Position(), song, restart};
}

void ClsMultiPlayer::CatchUpJoin(int32_t chain)
{
    if (!joins[chain].pending) return;
    if (StoodStill(chain)) RestartAt(chain, DeliveredPosition(chain));
    joins[chain].pending = false;
}

bool ClsMultiPlayer::PrepareReadAhead()
{
    if (!doubleBuffered) return true;
    // The output starts again from position 0.
    for (ClsAudioDoubleBufferUnit& buffer : buffers)
        if (!buffer.Prepare(0)) return false;
    return true;
}

void ClsMultiPlayer::StopAll()
{
    bool wasPlaying = false;
    double worstLate = 0.0;
    {
        std::lock_guard lock(output->Mutex());
        wasPlaying = output->IsPlaying();
        // Closes the whole graph: the fill threads end, the files close.
        output->Stop();
        for (int32_t chain = 0; chain < chainCount; ++chain)
        {
            ChainEdit edit(*this, chain);
            DiscardTracks(chain);
            keeperChain = -1;
            worstLate = std::max(worstLate, buffers[chain].LateMeasure());
            joins[chain] = Join{};
        }
        fadeStep = 0;
    }
    holding = false;
    held.clear();
    if (!ShouldAskAudioProblem(wasPlaying, worstLate)) return;
    ClsAudioProblemAsker* chosen = asker != nullptr ? asker : AudioProblemAsker();
    if (chosen != nullptr)
        chosen->AskAudioProblem();
    else
        ClsLog::Printf("%s: %s\n", audioProblemTitle, AudioProblemMessage().CStr());
}

void ClsMultiPlayer::KeepClockRunning(bool on)
{
    std::lock_guard lock(output->Mutex());
    MoveClockKeeper(on ? current : -1);
}

void ClsMultiPlayer::MoveClockKeeper(int32_t chain)
{
    if (chain == keeperChain) return;
    if (!keeper) keeper = std::make_unique<ClockKeeper>();
    if (keeperChain >= 0)
    {
        ChainEdit edit(*this, keeperChain);
        chainMixers[keeperChain].RemoveSource(keeper.get());
    }
    keeperChain = chain;
    if (chain < 0) return;
    ChainEdit edit(*this, chain);
    chainMixers[chain].AddSource(keeper.get());
}

void ClsMultiPlayer::DiscardTracks(int32_t chain)
{
    ClsAudioMixerUnit& mixer = chainMixers[chain];
    while (auto* node = mixer.Sources().head)
    {
        ClsAudioUnit* unit = node->value;
        mixer.RemoveSource(unit);
        delete dynamic_cast<Track*>(unit);
    }
}

bool ClsMultiPlayer::ShouldAskAudioProblem(bool wasPlaying, double worstLate)
{
    if (EngineChoice() < 0 || worstLate < lateLimit || !wasPlaying) return false;
    return IntSetting("changeAudioIgnore", 0) == 0;
}
