/*
 * Hands out small decoded pictures by path, decoding when a path is new or its file has changed. A
 * map holds the results and a list orders the same paths by use; both change together, and an
 * entry keeps an iterator to its own list node.
 */
#include "Skorra/Plugin/Core/SkorraLayerThumbnailCache.hpp"

#include "Platform/Media/MediaError.hpp"
#include "Skorra/Plugin/Core/SkorraImageTexture.hpp"

namespace vantrel {

std::shared_ptr<const DecodedImage> SkorraLayerThumbnailCache::thumbnail(const std::string& path) {
    std::error_code error;
    const std::uintmax_t fileSize = std::filesystem::file_size(path, error);
    const std::filesystem::file_time_type modified =
        error ? std::filesystem::file_time_type{} : std::filesystem::last_write_time(path, error);
    // A file whose size or time cannot be read gives null and leaves an earlier entry in place.
    if (error)
        return nullptr;

    if (const auto found = entries_.find(path); found != entries_.end()) {
        Entry& entry = found->second;
        // Splicing moves the node without invalidating the stored iterator.
        recency_.splice(recency_.begin(), recency_, entry.recency);
        if (entry.fileSize == fileSize && entry.modified == modified)
            return entry.image;
        recency_.erase(entry.recency);
        entries_.erase(found);
    }

    std::shared_ptr<const DecodedImage> image;
    ++decodes_;
    try {
        image = std::make_shared<const DecodedImage>(
            decodeImageFile(path, {.maxPixels = kSkorraImageMaxPixels, .maxSide = kSkorraThumbnailSide}));
    } catch (const MediaError&) {
        image = nullptr;  // remembered, so the next rebuild does not decode it again
    }
    recency_.push_front(path);
    entries_[path] = Entry{fileSize, modified, image, recency_.begin()};
    // With capacity 0 the new entry goes at once, yet the caller still gets its image.
    while (entries_.size() > capacity_ && !recency_.empty()) {
        entries_.erase(recency_.back());
        recency_.pop_back();
    }
    return image;
}

}  // namespace vantrel
