#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

// One cue of a SubRip (SRT) file: start and end in seconds and the text on one line. Its JSON form
// is {"startTime", "endTime", "text"}, all required when reading.
struct SRTCue {
    double startTime = 0;
    double endTime = 0;
    std::string text;

    // The cues of an SRT file's text, ordered by start (stable). Blocks that cannot be read (no
    // time line, not one "-->", a timestamp that is not three numbers of at least 0, no text) are
    // skipped; markup tags and brace codes are removed; the text lines of a cue are joined by one
    // space.
    static std::vector<SRTCue> parse(std::string_view text);
    // "hh:mm:ss,mmm" (a full stop also accepted, any number of digits per piece) in seconds; nothing
    // when a piece is negative or not finite.
    static std::optional<double> parseTimestamp(std::string_view text);

    nlohmann::json toJSON() const;
    static std::optional<SRTCue> fromJSON(const nlohmann::json& json);

    bool operator==(const SRTCue&) const = default;
};

}  // namespace vantrel
