#pragma once

#include <string>

namespace vantrel {

// One transcribed word of a clip as the transcript store keeps it: the text as recognised or
// edited (it may carry surrounding spaces and punctuation), and its start and end in seconds of the
// clip's source media.
struct StoredWord {
    std::string word;
    float start = 0;
    float end = 0;

    bool operator==(const StoredWord&) const = default;
};

}  // namespace vantrel
