/*
 * Renders the sources in list order, skipping those at their end: the first that renders writes
 * straight into the block, and each later one renders into the scratch block through MixIn and is
 * added with clamping. AtEnd and Close walk the same list.
 */
#include "playback/AudioMixerUnit.h"

#include <algorithm>

namespace
{
constexpr float mixLimit = 0.99f;
}

bool ClsAudioMixerUnit::Render(uint64_t position, ClsAudioBlock& block)
{
    bool rendered = false;
    for (auto* node = sources.head; node; node = node->next)
    {
        ClsAudioUnit* unit = node->value;
        if (unit->AtEnd()) continue;
        // Until one source renders, each writes the block itself, so a lone rendering source is
        // never clamped.
        if (rendered)
            MixIn(unit, position, block);
        else
            rendered = unit->Render(position, block);
    }
    if (!rendered) block.Silence();
    return rendered;
}

void ClsAudioMixerUnit::MixIn(ClsAudioUnit* unit, uint64_t position, ClsAudioBlock& block)
{
    // Resized only when the block's shape changes, so steady rendering reuses it.
    if (!scratch.samples || scratch.frames != block.frames || scratch.channels != block.channels)
    {
        // Without room for a second source the mix keeps what it has.
        if (!scratch.Resize(block.frames, block.channels)) return;
    }
    // A source that does not render adds nothing.
    if (!unit->Render(position, scratch)) return;
    const uint64_t count = block.SampleCount();
    float* mix = block.samples;
    const float* added = scratch.samples;
    for (uint64_t i = 0; i < count; ++i)
        mix[i] = std::clamp(mix[i] + added[i], -mixLimit, mixLimit);
}

bool ClsAudioMixerUnit::AtEnd()
{
    for (auto* node = sources.head; node; node = node->next)
        if (!node->value->AtEnd()) return false;
    return true;
}

void ClsAudioMixerUnit::Close()
{
    for (auto* node = sources.head; node; node = node->next)
        node->value->Close();
}
