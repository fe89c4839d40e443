#pragma once

#include <cstddef>

namespace vantrel {

// Removes the temporary audio files that an interrupted or failed audio preparation leaves behind:
// the files in the user's private temporary folder (temporaryDirectory()) whose names begin with
// "qv_extracted_" or "qv_segment_". Run once when the extension starts, before any preparation, so
// no file of a live run is touched. Only regular files directly in that folder are removed; other
// files there are left alone, and nothing outside it is looked at.
struct TempJanitor {
    static constexpr const char* kExtractedPrefix = "qv_extracted_";
    static constexpr const char* kSegmentPrefix = "qv_segment_";

    // Returns how many files it removed. Never throws: an unusable folder or a file that cannot be
    // removed is logged and skipped.
    static std::size_t sweep();
};

}  // namespace vantrel
