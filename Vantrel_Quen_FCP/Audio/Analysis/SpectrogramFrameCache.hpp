#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "Vantrel_Quen_FCP/Audio/Analysis/SpectrogramAnalyzer.hpp"

namespace vantrel {

// Per-clip analyses kept for the process, so that re-selecting clips or publishing after analysing
// does not read and transform the audio again. Keyed by the clip's cache key and every analysis
// setting; bounded by size, least recently used entries going first. Any thread.
class SpectrogramFrameCache {
public:
    static constexpr std::uint64_t kDefaultCapBytes = 512ull << 20;

    // The process-wide cache; never destroyed.
    static SpectrogramFrameCache& shared();

    explicit SpectrogramFrameCache(std::uint64_t capBytes = kDefaultCapBytes);

    // "<cache key>|<fftSize>|<hop>|<bands>|<rate>|<waveform rate>|<min>|<max>|<floor>|<ceiling>".
    static std::string key(const FCPXMLParser::AudioClip& clip, const SpectrogramAnalyzer::Settings& settings);

    std::shared_ptr<const SpectrogramAnalyzer::ClipAnalysis> find(const std::string& key);
    // Stores the analysis (replacing one under the key) and trims the cache to its cap; an entry
    // larger than the cap is not kept.
    void store(const std::string& key, std::shared_ptr<const SpectrogramAnalyzer::ClipAnalysis> analysis);

    std::uint64_t sizeBytes() const;
    std::size_t count() const;

private:
    struct Entry {
        std::shared_ptr<const SpectrogramAnalyzer::ClipAnalysis> analysis;
        std::list<std::string>::iterator recency;
    };

    mutable std::mutex mutex_;
    std::uint64_t capBytes_;
    std::uint64_t sizeBytes_ = 0;
    std::list<std::string> recency_;  // most recent first
    std::map<std::string, Entry> entries_;
};

}  // namespace vantrel
