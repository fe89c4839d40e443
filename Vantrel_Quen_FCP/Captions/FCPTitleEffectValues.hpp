#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// What a title of the editing host's native title payload carries: the title records the tool
// model fills, and the effect values of one title. An effect value is a parameter path inside the
// title effect with a small Motion document holding the parameter's value; a title gets its text
// (with font, size and colour) and, for templates that animate word by word, a keyframed curve
// that steps up at each spoken word.
//
// The built-in Basic Title takes its text parameter from the extension's "BasicTitleOzml" text,
// whose placeholders ("<text>Hello World</text>", "<font>Helvetica</font>",
// `default="63" value="63"`) are filled in; a Motion title template brings its own text ozml in
// its TemplateInfo. Texts and font names are XML-escaped before they go in. Pure functions; any
// thread.
namespace vantrel::FCPNativePasteboardBuilder {

struct TitleEntry {
    std::string displayName;
    std::string text;
    double startTime = 0;  // seconds on the export timeline
    double duration = 0;   // seconds
    // The start of each word, in seconds on the same time base as startTime.
    std::vector<double> wordStarts;
};

struct Style {
    std::string fontFamily;
    std::string fontPostScript;
    std::int64_t fontSize = 0;
    double colorR = 1;
    double colorG = 1;
    double colorB = 1;
    double colorA = 1;
    double yPositionPercent = 50;  // the payload carries yPositionPercent − 50
};

// A Motion title template as the payload names it, with the template's text parameter.
struct TemplateInfo {
    std::string effectID;
    std::string fileURL;
    std::string name;
    std::optional<std::string> wordsInKeyPath;   // the per-word parameter; none: no per-word curve
    std::optional<std::string> wordsInParamName;  // none: "Words In"
    bool perWordStartsAtZero = false;              // word k of n gets k/n, else (k+1)/n
    std::optional<std::string> textOzmlKey;
    std::optional<std::string> textOzml;
    std::optional<std::string> textOzmlDefaultText;
    std::optional<std::string> textOzmlStyleID;    // builds the colour parameter paths
    std::optional<std::int64_t> verticalAlignmentTag;  // none: 1
};

struct EffectValueEntry {
    std::string key;                 // parameter path inside the effect, "9999/999166631/999166633"
    std::vector<std::uint8_t> data;  // UTF-8 ozml document
    bool operator==(const EffectValueEntry&) const = default;
};

// The Basic Title's text parameter and the base of its colour channels.
inline constexpr const char* kBasicTitleTextKey = "9999/999166631/999166633";
inline constexpr const char* kBasicTitleColorKey = "9999/999166631/999166633/5/999166635/14/16";

// The effect values of one title, in order: for the Basic Title (baseOzml given) its text and the
// red, green and blue channels; for a template the extra values, then the text and colours when the
// template information holds its text parameter, then the per-word curve when the template has one
// and the entry has word starts. Word times are counted from the title's own start, which lies at
// `offsetSeconds`, in frames of numerator/denominator seconds. Throws PasteboardArchiveError
// (invalidTime) for a word start that is infinite or not a number.
std::vector<EffectValueEntry> entryEffectValues(const TitleEntry& entry, const Style& style,
                                                const std::optional<std::string>& baseOzml,
                                                const std::vector<EffectValueEntry>& extraValues,
                                                const std::optional<TemplateInfo>& templateInfo, double offsetSeconds,
                                                std::int64_t numerator, std::int64_t denominator);

// In the text after the first `anchor`, replaces the value of the first `attribute="..."` with
// `value`. No change when the anchor, the attribute or its closing quotation mark is missing.
void replaceAttributeValue(std::string& ozml, const std::string& anchor, const std::string& attribute,
                           const std::string& value);

}  // namespace vantrel::FCPNativePasteboardBuilder
