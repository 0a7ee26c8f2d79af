#include "playback/WebmStream.h"

#include "foundation/Log.h"

#include <algorithm>
#include <cstdio>

namespace {

using webm::Status;

// A compressed frame larger than this is damage, not video: it is skipped
// instead of being allocated.
constexpr uint64_t maxFrameBytes = uint64_t(64) << 20;

// The estimate looks at no more blocks, and no longer a stretch, than this.
constexpr int estimateBlocks = 100;
constexpr double estimateSpanNs = 1e9;

} // namespace

bool ClsWebmFileReader::Open(const ClsString& path)
{
    position = 0;
    if (!file.Open(path, false, false)) return false;
    const int64_t size = file.Size();
    length = size > 0 ? uint64_t(size) : 0;
    return size > 0;
}

bool ClsWebmFileReader::SeekTo(uint64_t target)
{
    if (target > length || !file.Seek(static_cast<int64_t>(target), SEEK_SET)) return false;
    position = target;
    return true;
}

Status ClsWebmFileReader::Read(std::size_t count, std::uint8_t* buffer, std::uint64_t* read)
{
    *read = file.Read(buffer, count);
    position += *read;
    if (*read == count) return Status(Status::kOkCompleted);
    return Status(*read > 0 ? Status::kOkPartial : Status::kEndOfFile);
}

Status ClsWebmFileReader::Skip(std::uint64_t count, std::uint64_t* skipped)
{
    const uint64_t available = length - position;
    *skipped = count < available ? count : available;
    if (*skipped == 0 || !SeekTo(position + *skipped))
    {
        *skipped = 0;
        return Status(Status::kEndOfFile);
    }
    return Status(*skipped == count ? Status::kOkCompleted : Status::kOkPartial);
}

Status ClsWebmFileCallback::OnElementBegin(const webm::ElementMetadata& metadata, webm::Action* action)
{
    const bool measured = metadata.size != webm::kUnknownElementSize &&
                          metadata.header_size != webm::kUnknownHeaderSize &&
                          metadata.position != webm::kUnknownElementPosition;
    if (measured && metadata.id != webm::Id::kSegment && metadata.id != webm::Id::kCluster &&
        metadata.size > file->Length() - std::min(file->Length(), metadata.position + metadata.header_size))
        *action = webm::Action::kSkip;
    return Status(Status::kOkCompleted);
}

bool ClsWebmStream::Open(const ClsString& filePath)
{
    path = filePath;
    if (!reader.Open(path)) return false;
    parser = std::make_unique<webm::WebmParser>();
    mode = Mode::headers;
    // The headers end where the first cluster begins (or with the file).
    const Status status = parser->Feed(this, &reader);
    if (status.is_parsing_error()) return false;
    // A file that ended before any cluster has no frame to parse on to.
    if (status.code != Status::kWouldBlock) parser.reset();
    mode = Mode::frames;
    return !tracks.empty();
}

ClsWebmStream::Result ClsWebmStream::NextFrame()
{
    if (!parser) return Result::end;
    const Status status = parser->Feed(this, &reader);
    const bool paused = status.code == Status::kWouldBlock && frameReady;
    frameReady = false;
    // Only a parser paused at a frame may be fed again: one that met the end
    // of the file or damage would trip over its own state, so it is dropped
    // and the next pass starts with Rewind's new one.
    if (!paused) parser.reset();
    return paused ? Result::frame : Result::end;
}

bool ClsWebmStream::Rewind()
{
    if (firstCluster == noCluster || !reader.SeekTo(firstCluster)) return false;
    // A parser that met damage stays failed, so the next pass gets a new one.
    parser = std::make_unique<webm::WebmParser>();
    parser->DidSeek();
    frameReady = false;
    return true;
}

Status ClsWebmStream::OnInfo(const webm::ElementMetadata&, const webm::Info& info)
{
    if (info.timecode_scale.value() > 0) timecodeScale = info.timecode_scale.value();
    return Status(Status::kOkCompleted);
}

Status ClsWebmStream::OnTrackEntry(const webm::ElementMetadata&, const webm::TrackEntry& entry)
{
    if (entry.track_type.value() != webm::TrackType::kVideo) return Status(Status::kOkCompleted);
    const std::string& codec = entry.codec_id.value();
    if (codec != "V_VP8" && codec != "V_VP9") return Status(Status::kOkCompleted);
    const webm::Video& video = entry.video.value();
    ClsWebmVideoTrack track;
    track.number = entry.track_number.value();
    track.vp9 = codec == "V_VP9";
    // libvpx learns the real size from the frames; the header's is a hint.
    track.width = video.pixel_width.value() <= UINT32_MAX ? uint32_t(video.pixel_width.value()) : 0;
    track.height = video.pixel_height.value() <= UINT32_MAX ? uint32_t(video.pixel_height.value()) : 0;
    track.frameRate = video.frame_rate.value();
    tracks.push_back(track);
    return Status(Status::kOkCompleted);
}

Status ClsWebmStream::OnClusterBegin(const webm::ElementMetadata& metadata, const webm::Cluster&, webm::Action*)
{
    if (firstCluster == noCluster) firstCluster = metadata.position;
    if (mode == Mode::frames) return Status(Status::kOkCompleted);
    // Open stops here; the first frame step resumes at this cluster.
    if (resumingCluster)
    {
        resumingCluster = false;
        return Status(Status::kOkCompleted);
    }
    resumingCluster = true;
    return Status(Status::kWouldBlock);
}

Status ClsWebmStream::OnSimpleBlockBegin(const webm::ElementMetadata& metadata, const webm::SimpleBlock& block,
                                         webm::Action* action)
{
    return OnBlockBegin(metadata, block, action);
}

Status ClsWebmStream::OnBlockBegin(const webm::ElementMetadata&, const webm::Block& block, webm::Action* action)
{
    if (block.track_number != trackNumber) *action = webm::Action::kSkip;
    return Status(Status::kOkCompleted);
}

Status ClsWebmStream::OnFrame(const webm::FrameMetadata& metadata, webm::Reader* frameReader,
                              std::uint64_t* remaining)
{
    // Called again with nothing left once the step that took the frame
    // resumes the parser.
    if (*remaining == 0) return Status(Status::kOkCompleted);
    if (metadata.size > maxFrameBytes)
    {
        ClsLog::Printf("Video frame of %llu bytes skipped\n", static_cast<unsigned long long>(metadata.size));
        return Skip(frameReader, remaining);
    }
    if (*remaining == metadata.size) frame.resize(metadata.size);
    while (*remaining > 0)
    {
        std::uint64_t read = 0;
        const Status status = frameReader->Read(*remaining, frame.data() + (metadata.size - *remaining), &read);
        *remaining -= read;
        if (status.code != Status::kOkCompleted && status.code != Status::kOkPartial) return status;
    }
    frameReady = true;
    return Status(Status::kWouldBlock);
}

namespace {

// Counts the blocks of one track from the first cluster on, without reading
// their frames.
class BlockTimer : public ClsWebmFileCallback
{
public:
    BlockTimer(const ClsWebmFileReader* file, uint64_t track, uint64_t scale)
        : ClsWebmFileCallback(file), track(track), scale(scale)
    {
    }

    Status OnClusterBegin(const webm::ElementMetadata&, const webm::Cluster& cluster, webm::Action*) override
    {
        clusterTime = cluster.timecode.value();
        return Status(Status::kOkCompleted);
    }
    Status OnSimpleBlockBegin(const webm::ElementMetadata& metadata, const webm::SimpleBlock& block,
                              webm::Action* action) override
    {
        return OnBlockBegin(metadata, block, action);
    }
    Status OnBlockBegin(const webm::ElementMetadata&, const webm::Block& block, webm::Action* action) override
    {
        *action = webm::Action::kSkip;
        if (block.track_number != track) return Status(Status::kOkCompleted);
        const double time = (double(clusterTime) + block.timecode) * double(scale);
        if (count == 0) first = time;
        last = time;
        ++count;
        if (count >= estimateBlocks || last - first >= estimateSpanNs) return Status(Status::kWouldBlock);
        return Status(Status::kOkCompleted);
    }

    double Rate() const { return count > 1 && last > first ? (count - 1) * 1e9 / (last - first) : 0; }

private:
    uint64_t track;
    uint64_t scale;
    uint64_t clusterTime = 0;
    int count = 0;
    double first = 0;
    double last = 0;
};

} // namespace

double ClsWebmStream::EstimateFrameRate()
{
    ClsWebmFileReader counted;
    if (!counted.Open(path)) return 0;
    BlockTimer timer(&counted, trackNumber, timecodeScale);
    webm::WebmParser counter;
    counter.Feed(&timer, &counted);
    return timer.Rate();
}
