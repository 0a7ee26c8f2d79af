#pragma once
// Ten seconds of material for the pitch unit and the stretcher alone,
// interleaved stereo with both channels alike: a 494 Hz tone, or a dense mix.
#include <cmath>
#include <cstdint>
#include <vector>

inline constexpr uint64_t stretchMaterialFrames = 441000;

inline std::vector<float> MakeStretchMaterial(bool dense)
{
    std::vector<float> samples(stretchMaterialFrames * 2);
    uint32_t noise = 1;
    for (uint64_t i = 0; i < stretchMaterialFrames; ++i)
    {
        const double t = static_cast<double>(i) / 44100.0;
        double v = 0.5 * std::sin(2 * M_PI * 494.0 * t);
        if (dense)
        {
            // A bass, a chord with its overtones, a melody moving every
            // half second, and noise as cymbals and breath.
            noise = noise * 1664525u + 1013904223u;
            const double melody = 523.25 * std::pow(2.0, static_cast<double>((i / 22050) % 5) / 12.0);
            v = 0.15 * std::sin(2 * M_PI * 98.0 * t);
            for (const double hertz : {196.0, 246.9, 293.7})
                for (int harmonic = 1; harmonic <= 4; ++harmonic)
                    v += 0.05 / harmonic * std::sin(2 * M_PI * hertz * harmonic * t + harmonic);
            v += 0.1 * std::sin(2 * M_PI * melody * t);
            v += 0.03 * (static_cast<double>(noise >> 8) / 8388608.0 - 1.0);
        }
        samples[2 * i] = samples[2 * i + 1] = static_cast<float>(v);
    }
    return samples;
}

inline const std::vector<float>& StretchMaterial(bool dense)
{
    static const std::vector<float> tone = MakeStretchMaterial(false);
    static const std::vector<float> mix = MakeStretchMaterial(true);
    return dense ? mix : tone;
}
