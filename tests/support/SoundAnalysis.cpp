/*
 * Signal measurements over plain float vectors, for tests run on rendered audio. ToneAmplitude
 * runs a Goertzel filter over a Hann window. DominantFrequency finds a coarse peak with a radix-2
 * FFT and refines it by golden-section search on that amplitude. The rest are time-domain passes
 * for clicks, RMS and quiet runs, plus a high-pass biquad and a crossing search. Hann weights are
 * cached per thread by length.
 */
#include "tests/support/SoundAnalysis.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

namespace
{
double Hann(uint64_t i, uint64_t count)
{
    // This is a symmetric window, with weight 0 at both ends and 1 in the middle. The count must
    // be at least 2, or the divisor is zero.
    return 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(count - 1));
}

// The Hann window of the length, and its sum: a tone's amplitude is looked
// for at many frequencies in the same stretch of sound, and the window's
// cosines cost more than the filter itself.
struct HannTable
{
    std::vector<double> weights;
    double sum = 0.0;
};

const HannTable& HannOf(uint64_t count)
{
    // There is one cache per thread, rebuilt only when the length changes. The next call on this
    // thread with another length overwrites the table that earlier callers still refer to.
    thread_local HannTable table;
    if (table.weights.size() != count)
    {
        table.weights.resize(count);
        table.sum = 0.0;
        for (uint64_t i = 0; i < count; ++i)
        {
            table.weights[i] = Hann(i, count);
            table.sum += table.weights[i];
        }
    }
    return table;
}

void Fft(std::vector<std::complex<double>>& values)
{
    const uint64_t count = values.size();
    // Bit-reversal permutation: j tracks the bit-reversed i by carrying from the top bit down, and
    // each pair is swapped once (i < j). The count must be a power of two.
    for (uint64_t i = 1, j = 0; i < count; ++i)
    {
        uint64_t bit = count >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j) std::swap(values[i], values[j]);
    }
    // In-place butterflies, doubling the transform length each pass. turn is the root of unity
    // that steps w along each half.
    for (uint64_t length = 2; length <= count; length <<= 1)
    {
        const std::complex<double> turn = std::polar(1.0, -2.0 * std::numbers::pi / static_cast<double>(length));
        for (uint64_t start = 0; start < count; start += length)
        {
            std::complex<double> w = 1.0;
            for (uint64_t k = 0; k < length / 2; ++k, w *= turn)
            {
                const std::complex<double> even = values[start + k];
                const std::complex<double> odd = values[start + k + length / 2] * w;
                values[start + k] = even + odd;
                values[start + k + length / 2] = even - odd;
            }
        }
    }
}
}

std::vector<float> Channel(const std::vector<float>& interleaved, int32_t channels, int32_t channel)
{
    std::vector<float> samples;
    samples.reserve(interleaved.size() / channels);
    for (uint64_t i = channel; i < interleaved.size(); i += channels)
        samples.push_back(interleaved[i]);
    return samples;
}

std::vector<float> Channel(const std::vector<int16_t>& interleaved, int32_t channels, int32_t channel)
{
    std::vector<float> samples;
    samples.reserve(interleaved.size() / channels);
    // Dividing by 32768 maps -32768 to exactly -1 and 32767 to just under 1.
    for (uint64_t i = channel; i < interleaved.size(); i += channels)
        samples.push_back(static_cast<float>(interleaved[i]) / 32768.0f);
    return samples;
}

double ToneAmplitude(const std::vector<float>& samples, double frequency, double rate)
{
    const uint64_t count = samples.size();
    if (count < 2) return 0.0;
    // Goertzel recurrence s[i] = x[i] + c·s[i-1] - s[i-2], with c = 2cos(2πf/rate), run over the
    // windowed samples.
    const double coefficient = 2.0 * std::cos(2.0 * std::numbers::pi * frequency / rate);
    const HannTable& window = HannOf(count);
    double previous = 0.0;
    double older = 0.0;
    for (uint64_t i = 0; i < count; ++i)
    {
        const double current = samples[i] * window.weights[i] + coefficient * previous - older;
        older = previous;
        previous = current;
    }
    // This is the squared magnitude at the frequency; the max keeps a rounding-negative value out
    // of sqrt. The factor 2 restores the half of a real sine's energy at the mirrored frequency,
    // and the window sum removes the Hann gain.
    const double power = previous * previous + older * older - coefficient * previous * older;
    return 2.0 * std::sqrt(std::max(power, 0.0)) / window.sum;
}

double DominantFrequency(const std::vector<float>& samples, double rate, double low, double high)
{
    if (samples.size() < 64) return 0.0;
    // Fft needs a power of two, so this takes the largest one not above the sample count. 44,100
    // samples give 32,768 points and a bin width of about 1.35 Hz.
    uint64_t size = 1;
    while (size * 2 <= samples.size())
        size *= 2;
    std::vector<std::complex<double>> spectrum(size);
    const HannTable& window = HannOf(size);
    for (uint64_t i = 0; i < size; ++i)
        spectrum[i] = samples[i] * window.weights[i];
    Fft(spectrum);
    const double binWidth = rate / static_cast<double>(size);
    // The search starts at bin 1, skipping DC, and ends at most one bin below size/2. The +1 takes
    // in the bin above high/binWidth.
    const uint64_t first = std::max<uint64_t>(1, static_cast<uint64_t>(low / binWidth));
    const uint64_t last = std::min<uint64_t>(size / 2 - 1, static_cast<uint64_t>(high / binWidth) + 1);
    uint64_t peak = first;
    for (uint64_t bin = first; bin <= last; ++bin)
        if (std::abs(spectrum[bin]) > std::abs(spectrum[peak])) peak = bin;
    // Golden-section search of the Goertzel amplitude within a bin either
    // side of the peak; the windowed tone's response has a single maximum
    // there.
    const std::vector<float> part(samples.begin(), samples.begin() + static_cast<int64_t>(size));
    // Each step keeps 0.618 of the interval. The two-bin span (about 2.7 Hz at 32,768 points)
    // shrinks to 0.001 Hz in about 17 steps, each costing two Goertzel passes.
    const double ratio = (std::sqrt(5.0) - 1.0) / 2.0;
    double a = (static_cast<double>(peak) - 1.0) * binWidth;
    double b = (static_cast<double>(peak) + 1.0) * binWidth;
    while (b - a > 0.001)
    {
        const double c = b - ratio * (b - a);
        const double d = a + ratio * (b - a);
        if (ToneAmplitude(part, c, rate) > ToneAmplitude(part, d, rate))
            b = d;
        else
            a = c;
    }
    return (a + b) / 2.0;
}

std::vector<uint64_t> ClickOnsets(const std::vector<float>& samples, float threshold, uint64_t quietGap)
{
    std::vector<uint64_t> onsets;
    // Starting at quietGap makes a loud first sample an onset, as if silence came before the
    // buffer.
    uint64_t quiet = quietGap;
    for (uint64_t i = 0; i < samples.size(); ++i)
    {
        if (std::abs(samples[i]) <= threshold)
        {
            ++quiet;
            continue;
        }
        // A loud sample after too short a dip resets the count without adding an onset, so one
        // click's ringing yields one index.
        if (quiet >= quietGap) onsets.push_back(i);
        quiet = 0;
    }
    return onsets;
}

std::vector<double> RmsEnvelope(const std::vector<float>& samples, uint64_t window)
{
    std::vector<double> envelope;
    for (uint64_t start = 0; start < samples.size(); start += window)
    {
        const uint64_t end = std::min<uint64_t>(samples.size(), start + window);
        double sum = 0.0;
        for (uint64_t i = start; i < end; ++i)
            sum += double{samples[i]} * samples[i];
        envelope.push_back(std::sqrt(sum / static_cast<double>(end - start)));
    }
    return envelope;
}

uint64_t LongestQuiet(const std::vector<float>& samples, uint64_t from, uint64_t to, uint64_t window,
                      double threshold)
{
    to = std::min<uint64_t>(to, samples.size());
    uint64_t longest = 0;
    uint64_t run = 0;
    for (uint64_t start = from; start + window <= to; start += window)
    {
        double sum = 0.0;
        for (uint64_t i = start; i < start + window; ++i)
            sum += double{samples[i]} * samples[i];
        // Each quiet window lengthens the run by window samples, and a loud one resets it. Three
        // quiet windows of 1024 in a row give 3072. A partial window before to is not measured.
        run = std::sqrt(sum / static_cast<double>(window)) < threshold ? run + window : 0;
        longest = std::max(longest, run);
    }
    return longest;
}

std::vector<float> HighPass(const std::vector<float>& samples, double cutoff, double rate)
{
    // The usual biquad at a quality of 1/sqrt(2), in direct form I.
    const double w = 2.0 * std::numbers::pi * cutoff / rate;
    const double alpha = std::sin(w) / std::sqrt(2.0);
    const double a0 = 1.0 + alpha;
    const double b0 = (1.0 + std::cos(w)) / 2.0 / a0;
    const double b1 = -(1.0 + std::cos(w)) / a0;
    const double a1 = -2.0 * std::cos(w) / a0;
    const double a2 = (1.0 - alpha) / a0;
    std::vector<float> filtered(samples.size());
    double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;
    for (uint64_t i = 0; i < samples.size(); ++i)
    {
        const double x = samples[i];
        // For this high-pass b2 equals b0, so b0 also multiplies x2. All coefficients are already
        // divided by a0.
        const double y = b0 * x + b1 * x1 + b0 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        filtered[i] = static_cast<float>(y);
    }
    return filtered;
}

std::vector<double> ToneEnvelope(const std::vector<float>& samples, double frequency, uint64_t from, uint64_t to,
                                 uint64_t window, uint64_t step)
{
    std::vector<double> amplitudes;
    // Each window is copied out and measured at the default 44,100 rate. From 0 to 44,100, with
    // window 4410 and step 2205, the last start is 39,690, giving 19 values.
    for (uint64_t at = from; at + window <= std::min<uint64_t>(to, samples.size()); at += step)
        amplitudes.push_back(ToneAmplitude(std::vector<float>(samples.begin() + static_cast<int64_t>(at),
                                                              samples.begin() + static_cast<int64_t>(at + window)),
                                           frequency));
    return amplitudes;
}

int64_t FirstCrossing(const std::vector<double>& values, double level)
{
    if (values.empty()) return -1;
    // The direction comes from the first value: if it is below level, the search is for a rise;
    // otherwise it is for a fall. A first value equal to level therefore returns 0.
    const bool rising = values.front() < level;
    for (uint64_t i = 0; i < values.size(); ++i)
        if (rising ? values[i] >= level : values[i] <= level) return static_cast<int64_t>(i);
    return -1;
}

std::vector<uint64_t> ClickPeaks(const std::vector<float>& samples, uint64_t reach)
{
    std::vector<uint64_t> peaks;
    // Onsets use a fixed threshold of 0.12, and reach also serves as the quiet gap, so clicks
    // closer together than reach merge into one.
    for (const uint64_t onset : ClickOnsets(samples, 0.12f, reach))
    {
        const auto from = samples.begin() + static_cast<int64_t>(onset);
        const auto to = samples.begin() + static_cast<int64_t>(std::min<uint64_t>(onset + reach, samples.size()));
        const auto loudest = std::max_element(from, to, [](float a, float b) { return std::fabs(a) < std::fabs(b); });
        peaks.push_back(static_cast<uint64_t>(loudest - samples.begin()));
    }
    return peaks;
}
