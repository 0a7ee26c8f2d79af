#pragma once
#include <cstdint>
#include <vector>

// Measurements of rendered sound, so that tests check what would be heard.
// Samples are one channel at 44,100 per second unless a rate is given.

// One channel of interleaved samples; 16-bit samples are scaled to +-1.
std::vector<float> Channel(const std::vector<float>& interleaved, int32_t channels, int32_t channel);
std::vector<float> Channel(const std::vector<int16_t>& interleaved, int32_t channels, int32_t channel);

// Amplitude of the component at the frequency (Goertzel over a Hann
// window): 1 for a full-scale sine at exactly that frequency.
double ToneAmplitude(const std::vector<float>& samples, double frequency, double rate = 44100.0);

// Frequency of the strongest component between low and high hertz: the peak
// of a windowed FFT, refined with Goertzel to within a hundredth of a hertz
// for a steady tone. 0 for fewer than 64 samples.
double DominantFrequency(const std::vector<float>& samples, double rate = 44100.0, double low = 20.0,
    double high = 20000.0);

// Indexes of the samples at which the magnitude rises above threshold after
// at least quietGap samples at or below it (the start counts as quiet).
std::vector<uint64_t> ClickOnsets(const std::vector<float>& samples, float threshold, uint64_t quietGap);

// Where each click peaks: the loudest sample within reach of each onset,
// which a stretcher blurs less than the onset itself.
std::vector<uint64_t> ClickPeaks(const std::vector<float>& samples, uint64_t reach);

// Root mean square of consecutive windows of window samples (a shorter last
// window included).
std::vector<double> RmsEnvelope(const std::vector<float>& samples, uint64_t window);

// The longest run of windows of window samples, between the samples from
// and to, whose RMS is below threshold: seconds of silence where sound
// belongs, in samples.
uint64_t LongestQuiet(const std::vector<float>& samples, uint64_t from, uint64_t to, uint64_t window,
                      double threshold);

// The samples through a second-order Butterworth high-pass at the cutoff
// (hertz): what is left of a low tone is small, a click's edges stay.
std::vector<float> HighPass(const std::vector<float>& samples, double cutoff, double rate = 44100.0);

// The tone's amplitude (as ToneAmplitude) over windows of window samples
// starting at from and every step samples after, while a window ends by to.
std::vector<double> ToneEnvelope(const std::vector<float>& samples, double frequency, uint64_t from, uint64_t to,
                                 uint64_t window, uint64_t step);

// Index of the first value at or past level, coming from the side of the
// first value; -1 when it never gets there.
int64_t FirstCrossing(const std::vector<double>& values, double level);
