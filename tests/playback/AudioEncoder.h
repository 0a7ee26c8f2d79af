#pragma once
#include <cstdint>
#include <string>
#include <vector>

// A test signal as interleaved float samples; encoded into fixture files by
// the tests, the benchmarks and the fuzz seeds, so nothing is downloaded.
struct ClsTestSound
{
    std::vector<float> samples;
    int channels = 2;
    long rate = 44100;

    uint64_t Frames() const { return samples.size() / static_cast<size_t>(channels); }
    float At(uint64_t frame, int channel) const { return samples[frame * channels + channel]; }
};

// A sine of its own frequency (Hz) on each channel, amplitude 0.5.
ClsTestSound MakeTones(const std::vector<double>& frequencies, long rate, uint64_t frames);
// Short bursts near full scale starting at each of the frames, on both
// channels, over a quiet tone.
ClsTestSound MakeClicks(const std::vector<uint64_t>& onsets, long rate, uint64_t frames);

// Vorbis at quality 0.4 (variable bit rate) in one logical Ogg stream.
bool WriteVorbisFile(const std::string& path, const ClsTestSound& sound, int serialNumber = 1);
// MP3 at 128 kbit/s with the encoder's tag frame, so decoders trim its delay.
bool WriteMp3File(const std::string& path, const ClsTestSound& sound);

// 16-bit PCM in a RIFF WAVE file, as a sound editor saves it.
bool WriteWavFile(const std::string& path, const ClsTestSound& sound);

std::vector<unsigned char> ReadBytes(const std::string& path);
bool WriteBytes(const std::string& path, const std::vector<unsigned char>& bytes);
