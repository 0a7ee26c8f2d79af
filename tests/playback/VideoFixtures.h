#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// WebM files written by the tests: frames drawn by a painter, encoded with
// libvpx and muxed by a small EBML writer of the tests' own.
struct VideoFixture
{
    bool vp9 = true;
    int width = 64;
    int height = 32;
    // The size the track header states; 0 states the frames' own size.
    int headerWidth = 0;
    int headerHeight = 0;
    int frames = 10;
    // The FrameRate element; 0 leaves it out.
    double frameRate = 0;
    double spacingMs = 40;
    int framesPerCluster = 4;
    bool audioTrackFirst = false;
    bool clusters = true;
    // 4:4:4 (VP9 profile 1) or 10 bits (profile 2) instead of 8-bit 4:2:0.
    bool i444 = false;
    bool tenBit = false;
    // VP9's stated colour space (libvpx's vpx_color_space_t, 0 unknown) and
    // range.
    int colourSpace = 0;
    bool fullRange = false;
    // Above -1: every frame is this flat Y, U, V, unpainted (8 bits).
    int solidY = -1;
    int solidU = 128;
    int solidV = 128;
    // Target bit rate; 0 encodes at a constant high quality.
    int bitrateKbps = 0;
    // RGBA pixels of frame n, width x height; the default paints n's bits.
    std::function<void(int n, std::vector<uint8_t>& rgba)> paint;
};

// Frame n shows the 8 bits of n as columns, the lowest bit leftmost: white
// for a set bit, black otherwise.
void PaintFrameNumber(int n, int width, int height, std::vector<uint8_t>& rgba);
// Reads the number back from RGBA pixels (any size, row length width * 4).
int ReadFrameNumber(const uint8_t* rgba, int width, int height, int64_t stride);

// The encoded frames of a fixture (one compressed frame each).
std::vector<std::string> EncodeFrames(const VideoFixture& video);
std::string MuxWebm(const VideoFixture& video, const std::vector<std::string>& frames);
void WriteVideo(const std::string& path, const VideoFixture& video);
// Whether this libvpx encodes 10-bit VP9.
bool EncodesTenBit();
