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
#include "Vantrel_Quen_FCP/Audio/Engine/AudioUnitChain.hpp"
#include "Vantrel_Quen_FCP/Audio/Engine/AudioUnitRenderer.hpp"
#include "Vantrel_Quen_FCP/Media/AssetAudioExtractor.hpp"
#include "Vantrel_Quen_FCP/Media/AudioPreparer.hpp"
#include "Vantrel_Quen_FCP/Media/MediaHelpers.hpp"
#include "Vantrel_Quen_FCP/Media/TemporaryAudioFile.hpp"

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

// Rendering goes through in pieces of this many frames, so its memory does not grow with the clip.
constexpr std::uint32_t kChunkFrames = 1 << 16;

// The file to read and which of its frames: a plain audio file is read in place over the clip's
// source range; anything else goes through the asset extraction first, which writes exactly that
// range (one channel) to a temporary file of its own.
struct SourceRange {
    std::int64_t start = 0;
    std::int64_t count = 0;
};

SourceRange directRange(AudioFileReader& reader, const AudioClip& clip) {
    const double rate = reader.processingFormat().sampleRate;
    const std::int64_t start = framePosition(clip.sourceStart, rate);
    const std::int64_t end = framePosition(clip.sourceStart + clip.sourceDuration, rate);
    return {std::max<std::int64_t>(start, 0), std::min(reader.length(), end) - start};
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
    std::optional<std::filesystem::path> extracted;
    std::optional<TemporaryFileLease> extractionHeld;
    struct RemoveWhenDone {
        const std::optional<std::filesystem::path>& path;
        ~RemoveWhenDone() {
            if (path) removeQuietly(*path);
        }
    } cleanup{extracted};
    if (extract) {
        extracted = AssetAudioExtractor::extract(*source, clip.sourceChannels, clip.sourceStart, clip.sourceDuration);
        extractionHeld.emplace(*extracted);
    }
    AudioFileReader reader(extract ? *extracted : *source);
    const AudioFormat format = reader.processingFormat();
    const SourceRange range = extract ? SourceRange{0, reader.length()} : directRange(reader, clip);
    if (double(range.count) > kMaxBufferFrames) {
        throw AudioEngineError(kDomain, 2);
    }
    auto chunk = AudioPCMBuffer::make(format, kChunkFrames);
    if (range.count <= 0 || !chunk) {
        throw AudioEngineError(kDomain, 1);
    }
    reader.setFramePosition(range.start);

    AudioPreparer::ClipMapping mapping;
    mapping.clipIndex = 0;
    mapping.offsetInSegment = 0;
    mapping.clipSourceStart = clip.sourceStart;
    mapping.clipSourceDuration = clip.sourceDuration;
    mapping.volumeCurve = clip.volumeCurve;
    mapping.fadeIn = clip.fadeIn;
    mapping.fadeOut = clip.fadeOut;
    mapping.outer = clip.outer;
    const std::vector<AudioPreparer::ClipMapping> mappings{mapping};

    // One chain for the whole clip: its sample time and keyframes run on from piece to piece.
    std::optional<AudioUnitChain> chain;
    std::optional<AudioPCMBuffer> effected;
    if (clip.auFilters && !clip.auFilters->empty()) {
        chain.emplace(*clip.auFilters, format);
        effected = AudioPCMBuffer::make(format, kChunkFrames);
        if (!effected) {
            throw AudioEngineError("AudioUnitRenderer", 1);
        }
    }

    const std::filesystem::path folder = renderedFileFolder();
    std::filesystem::create_directories(folder);
    const std::filesystem::path output = folder / (std::string(kFilePrefix) + newUUIDString() + ".wav");
    TemporaryFileLease file(output);
    try {
        AudioFileWriter writer(output, format);
        const double rate = format.sampleRate;
        std::int64_t done = 0;
        while (done < range.count) {
            reader.read(*chunk, std::uint32_t(std::min<std::int64_t>(range.count - done, kChunkFrames)));
            const std::uint32_t got = chunk->frameLength();
            if (got == 0) {
                break;
            }
            // The source time of the piece's first frame, counted from the clip's start as the
            // mix and the keyframes count it.
            const double pieceStart = clip.sourceStart + double(done) / rate;
            AudioPreparer::applyClipMix(*chunk, mappings, pieceStart, rate);
            if (chain && !chain->isEmpty()) {
                const std::uint32_t rendered = AudioUnitRenderer::renderThrough(*chain, *chunk, *effected, pieceStart);
                writer.write(*effected);
                if (rendered < got) {
                    break;  // a failed slice ends the render with what came before it
                }
            } else {
                writer.write(*chunk);
            }
            done += got;
        }
        writer.close();
    } catch (...) {
        // A half-written file is of no use to anyone.
        removeQuietly(output);
        throw;
    }
    return file;
}

}  // namespace vantrel
