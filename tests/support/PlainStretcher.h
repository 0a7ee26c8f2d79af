#pragma once
// The pitch unit's peer: the stretcher alone, driven as an application
// would drive it, beside a source that loops the same material on the
// song's timeline for the unit.
#include "playback/PitchUnit.h"

#include <rubberband/RubberBandStretcher.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

// Interleaved stereo, looped.
class LoopUnit : public ClsAudioUnit
{
public:
    explicit LoopUnit(const std::vector<float>& material) : material(material) {}
    bool Render(uint64_t position, ClsAudioBlock& block) override
    {
        const uint64_t frames = material.size() / 2;
        for (uint64_t done = 0; done < block.frames;)
        {
            const uint64_t at = (position + done) % frames;
            const uint64_t n = std::min(block.frames - done, frames - at);
            std::memcpy(block.samples + done * 2, material.data() + at * 2, n * 2 * sizeof(float));
            done += n;
        }
        return true;
    }

private:
    const std::vector<float>& material;
};

// The same options and the same material, fed 4096 planar frames whenever
// it has less output than a block needs; Block leaves the block's output in
// Left and Right (a shorter block, at most blockFrames, at their front).
class PlainStretcher
{
public:
    PlainStretcher(int32_t engine, int32_t pitch, int32_t tempo, const std::vector<float>& material,
                   uint64_t blockFrames)
        : stretcher(44100, 2,
                    static_cast<Stretcher::Options>(engine < 0 ? ClsAudioPitchUnit::fasterOptions
                                                               : ClsAudioPitchUnit::finerOptions),
                    1.0, 1.0),
          materialFrames(material.size() / 2), blockFrames(blockFrames),
          left(materialFrames + ClsAudioPitchUnit::feedFrames), right(left.size()), outLeft(blockFrames),
          outRight(blockFrames)
    {
        stretcher.setMaxProcessSize(ClsAudioPitchUnit::maxFeedFrames);
        Change(pitch, tempo);
        for (uint64_t i = 0; i < left.size(); ++i)
        {
            left[i] = material[2 * (i % materialFrames)];
            right[i] = material[2 * (i % materialFrames) + 1];
        }
    }

    // A new key and tempo, as while playing.
    void Change(int32_t pitch, int32_t tempo)
    {
        stretcher.setPitchScale(std::pow(2.0f, static_cast<float>(pitch) / 12.0f));
        stretcher.setTimeRatio(tempo == 0 ? 1.0 : 1.0 / (tempo / 100.0 + 1.0));
    }

    void Block() { Block(blockFrames); }
    void Block(uint64_t frames)
    {
        uint64_t produced = 0;
        while (produced < frames)
        {
            if (static_cast<uint64_t>(std::max(stretcher.available(), 0)) < frames - produced)
            {
                const uint64_t at = position % materialFrames;
                const float* const in[2] = {left.data() + at, right.data() + at};
                stretcher.process(in, ClsAudioPitchUnit::feedFrames, false);
                position += ClsAudioPitchUnit::feedFrames;
            }
            const uint64_t k = std::min<uint64_t>(frames - produced, std::max(stretcher.available(), 0));
            if (k == 0) break;
            float* const out[2] = {outLeft.data() + produced, outRight.data() + produced};
            produced += stretcher.retrieve(out, k);
        }
        std::fill(outLeft.begin() + static_cast<int64_t>(produced), outLeft.begin() + static_cast<int64_t>(frames),
                  0.0f);
        std::fill(outRight.begin() + static_cast<int64_t>(produced),
                  outRight.begin() + static_cast<int64_t>(frames), 0.0f);
    }
    const std::vector<float>& Left() const { return outLeft; }

private:
    using Stretcher = RubberBand::RubberBandStretcher;
    Stretcher stretcher;
    uint64_t materialFrames;
    uint64_t blockFrames;
    // The material in planar halves, as the stretcher takes it.
    std::vector<float> left, right, outLeft, outRight;
    uint64_t position = 0;
};
