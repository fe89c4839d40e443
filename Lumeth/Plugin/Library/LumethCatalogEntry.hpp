#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Media/ImageDecoder.hpp"

namespace vantrel {

// A preview picture as the library hands it out: decoded once, shared by every record that shows it.
using LumethThumbnail = std::shared_ptr<const DecodedImage>;

// How previews are decoded, whether from the library or the community: at most 4096 × 4096 pixels,
// scaled down to at most 1024 pixels on the longer side (a card never shows more).
ImageDecodeOptions LumethPreviewDecodeOptions();

// One shader library entry: read from its folder, built in, or just written. A plain record.
struct LumethCatalogEntry {
    std::string entryID;     // for an entry on disk, also the name of its folder
    std::string name;        // display name
    std::string author;      // empty when none
    std::string category;    // "generator", "filter", "layout", "transition" or "color-transform"
    std::int64_t version = 1;
    std::string folderPath;  // absolute; empty for built-in entries
    LumethThumbnail thumbnail;
    std::map<std::string, std::string> sections;  // section name ("Image", "Common", ...) -> GLSL
    // Uniform name -> the values the entry's thumbnail is rendered with; only built-ins set it.
    std::map<std::string, std::vector<double>> thumbnailValues;
    bool builtin = false;
    bool community = false;
};

// The shader categories, in the order the browser lists them.
const std::vector<std::string>& LumethShaderCategories();

// The category named by the single "// #template <category>" line of an Image section: blanks
// around "//" and the value are optional and case is ignored; "#template" followed by "-", ":" or a
// word character is another word. Nothing when there is no such line, more than one, or the value
// is not one of the categories. Any thread.
std::optional<std::string> LumethTemplateCategoryForSource(std::string_view imageSource);

}  // namespace vantrel
