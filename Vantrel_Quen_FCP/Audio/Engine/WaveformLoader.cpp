/*
 * Reduces a clip's rendered audio to a smoothed list of peaks. waveform() looks in the cache, and
 * on a miss leases the file from the renderer, runs scan() and smooth() over it, gives the lease
 * back and stores the result. The lock covers just the cache lookup and the store, so rendering,
 * scanning and callbacks run without it. Two simultaneous misses on one clip therefore each scan
 * the file, and the later store replaces the earlier.
 */
#include "Vantrel_Quen_FCP/Audio/Engine/WaveformLoader.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Platform/Media/AudioFileReader.hpp"
#include "Vantrel_Quen_FCP/Audio/AudioEngineError.hpp"

namespace vantrel {

namespace {

constexpr const char* kDomain = "WaveformLoader";
constexpr double kMaxFrames = double(std::numeric_limits<std::uint32_t>::max());
// An hour of audio takes 720,000 bins; a duration past a day is no clip of a real project.
constexpr double kMaxBins = 24.0 * 3600.0 * double(WaveformLoader::kBinsPerSecond);

// The largest magnitude in a run of samples, clamped to 1.
float peak(const float* samples, std::size_t count) {
    float largest = 0;
    for (std::size_t i = 0; i < count; ++i) {
        largest = std::max(largest, std::abs(samples[i]));
    }
    return std::min(largest, 1.0f);
}

}  // namespace

WaveformLoader& WaveformLoader::shared() {
    static auto* loader = new WaveformLoader(ProcessedAudioRenderer::shared());
    return *loader;
}

WaveformLoader::WaveformLoader(ProcessedAudioRenderer& renderer) : renderer_(renderer) {}

// 2.503 s gives 500.6, cut to 500 bins, while 0.5 s gives 100 and is raised to 200, as are zero
// and negative durations. NaN needs its own test because the comparison with the limit is false
// for it.
std::size_t WaveformLoader::binCount(double sourceDurationSeconds) {
    const double bins = std::trunc(sourceDurationSeconds * double(kBinsPerSecond));
    if (std::isnan(bins) || bins > kMaxBins) {
        throw AudioEngineError(kDomain, 2);
    }
    return std::max<std::size_t>(kBinsPerSecond, bins > 0 ? std::size_t(bins) : 0);
}

std::vector<float> WaveformLoader::waveform(const FCPXMLParser::AudioClip& clip, const UpdateCallback& onUpdate) {
    const std::string key = clip.cacheKey();
    {
        std::unique_lock lock(mutex_);
        if (auto found = cache_.find(key); found != cache_.end()) {
            std::vector<float> cached = found->second;
            // Unlocked before calling out: the mutex is not recursive, so a callback that asked
            // this loader again would deadlock.
            lock.unlock();
            if (onUpdate) {
                onUpdate(cached);
            }
            return cached;
        }
    }
    // Computed before the lease is taken, so a rejected duration throws with nothing to release.
    const std::size_t bins = binCount(clip.sourceDuration);
    const std::filesystem::path file = renderer_.acquire(key, clip);
    std::vector<float> envelope;
    try {
        envelope = smooth(scan(file, clip.sourceDuration, bins, onUpdate));
    } catch (...) {
        renderer_.release(key);
        throw;
    }
    renderer_.release(key);
    {
        std::lock_guard lock(mutex_);
        cache_[key] = envelope;
    }
    if (onUpdate) {
        onUpdate(envelope);
    }
    return envelope;
}

std::vector<float> WaveformLoader::scan(const std::filesystem::path& file, double sourceDurationSeconds,
                                        std::size_t binCount, const UpdateCallback& onUpdate) {
    AudioFileReader reader(file);
    const AudioFormat format = reader.processingFormat();
    const double limit = std::max(sourceDurationSeconds * format.sampleRate, 1.0);
    // std::max passes a NaN first argument through, hence the check, which falls back to one
    // frame.
    const double toScan = std::min(double(reader.length()), std::isnan(limit) ? 1.0 : limit);
    if (toScan > kMaxFrames) {
        throw AudioEngineError(kDomain, 2);
    }
    const auto framesToScan = std::int64_t(toScan);

    std::vector<float> envelope(binCount, 0.0f);
    auto buffer = AudioPCMBuffer::make(format, kChunkFrames);
    if (!buffer) {
        throw AudioEngineError(kDomain, 1);
    }
    if (framesToScan <= 0 || binCount == 0) {
        return envelope;
    }

    // With fewer frames than bins the ratio is held at 1, so the surplus bins at the end stay 0.
    const double framesPerBin = std::max(double(framesToScan) / double(binCount), 1.0);
    const std::size_t lastBin = binCount - 1;
    std::int64_t c = 0;
    int chunks = 0;
    while (c < framesToScan) {
        const auto wanted = std::uint32_t(std::min<std::int64_t>(framesToScan - c, kChunkFrames));
        reader.read(*buffer, wanted);
        const std::int64_t n = buffer->frameLength();
        if (n == 0) {
            break;
        }
        const float* samples = buffer->channelData(0);
        const std::size_t firstTouched = std::min(lastBin, std::size_t(double(c) / framesPerBin));
        const std::size_t lastTouched = std::min(lastBin, std::size_t(double(c + n - 1) / framesPerBin));
        // Bins can straddle chunks. At 240 frames per bin, a first chunk of 65,536 frames reaches
        // bin 273, which starts at frame 65,520 and gets 16 frames here; the next chunk supplies
        // the rest and the larger peak is kept.
        for (std::size_t bin = firstTouched; bin <= lastTouched; ++bin) {
            const auto binStart = std::int64_t(double(bin) * framesPerBin);
            const auto binEnd = std::int64_t(double(bin + 1) * framesPerBin);
            const std::int64_t from = std::max(binStart, c);
            const std::int64_t to = std::min({binEnd, c + n, framesToScan});
            if (from < to) {
                envelope[bin] = std::max(envelope[bin], peak(samples + (from - c), std::size_t(to - from)));
            }
        }
        c += n;
        if (++chunks == 4) {
            chunks = 0;
            if (onUpdate) {
                // The callback sees the vector still being filled, with later bins at 0, and must
                // copy it to keep it.
                onUpdate(envelope);
            }
        }
    }
    return envelope;
}

std::vector<float> WaveformLoader::smooth(const std::vector<float>& values) {
    if (values.size() < 3) {
        return values;
    }
    const std::size_t count = values.size();
    std::vector<float> smoothed(count);
    // A running sum over the window keeps this linear in the envelope's length.
    double sum = 0;
    std::size_t windowStart = 0;
    std::size_t windowEnd = 0;  // one past the last value in the window
    for (std::size_t i = 0; i < count; ++i) {
        // The window runs from `from` up to but not including `to`. For 400 values, i = 0 averages
        // indices 0 to 5 and i = 200 averages 195 to 205. Testing i first avoids unsigned
        // wraparound.
        const std::size_t from = i >= 5 ? i - 5 : 0;
        const std::size_t to = std::min(i + 5, count - 1) + 1;
        while (windowEnd < to) {
            sum += values[windowEnd++];
        }
        while (windowStart < from) {
            sum -= values[windowStart++];
        }
        smoothed[i] = float(sum / double(to - from));
    }
    return smoothed;
}

}  // namespace vantrel
