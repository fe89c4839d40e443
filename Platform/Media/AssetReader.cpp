/*
 * Streams one audio track of a media file as buffers of float samples, cut to an optional time
 * range. setOutput picks the track and format, startReading turns the range into frames and seeks,
 * and each read then asks the decoder for the next stretch. A status steers this: reading begins
 * only from unknown, so a reader runs once.
 */
#include "Platform/Media/AssetReader.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Platform/Foundation/Logger.hpp"
#include "Platform/Media/MediaDecoder.hpp"
#include "Platform/Media/MediaError.hpp"

namespace vantrel {

namespace {
// A sample buffer holds this many frames at most: large enough that per-buffer work is small, small
// enough that an extraction streams in little memory.
constexpr std::size_t kBufferFrames = 16384;

const Logger& logger() {
    static const Logger log("com.vantrel.media", "AssetReader");
    return log;
}
}  // namespace

struct AssetReader::Impl {
    std::filesystem::path path;
    media::MediaDecoder decoder;
    std::vector<AudioTrack> tracks;
    double startSeconds = 0;
    std::optional<double> durationSeconds;
    std::optional<std::size_t> track;
    AudioFormat format;
    Status status = Status::unknown;
    // Without a time range this stays at the maximum, so only the end of the stream stops the
    // reading.
    std::int64_t endFrame = std::numeric_limits<std::int64_t>::max();

    explicit Impl(const std::filesystem::path& file) : path(file), decoder(file) {}
};

AssetReader::AssetReader(const std::filesystem::path& path) : impl_(std::make_unique<Impl>(path)) {
    for (const auto& format : impl_->decoder.audioStreams()) {
        impl_->tracks.push_back(AudioTrack{format});
    }
}

AssetReader::~AssetReader() = default;

const std::vector<AssetReader::AudioTrack>& AssetReader::audioTracks() const {
    return impl_->tracks;
}

void AssetReader::setTimeRange(double startSeconds, double durationSeconds) {
    impl_->startSeconds = std::isfinite(startSeconds) ? std::max(0.0, startSeconds) : 0.0;
    // A negative or non-finite duration becomes 0, an empty range that completes on the first
    // read. Both values count only if set before startReading converts them.
    impl_->durationSeconds = std::isfinite(durationSeconds) ? std::max(0.0, durationSeconds) : 0.0;
}

void AssetReader::setOutput(std::size_t trackIndex, const AudioFormat& format) {
    if (trackIndex >= impl_->tracks.size()) {
        throw MediaError(MediaError::Kind::unreadable, "The file has no such audio track.", impl_->path.string());
    }
    // Configured first, so if this throws, the earlier track and format stay recorded.
    impl_->decoder.configure(trackIndex, format);
    impl_->track = trackIndex;
    impl_->format = format;
}

bool AssetReader::startReading() {
    Impl& d = *impl_;
    if (!d.track || d.status != Status::unknown) {
        d.status = Status::failed;
        return false;
    }
    const double rate = d.format.sampleRate;
    const std::int64_t first = std::llround(d.startSeconds * rate);
    if (d.durationSeconds) {
        // At 16000 Hz a start of 1.5 s and a duration of 2 s give first 24000 and endFrame 56000,
        // which is itself no longer read.
        d.endFrame = first + std::llround(*d.durationSeconds * rate);
    }
    try {
        d.decoder.seek(first);
    } catch (const MediaError& error) {
        logger().error("start: " + error.detail());
        d.status = Status::failed;
        return false;
    }
    d.status = Status::reading;
    return true;
}

AssetReader::Status AssetReader::status() const {
    return impl_->status;
}

std::optional<std::vector<float>> AssetReader::copyNextSampleBuffer() {
    std::vector<float> samples;
    if (!readNextSampleBuffer(samples)) {
        return std::nullopt;
    }
    return samples;
}

bool AssetReader::readNextSampleBuffer(std::vector<float>& samples) {
    Impl& d = *impl_;
    // clear keeps the capacity, so a caller that passes the same vector again saves allocations.
    samples.clear();
    if (d.status != Status::reading) {
        return false;
    }
    const std::int64_t left = d.endFrame - d.decoder.position();
    if (left <= 0) {
        d.status = Status::completed;
        return false;
    }
    try {
        // A range of 40000 frames is requested as 16384, 16384 and 7232 when the decoder fills
        // each request.
        const std::size_t wanted = std::size_t(std::min<std::int64_t>(left, kBufferFrames));
        samples.reserve(wanted * d.format.channelCount);
        // No frames means the stream ended before endFrame; that is a normal completion, not a
        // failure.
        if (d.decoder.read(samples, wanted) == 0) {
            d.status = Status::completed;
            return false;
        }
    } catch (const MediaError& error) {
        // The exception stops here: the caller sees only false and must ask status() to tell a
        // failure from the end.
        logger().error("read: " + error.detail());
        d.status = Status::failed;
        return false;
    }
    return true;
}

void AssetReader::cancelReading() {
    // A reader that has completed or failed keeps that status, so a late cancel does not hide the
    // outcome.
    if (impl_->status == Status::reading || impl_->status == Status::unknown) {
        impl_->status = Status::cancelled;
    }
}

}  // namespace vantrel
