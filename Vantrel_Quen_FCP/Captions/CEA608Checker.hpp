#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace vantrel {

// Checks captions against the limits of CEA-608 pop-on captions, in place of the platform's
// caption conversion validator, with the same contract: caption items (one text row each, with a
// frame-aligned time range) in, warnings out, each naming the range of items it concerns and,
// where a retiming would cure it, the offsets (seconds) to apply to their start and duration.
//
// What it reports:
// - a row of more than 32 characters, or a character the CEA-608 character set lacks (no offsets);
// - a caption of more than two rows, the most a caption of this tool may hold (no offsets);
// - a caption shown while the previous caption is still on screen (start moved to its end, end kept);
// - a caption that starts before the previous one has had the time to load it: a pop-on caption
//   is sent at 2 characters per frame, plus the control codes of each row, while the previous one
//   is displayed (start moved later by the missing frames, end kept);
// - a caption shorter than one frame (duration lengthened to one frame).
// "Previous" is in time order: the order of the items in the list changes nothing but the
// locations the warnings name. Pure; any thread.
class CEA608Checker {
public:
    struct Item {
        std::string text;
        double startSeconds = 0;
        double endSeconds = 0;
        std::size_t group = 0;  // items of one caption share a group and are shown together
    };
    struct Warning {
        std::size_t location = 0;
        std::size_t length = 0;
        std::optional<double> startOffsetSeconds;
        std::optional<double> durationOffsetSeconds;
        std::string message;
    };

    static constexpr std::size_t kMaxRowCharacters = 32;
    static constexpr std::size_t kMaxRowsPerCaption = 2;

    explicit CEA608Checker(double frameSeconds) : frameSeconds_(frameSeconds) {}

    std::vector<Warning> check(const std::vector<Item>& items) const;

    // True for the characters CEA-608 can carry: printable ASCII, the Latin-1 letters and signs
    // of its special and extended sets, and a few typographic marks.
    static bool isEncodable(char32_t c);

private:
    double frameSeconds_;
};

}  // namespace vantrel
