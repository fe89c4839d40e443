#pragma once

#include <string_view>
#include <utility>
#include <vector>

namespace vantrel {

// The shader library's four built-in entries, made from the shipped shader texts: "Plasma", "Frame",
// "Magic Move" and "Color Transform", in the order the browser shows them. They have no files; the
// library wraps them in its catalogue records, and a headless host can name them to render them.
struct LumethBuiltinEntry {
    std::string_view entryID;   // "builtin.frame"
    std::string_view name;      // "Frame"
    std::string_view category;  // "layout"
    // (section name, source): "Image" first, then "Common" and the buffers.
    std::vector<std::pair<std::string_view, std::string_view>> sections;
    // Uniform name -> the values, in the lane's own units, that the entry's thumbnail is drawn with.
    std::vector<std::pair<std::string_view, std::vector<double>>> thumbnailValues;
};

// The four entries, built once; any thread.
const std::vector<LumethBuiltinEntry>& LumethBuiltinEntries();
// The entry with this ID or display name (names compared without regard to case), or null.
const LumethBuiltinEntry* LumethBuiltinEntryNamed(std::string_view nameOrID);

}  // namespace vantrel
