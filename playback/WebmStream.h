#pragma once
#include "foundation/File.h"
#include "foundation/String.h"

#include <cstdint>
#include <memory>
#include <vector>

#include <webm/callback.h>
#include <webm/reader.h>
#include <webm/webm_parser.h>

// libwebm's reader over one open file: the parser asks for bytes, and a
// rewind seeks the file back to where a cluster starts.
class ClsWebmFileReader : public webm::Reader
{
public:
    [[nodiscard]] bool Open(const ClsString& path);
    [[nodiscard]] bool SeekTo(uint64_t position);

    webm::Status Read(std::size_t count, std::uint8_t* buffer, std::uint64_t* read) override;
    webm::Status Skip(std::uint64_t count, std::uint64_t* skipped) override;
    std::uint64_t Position() const override { return position; }
    uint64_t Length() const { return length; }

private:
    ClsFile file;
    uint64_t length = 0;
    uint64_t position = 0;
};

// Callbacks over one file. libwebm reads a string or binary element into
// memory at the size its header states, so an element that claims more bytes
// than the file holds is skipped before anything is allocated; only a
// segment or cluster cut short is read, for the complete frames it holds.
class ClsWebmFileCallback : public webm::Callback
{
public:
    explicit ClsWebmFileCallback(const ClsWebmFileReader* file) : file(file) {}

    webm::Status OnElementBegin(const webm::ElementMetadata& metadata, webm::Action* action) override;

private:
    const ClsWebmFileReader* file;
};

// A video track as the file's header describes it.
struct ClsWebmVideoTrack
{
    uint64_t number = 0;
    bool vp9 = false;
    uint32_t width = 0;
    uint32_t height = 0;
    double frameRate = 0;
};

// A WebM file read one compressed video frame at a time. Open parses only
// the headers, up to the first cluster; every NextFrame parses on until the
// next frame of the chosen track, so no step reads more of the file than
// that frame needs.
class ClsWebmStream : private ClsWebmFileCallback
{
public:
    ClsWebmStream() : ClsWebmFileCallback(&reader) {}

    enum class Result
    {
        frame, // Frame() holds the next compressed frame
        end    // the file ended, or is damaged from here on: only Rewind goes on
    };

    // False when the file cannot be read or is not WebM. The VP8 and VP9
    // tracks come in file order.
    [[nodiscard]] bool Open(const ClsString& path);
    const std::vector<ClsWebmVideoTrack>& VideoTracks() const { return tracks; }
    void ChooseTrack(uint64_t number) { trackNumber = number; }

    Result NextFrame();
    const std::vector<uint8_t>& Frame() const { return frame; }
    // False when the file has no cluster to start again from.
    [[nodiscard]] bool Rewind();

    // Frames per second from the spacing of the chosen track's first blocks,
    // up to 100 of them or one second; not above 0 with fewer than two.
    double EstimateFrameRate();

private:
    enum class Mode
    {
        headers,
        frames
    };

    webm::Status OnInfo(const webm::ElementMetadata& metadata, const webm::Info& info) override;
    webm::Status OnTrackEntry(const webm::ElementMetadata& metadata, const webm::TrackEntry& entry) override;
    webm::Status OnClusterBegin(const webm::ElementMetadata& metadata, const webm::Cluster& cluster,
                                webm::Action* action) override;
    webm::Status OnSimpleBlockBegin(const webm::ElementMetadata& metadata, const webm::SimpleBlock& block,
                                    webm::Action* action) override;
    webm::Status OnBlockBegin(const webm::ElementMetadata& metadata, const webm::Block& block,
                              webm::Action* action) override;
    webm::Status OnFrame(const webm::FrameMetadata& metadata, webm::Reader* reader,
                         std::uint64_t* remaining) override;

    ClsString path;
    ClsWebmFileReader reader;
    std::unique_ptr<webm::WebmParser> parser;
    Mode mode = Mode::headers;
    uint64_t timecodeScale = 1000000;
    std::vector<ClsWebmVideoTrack> tracks;
    uint64_t trackNumber = 0;
    static constexpr uint64_t noCluster = UINT64_MAX;
    uint64_t firstCluster = noCluster;
    // The parser stopped here once already and is now resuming.
    bool resumingCluster = false;
    bool frameReady = false;
    std::vector<uint8_t> frame;
};
