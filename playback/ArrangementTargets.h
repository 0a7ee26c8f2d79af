#pragma once
#include "foundation/List.h"
#include "foundation/String.h"
#include "playback/ArrangementSelection.h"

#include <cstdint>

class ClsArrangementPlayer;

// A lyric display that the arrangement player keeps informed. Core thread.
class ClsArrangementPlayerDisplayTarget
{
public:
    virtual ~ClsArrangementPlayerDisplayTarget() = default;
    // Every lyric page of the arrangement being played, in play order.
    virtual void OnPagesChanged(const ClsList<ClsString>& pageTexts) = 0;
    // "" clears it.
    virtual void OnLyricChanged(const ClsString& text) = 0;
    virtual void OnNextLyricChanged(const ClsString& text) = 0;
    // An empty path means a gradient between the two colours.
    virtual void OnBackgroundChanged(const ClsString& path, const ClsColour3& colourFrom,
                                     const ClsColour3& colourTo) = 0;
    virtual void OnKeyChanged(const ClsString& key, int32_t pitchChange, int32_t capoPosition) = 0;
    // Sent on every tick; an unchanged text is the receiver's to ignore.
    virtual void OnCreditsChanged(const ClsString& text) = 0;
    // The player is being destroyed: a target that keeps it must forget it.
    virtual void OnPlayerDeleted(ClsArrangementPlayer& /*player*/) {}
};

// The screen that drives the arrangement player. Core thread.
class ClsArrangementPlayerControllerTarget
{
public:
    virtual ~ClsArrangementPlayerControllerTarget() = default;
    // The walk has reached its target: queue what follows.
    virtual void OnNothingToPlay() {}
    virtual void OnFadeFinished(bool /*up*/) {}
    virtual void OnStopped() {}
    virtual void OnIdle() {}
    // The operator chose what plays next.
    virtual void OnNextChanged() {}
    // A file or state of the song with the title could not be played; the
    // title is "" when the state belongs to no song any more. Either
    // playback stopped (OnStopped came first), or what was handed over
    // before it plays out and the walk ends there, as a song's does.
    virtual void OnCannotPlay(const ClsString& /*songTitle*/, const ClsString& /*what*/, bool /*stopped*/) {}
};
