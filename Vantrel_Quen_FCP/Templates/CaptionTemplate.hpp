#pragma once

#include <optional>
#include <string>

namespace vantrel {

// One Motion title template usable for titles. `uid` is the template's effect uid in the editing
// host, a path ending in ".moti"; the two "wordsIn" names identify the published parameter that
// animates words in, where the template has one.
struct CaptionTemplate {
    std::string id;
    std::string name;
    std::string uid;
    bool supportsPerWordAnimation = false;
    std::optional<std::string> wordsInParamName;
    std::optional<std::string> wordsInKeyPath;
    bool isBuiltIn = false;
    bool isCustom = false;
    std::optional<std::string> author;
    std::optional<std::string> thumbnailPath;
    std::optional<std::string> previewGifPath;
};

}  // namespace vantrel
