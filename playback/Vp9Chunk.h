#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

// One compressed VP9 frame of a chunk, and the picture size its header
// states.
struct ClsVp9Frame
{
    size_t offset = 0;
    size_t size = 0;
    // 0 x 0 when the frame states no size of its own: it shows an earlier
    // frame, takes a reference's size, or its header is cut short (libvpx
    // then stops before it allocates anything).
    uint32_t width = 0;
    uint32_t height = 0;
};

// The frames libvpx decodes from one chunk, in its order, as a superframe
// index lists them (up to the first that runs past the chunk, where libvpx
// stops), or the whole chunk as one frame when it has no index. False when
// libvpx would refuse the chunk: its last byte marks an index that is not
// there.
[[nodiscard]] bool ReadVp9Chunk(const uint8_t* data, size_t size, std::vector<ClsVp9Frame>& frames,
                                bool& indexed);

// Without an index libvpx decodes on after the first frame's data ends, into
// whatever follows it in the chunk; an index of one frame, appended, has it
// decode that frame alone.
void AppendVp9Index(std::vector<uint8_t>& chunk);
