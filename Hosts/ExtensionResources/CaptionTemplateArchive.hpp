#pragma once

#include "Platform/PropertyList/PlistValue.hpp"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace vantrel::ExtensionResources {

struct CaptionTemplateOptions {
    int itemsPerArray = 1;         // caption items in each item array
    bool encodedItemArray = true;  // each text block also holds an "FFEncodedAVCaptionArray"
    bool archivedStrings = false;  // item texts are archived string dictionaries ("NS.string")
};

// The caption template payload the native caption pasteboard starts from, of this project's own
// making: an outer dictionary whose "ffpasteboardobject" holds a keyed archive with a sequence, a
// container whose anchored list holds one caption per role, and per caption a text block whose
// captions dictionary lists item arrays of caption items (attributed string, ruby list, cells, time
// range, region string). Class descriptions, the attributes and the region string are shared. The
// indices of the objects a reader looks at are kept; `objects` may be edited before writing.
struct CaptionTemplateArchive {
    struct Caption {
        std::string role;
        std::int64_t caption = 0;
        std::int64_t textBlock = 0;
        std::vector<std::int64_t> itemArrays;
        std::vector<std::int64_t> items;  // the items of the first item array
    };

    PlistDictionary outer;    // every key but "ffpasteboardobject", which payload() fills
    PlistDictionary archive;  // every key but "$objects"
    PlistArray objects;
    std::int64_t sequence = 0;
    std::int64_t container = 0;
    std::int64_t anchoredItems = 0;
    std::int64_t regionString = 0;
    std::int64_t attributes = 0;
    std::vector<Caption> captions;

    std::vector<std::uint8_t> payload() const;
    // Writes the payload as "<name>.plist" into the folder, creating it.
    void writeTemplate(const std::filesystem::path& bundle, const std::string& name) const;
};

// A template with one caption for each role identifier, in that order.
CaptionTemplateArchive makeCaptionTemplateArchive(const std::vector<std::string>& roles,
                                                  const CaptionTemplateOptions& options = {});

}  // namespace vantrel::ExtensionResources
