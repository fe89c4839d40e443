#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "Vantrel_Quen_FCP/Audio/Engine/ProcessedAudioRenderer.hpp"
#include "Vantrel_Quen_FCP/FCPXML/FCPXMLClipModel.hpp"

namespace vantrel {

// The waveform the timeline draws inside a clip: a peak envelope of the clip's processed audio,
// 200 values per second of its source range (never fewer than 200), each the largest absolute
// sample of the first channel in its stretch, clamped to 1, then smoothed over up to 11
// neighbours. Finished envelopes are kept in memory by the clip's cache key for the life of the
// loader; a clip whose audio could not be read is not kept, so the next request tries again.
//
// Threads: any thread but the main one may ask (the call blocks while the clip renders and is
// scanned); the cache is guarded by one lock, and two requests for one clip share its render.
class WaveformLoader {
public:
    static constexpr std::size_t kBinsPerSecond = 200;
    static constexpr std::uint32_t kChunkFrames = 65'536;

    // Receives partial, unsmoothed envelopes while a scan runs (every fourth chunk) and then the
    // final envelope; on a cache hit, once, with the cached envelope. Runs on the caller's thread.
    using UpdateCallback = std::function<void(const std::vector<float>&)>;

    // The process-wide loader, over the process-wide renderer; never destroyed.
    static WaveformLoader& shared();

    explicit WaveformLoader(ProcessedAudioRenderer& renderer);

    // The clip's smoothed envelope. Throws the renderer's errors and those of reading the rendered
    // file (MediaError), and AudioEngineError "WaveformLoader" 1 when no read buffer can be made
    // and 2 when the file is too long to scan (4,294,967,296 frames or more). The rendered file's
    // lease is given back in every case.
    std::vector<float> waveform(const FCPXMLParser::AudioClip& clip, const UpdateCallback& onUpdate = {});

    // The number of bins for a source range: max(200, trunc(seconds × 200)). Throws
    // AudioEngineError "WaveformLoader" 2 for a duration that is not a number or absurdly long.
    static std::size_t binCount(double sourceDurationSeconds);

    // The raw peak envelope of a rendered file, `binCount` values over at most
    // max(sourceDuration × rate, 1) frames of it.
    static std::vector<float> scan(const std::filesystem::path& file, double sourceDurationSeconds,
                                   std::size_t binCount, const UpdateCallback& onUpdate = {});

    // A centred moving average over up to 11 values, cut short at both ends; lists of fewer than
    // 3 values come back unchanged.
    static std::vector<float> smooth(const std::vector<float>& values);

private:
    ProcessedAudioRenderer& renderer_;
    std::mutex mutex_;
    std::map<std::string, std::vector<float>> cache_;
};

}  // namespace vantrel
