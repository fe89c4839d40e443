#pragma once

#include <cstdint>
#include <filesystem>
#include <list>
#include <map>
#include <memory>
#include <string>

#include "Platform/Media/ImageDecoder.hpp"

namespace vantrel {

// Small pictures of image layers for the layer list's rows: each file decoded once, at most
// kSkorraThumbnailSide pixels on its longer side, and kept for the most recently used `capacity`
// files. A file that cannot be decoded is remembered as such and tried again only once it changes
// (its size or modification time), so a rebuild of the rows never decodes it again. Main thread.
inline constexpr std::uint32_t kSkorraThumbnailSide = 64;

class SkorraLayerThumbnailCache {
public:
    explicit SkorraLayerThumbnailCache(std::size_t capacity = 64) : capacity_(capacity) {}

    // The thumbnail of the picture at `path`; null when it cannot be decoded.
    std::shared_ptr<const DecodedImage> thumbnail(const std::string& path);

    std::size_t size() const { return entries_.size(); }
    // How many decodes have run (tests).
    std::size_t decodeCount() const { return decodes_; }

private:
    struct Entry {
        std::uintmax_t fileSize = 0;
        std::filesystem::file_time_type modified;
        std::shared_ptr<const DecodedImage> image;
        std::list<std::string>::iterator recency;
    };

    std::size_t capacity_;
    std::size_t decodes_ = 0;
    std::map<std::string, Entry> entries_;
    std::list<std::string> recency_;  // most recent first
};

}  // namespace vantrel
