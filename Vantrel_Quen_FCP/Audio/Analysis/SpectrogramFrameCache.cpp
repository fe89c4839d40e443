/*
 * Pairs a map from key text to analysis with a list of the same keys ordered by use, and keeps a
 * running byte total beside them. A lookup moves its key to the front of the list; a store
 * replaces or adds, then evicts from the back until the total fits the cap. One mutex guards all
 * three. Results leave as shared pointers, so an evicted analysis lives on for whoever still holds
 * it.
 */
#include "Vantrel_Quen_FCP/Audio/Analysis/SpectrogramFrameCache.hpp"

#include "Vantrel_Quen_FCP/FCPXML/FCPXMLNumbers.hpp"

namespace vantrel {

using FCPXMLNumbers::shortestText;

SpectrogramFrameCache& SpectrogramFrameCache::shared() {
    static auto* cache = new SpectrogramFrameCache();
    return *cache;
}

SpectrogramFrameCache::SpectrogramFrameCache(std::uint64_t capBytes) : capBytes_(capBytes) {}

std::string SpectrogramFrameCache::key(const FCPXMLParser::AudioClip& clip,
                                       const SpectrogramAnalyzer::Settings& s) {
    std::string text = clip.cacheKey();
    for (const std::string& part :
         {std::to_string(s.fftSize), shortestText(s.hopSeconds), std::to_string(s.numBands), shortestText(s.sampleRate),
          shortestText(s.waveformSampleRate), shortestText(s.minFrequency), shortestText(s.maxFrequency),
          shortestText(s.floorDB), shortestText(s.ceilingDB)}) {
        text += "|";
        text += part;
    }
    return text;
}

std::shared_ptr<const SpectrogramAnalyzer::ClipAnalysis> SpectrogramFrameCache::find(const std::string& key) {
    std::lock_guard lock(mutex_);
    const auto found = entries_.find(key);
    if (found == entries_.end()) {
        return nullptr;
    }
    // Splicing relinks the list node without copying it, so the iterator kept in the entry stays
    // valid.
    recency_.splice(recency_.begin(), recency_, found->second.recency);
    return found->second.analysis;
}

void SpectrogramFrameCache::store(const std::string& key,
                                  std::shared_ptr<const SpectrogramAnalyzer::ClipAnalysis> analysis) {
    if (!analysis) {
        return;
    }
    std::lock_guard lock(mutex_);
    if (const auto found = entries_.find(key); found != entries_.end()) {
        sizeBytes_ -= found->second.analysis->sizeBytes();
        recency_.erase(found->second.recency);
        entries_.erase(found);
    }
    // Tested after the removal above, so an oversized analysis still displaces the older one under
    // its key.
    if (analysis->sizeBytes() > capBytes_) {
        return;
    }
    recency_.push_front(key);
    sizeBytes_ += analysis->sizeBytes();
    entries_[key] = Entry{std::move(analysis), recency_.begin()};
    // With a cap of 100, an older 60 and a newer 30, storing 40 makes 130; dropping the 60 leaves
    // 70.
    while (sizeBytes_ > capBytes_ && !recency_.empty()) {
        const auto oldest = entries_.find(recency_.back());
        sizeBytes_ -= oldest->second.analysis->sizeBytes();
        entries_.erase(oldest);
        recency_.pop_back();
    }
}

std::uint64_t SpectrogramFrameCache::sizeBytes() const {
    std::lock_guard lock(mutex_);
    return sizeBytes_;
}

std::size_t SpectrogramFrameCache::count() const {
    std::lock_guard lock(mutex_);
    return entries_.size();
}

}  // namespace vantrel
