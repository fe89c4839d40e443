#pragma once

#include <string>
#include <vector>

namespace vantrel {

// One caption or title as the caption builder produces it. Times are seconds on the project
// timeline; `wordStarts` holds each word's start on the same timeline.
struct CaptionSegment {
    int clipIndex = 0;
    std::string clipName;
    std::string text;
    std::vector<std::string> lines;  // the display lines
    double startTime = 0;
    double endTime = 0;
    std::vector<double> wordStarts;
    // Whether the caption begins a sentence or follows a break the user set: fitting to CEA-608 rows
    // never pools its words with the caption before.
    bool startsBlock = false;

    bool operator==(const CaptionSegment&) const = default;
};

}  // namespace vantrel
