#include "Vantrel_Quen_FCP/Audio/Engine/ProcessedAudioRenderer.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <thread>
#include <vector>

#include "Platform/Media/AudioFileReader.hpp"
#include "Platform/Media/AudioFileWriter.hpp"
#include "Platform/Media/MediaError.hpp"
#include "Platform/Media/TemporaryDirectory.hpp"
#include "Vantrel_Quen_FCP/Audio/AudioEngineError.hpp"
#include "Vantrel_Quen_FCP/Audio/Engine/AudioUnitRenderer.hpp"
#include "Vantrel_Quen_FCP/Audio/MediaHelpers.hpp"
#include "Vantrel_Quen_FCP/Transcription/AssetAudioExtractor.hpp"
#include "Vantrel_Quen_FCP/Transcription/AudioPreparer.hpp"
#include "Vantrel_Quen_FCP/Transcription/TemporaryAudioFile.hpp"

namespace vantrel {

namespace {

using FCPXMLParser::AudioClip;

constexpr const char* kDomain = "ProcessedAudioRenderer";
constexpr double kMaxBufferFrames = double(std::numeric_limits<std::uint32_t>::max());

// A frame position from a time, truncated toward zero; a time that is not a number or does not fit
// a buffer fails the render cleanly.
std::int64_t framePosition(double seconds, double rate) {
    const double frames = std::trunc(seconds * rate);
    if (!std::isfinite(frames) || std::abs(frames) > kMaxBufferFrames) {
        throw AudioEngineError(kDomain, 2);
    }
    return std::int64_t(frames);
}

void removeQuietly(const std::filesystem::path& path) {
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
}

// Reads `count` frames from the reader's position into a new buffer of the file's format.
AudioPCMBuffer readFrames(AudioFileReader& reader, std::int64_t count) {
    if (double(count) > kMaxBufferFrames) {
        throw AudioEngineError(kDomain, 2);
    }
    auto buffer = AudioPCMBuffer::make(reader.processingFormat(), std::uint64_t(std::max<std::int64_t>(count, 0)));
    if (!buffer) {
        throw AudioEngineError(kDomain, 1);
    }
    reader.read(*buffer, buffer->frameCapacity());
    return std::move(*buffer);
}

// The clip's source range straight from a plain audio file.
AudioPCMBuffer readDirect(const std::filesystem::path& source, const AudioClip& clip) {
    AudioFileReader reader(source);
    const double rate = reader.processingFormat().sampleRate;
    const std::int64_t start = framePosition(clip.sourceStart, rate);
    const std::int64_t end = framePosition(clip.sourceStart + clip.sourceDuration, rate);
    const std::int64_t count = std::min(reader.length(), end) - start;
    reader.setFramePosition(std::max<std::int64_t>(start, 0));
    return readFrames(reader, count);
}

// The clip's source range through the asset extraction: one channel, the chosen channels mixed.
AudioPCMBuffer readExtracted(const std::filesystem::path& source, const AudioClip& clip) {
    const std::filesystem::path extracted =
        AssetAudioExtractor::extract(source, clip.sourceChannels, clip.sourceStart, clip.sourceDuration);
    struct RemoveWhenDone {
        std::filesystem::path path;
        ~RemoveWhenDone() { removeQuietly(path); }
    } cleanup{extracted};
    TemporaryFileLease held(extracted);
    AudioFileReader reader(extracted);
    return readFrames(reader, reader.length());
}

}  // namespace

ProcessedAudioRenderer& ProcessedAudioRenderer::shared() {
    static auto* renderer = new ProcessedAudioRenderer();
    return *renderer;
}

ProcessedAudioRenderer::ProcessedAudioRenderer(std::shared_ptr<AudioExtractionLimiter> limiter)
    : limiter_(std::move(limiter)) {}

ProcessedAudioRenderer::~ProcessedAudioRenderer() = default;

std::filesystem::path ProcessedAudioRenderer::renderedFileFolder() {
    return temporaryDirectory() / kFolderName;
}

std::filesystem::path ProcessedAudioRenderer::acquire(const std::string& key, const AudioClip& clip) {
    std::shared_ptr<Inflight> task;
    {
        std::lock_guard lock(mutex_);
        if (auto found = entries_.find(key); found != entries_.end()) {
            std::error_code error;
            if (std::filesystem::exists(found->second.entry.url, error)) {
                leaseLocked(key);
                return found->second.entry.url;
            }
            // Its file disappeared behind our back: forget it and render again.
            entries_.erase(found);
        }
        if (auto running = inflight_.find(key); running != inflight_.end()) {
            task = running->second;
        } else {
            // The render runs on its own thread, tied to no caller; it only needs the limiter and
            // the clip, so it may outlive this renderer.
            auto promise = std::make_shared<std::promise<std::shared_ptr<TemporaryFileLease>>>();
            task = std::make_shared<Inflight>(Inflight{promise->get_future().share()});
            inflight_[key] = task;
            ++renderCount_;
            std::thread([limiter = limiter_, promise, clip] {
                limiter->acquire();
                try {
                    promise->set_value(std::make_shared<TemporaryFileLease>(render(clip)));
                } catch (...) {
                    promise->set_exception(std::current_exception());
                }
                limiter->release();
            }).detach();
        }
    }

    std::shared_ptr<TemporaryFileLease> file;
    try {
        file = task->result.get();
    } catch (...) {
        std::lock_guard lock(mutex_);
        if (auto running = inflight_.find(key); running != inflight_.end() && running->second == task) {
            inflight_.erase(running);
        }
        throw;
    }

    std::lock_guard lock(mutex_);
    if (auto running = inflight_.find(key); running != inflight_.end() && running->second == task) {
        inflight_.erase(running);
    }
    if (!entries_.contains(key)) {
        std::error_code error;
        const auto size = std::filesystem::file_size(file->path(), error);
        entries_[key] = CachedFile{Entry{file->path(), error ? 0 : std::uint64_t(size), 0, 0}, file};
    }
    leaseLocked(key);
    evictLocked();
    return file->path();
}

void ProcessedAudioRenderer::release(const std::string& key) {
    std::lock_guard lock(mutex_);
    if (auto found = entries_.find(key); found != entries_.end() && found->second.entry.leases >= 1) {
        --found->second.entry.leases;
    }
}

void ProcessedAudioRenderer::setCacheCapBytes(std::uint64_t capBytes) {
    std::lock_guard lock(mutex_);
    capBytes_ = std::min(capBytes, kCacheCapBytes);
}

std::optional<ProcessedAudioRenderer::Entry> ProcessedAudioRenderer::entry(const std::string& key) const {
    std::lock_guard lock(mutex_);
    if (auto found = entries_.find(key); found != entries_.end()) {
        return found->second.entry;
    }
    return std::nullopt;
}

std::uint64_t ProcessedAudioRenderer::renderCount() const {
    std::lock_guard lock(mutex_);
    return renderCount_;
}

void ProcessedAudioRenderer::leaseLocked(const std::string& key) {
    ++tick_;
    if (auto found = entries_.find(key); found != entries_.end()) {
        ++found->second.entry.leases;
        found->second.entry.lastUsed = tick_;
    }
}

void ProcessedAudioRenderer::evictLocked() {
    std::uint64_t total = 0;
    for (const auto& [key, cached] : entries_) {
        total += cached.entry.size;
    }
    if (total <= capBytes_) {
        return;
    }
    std::vector<std::pair<std::uint64_t, std::string>> candidates;
    for (const auto& [key, cached] : entries_) {
        if (cached.entry.leases == 0) {
            candidates.emplace_back(cached.entry.lastUsed, key);
        }
    }
    std::sort(candidates.begin(), candidates.end());
    for (const auto& [lastUsed, key] : candidates) {
        if (total <= capBytes_) {
            break;
        }
        const auto found = entries_.find(key);
        removeQuietly(found->second.entry.url);
        total -= found->second.entry.size;
        entries_.erase(found);
    }
}

TemporaryFileLease ProcessedAudioRenderer::render(const AudioClip& clip) {
    const AudioClip::ResolvedURL resolved = clip.resolveURL();
    const std::optional<std::filesystem::path> source = localPathFromURL(resolved.url);
    if (!source) {
        throw MediaError(MediaError::Kind::fileNotFound, "The file doesn't exist.", "not a local file: " + resolved.url);
    }
    // Security-scoped access does not exist on this platform, so there is none to end.

    const bool hasChannelSelection = clip.sourceChannels && !clip.sourceChannels->empty();
    const bool extract = isVideoContainer(*source) || hasChannelSelection || !opensAsAudioFile(*source);
    AudioPCMBuffer buffer = extract ? readExtracted(*source, clip) : readDirect(*source, clip);

    AudioPreparer::ClipMapping mapping;
    mapping.clipIndex = 0;
    mapping.offsetInSegment = 0;
    mapping.clipSourceStart = clip.sourceStart;
    mapping.clipSourceDuration = clip.sourceDuration;
    mapping.volumeCurve = clip.volumeCurve;
    mapping.fadeIn = clip.fadeIn;
    mapping.fadeOut = clip.fadeOut;
    mapping.outer = clip.outer;
    AudioPreparer::applyClipMix(buffer, {mapping}, clip.sourceStart, buffer.format().sampleRate);

    if (clip.auFilters && !clip.auFilters->empty()) {
        buffer = AudioUnitRenderer::render(std::move(buffer), *clip.auFilters, clip.sourceStart);
    }

    const std::filesystem::path folder = renderedFileFolder();
    std::filesystem::create_directories(folder);
    const std::filesystem::path output = folder / (std::string(kFilePrefix) + newUUIDString() + ".wav");
    TemporaryFileLease file(output);
    try {
        AudioFileWriter writer(output, buffer.format());
        writer.write(buffer);
        writer.close();
    } catch (...) {
        // A half-written file is of no use to anyone.
        removeQuietly(output);
        throw;
    }
    return file;
}

}  // namespace vantrel
