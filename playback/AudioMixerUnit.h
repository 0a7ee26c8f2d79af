#pragma once
#include "foundation/List.h"
#include "playback/AudioUnit.h"

// Sums any number of sources. Where two or more render, each sum is held
// within +-0.99; a single rendering source passes through unchanged.
class ClsAudioMixerUnit : public ClsAudioUnit
{
public:
    // The sources are not owned; changes are made under the lock of whoever
    // renders the mixer.
    void AddSource(ClsAudioUnit* unit) { sources.Append(unit); }
    // False when the unit is not a source.
    bool RemoveSource(ClsAudioUnit* unit) { return sources.Remove(unit); }
    const ClsList<ClsAudioUnit*>& Sources() const { return sources; }

    bool Render(uint64_t position, ClsAudioBlock& block) override;
    // Also true without sources.
    bool AtEnd() override;
    void Close() override;

private:
    // Renders one more source into the scratch block and adds it to block.
    void MixIn(ClsAudioUnit* unit, uint64_t position, ClsAudioBlock& block);

    ClsList<ClsAudioUnit*> sources;
    ClsAudioBlock scratch;
};
