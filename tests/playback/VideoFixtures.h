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
// A VP9 superframe: the frames, then an index of their sizes, 4 bytes each.
std::string Superframe(const std::vector<std::string>& frames);
// The start of a VP9 frame of profile 0 that states its size itself: a
// hidden intra-only frame, or a shown inter frame that takes no
// reference's size. No picture follows it.
std::string StatedSizeFrame(bool intraOnly, uint32_t width, uint32_t height);
// Whether this libvpx encodes 10-bit VP9.
bool EncodesTenBit();
