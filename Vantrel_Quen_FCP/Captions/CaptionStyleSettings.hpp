#pragma once

#include "Vantrel_Quen_FCP/CaptionData/TextStyleSettings.hpp"

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace vantrel {

enum class CaptionLineCount { one, two };

std::string rawValue(CaptionLineCount count);
std::optional<CaptionLineCount> captionLineCount(const std::string& rawValue);
inline int lineCount(CaptionLineCount count) { return count == CaptionLineCount::two ? 2 : 1; }

// How transcript words are cut into captions. `maxWordsPerLine` is truncated to a whole number by
// its consumers. The record itself enforces no ranges; the JSON forms below clamp what they read.
struct CaptionStyleSettings {
    double maxWordsPerLine = 5;
    CaptionLineCount captionLines = CaptionLineCount::two;
    bool allCaps = false;
    bool censorProfanity = true;
    bool stripPunctuation = true;
    bool keepQuestionMarks = true;
    bool noGaps = false;

    bool operator==(const CaptionStyleSettings&) const = default;
};

// What the style controls offer for each number. Numbers read from a file (the defaults files, the
// tool's saved state) are clamped into these ranges, so no consumer meets a value the controls
// could not have set.
struct StyleRange {
    double lowest;
    double highest;
    // The value within the range; a value that is not a number gives `fallback`.
    double clamped(double value, double fallback) const;
};
namespace StyleRanges {
inline constexpr StyleRange maxWordsPerLine{1, 10};
inline constexpr StyleRange textSize{10, 200};
inline constexpr StyleRange textWidthPercent{10, 100};
inline constexpr StyleRange textYPosition{0, 100};
inline constexpr StyleRange colorComponent{0, 1};
}  // namespace StyleRanges

// The whole number of words a caption line may hold: `maxWordsPerLine` within its range, truncated.
int wordsPerLineLimit(const CaptionStyleSettings& style);

// JSON forms: one object with exactly the record's keys, every key required when reading. The
// decoders give nothing for a missing key, a wrong type or an unknown line count, and clamp every
// number into its range.
nlohmann::json toJSON(const CaptionStyleSettings& settings);
std::optional<CaptionStyleSettings> captionStyleSettingsFromJSON(const nlohmann::json& json);
nlohmann::json toJSON(const TextStyleSettings& settings);
std::optional<TextStyleSettings> textStyleSettingsFromJSON(const nlohmann::json& json);

// The user's saved defaults for the two records, in "caption_style_defaults.json" and
// "text_style_defaults.json" in Application Support "Vantrel/". Each store is created on first use
// and loads its file then; a missing, unreadable or invalid file leaves the built-in defaults.
// Assigning `settings` changes memory only; save() writes the file. Main thread.
class CaptionStyleDefaults {
public:
    static constexpr const char* kFileName = "caption_style_defaults.json";
    static CaptionStyleDefaults& shared();
    CaptionStyleDefaults();  // loads the file now
    CaptionStyleSettings settings;
    void save() const;
};

class TextStyleDefaults {
public:
    static constexpr const char* kFileName = "text_style_defaults.json";
    static TextStyleDefaults& shared();
    TextStyleDefaults();  // loads the file now
    TextStyleSettings settings;
    void save() const;
};

}  // namespace vantrel
