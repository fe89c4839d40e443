/*
 * Produces the effect values of one title by filling ozml text through plain string replacement,
 * without parsing it. entryEffectValues takes its text document either from baseOzml or from the
 * template information, and both routes can end with the keyframed curve from perWordValue. Texts
 * and names are escaped before they are inserted, while sizes, times and channel values go in as
 * numbers. The order in which entries are pushed is the order the caller gets.
 */
#include "Vantrel_Quen_FCP/Captions/FCPTitleEffectValues.hpp"

#include "Platform/Text/TextReplace.hpp"
#include "Vantrel_Quen_FCP/Captions/FCPNativePasteboardBuilder.hpp"
#include "Vantrel_Quen_FCP/Captions/OzmlSnippet.hpp"
#include "Vantrel_Quen_FCP/FCPXML/FCPXMLBuilder.hpp"

#include <array>
#include <charconv>

namespace vantrel::FCPNativePasteboardBuilder {

namespace {

std::vector<std::uint8_t> utf8(const std::string& text) { return {text.begin(), text.end()}; }

// Title text as element content: the three markup characters as entities, quotation marks kept.
std::string escapedText(const std::string& text) {
    // The ampersand has to go first, or the entities made by the other two replacements would be
    // escaped again: "a<b" must become "a&lt;b" and not "a&amp;lt;b".
    return replacedAll(replacedAll(replacedAll(text, "&", "&amp;"), "<", "&lt;"), ">", "&gt;");
}

// printf's "%g" in the C locale, whatever locale the process runs in.
std::string generalNumber(double value) {
    std::array<char, 32> buffer{};
    // Six significant digits turn 1.0/3 into "0.333333". Even a negative number with a three-digit
    // exponent fits the buffer easily, so result.ptr marks the end of complete text.
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                      std::chars_format::general, 6);
    return std::string(buffer.data(), result.ptr);
}

// The last path component and the channel number passed along must agree: 1 red, 2 green, 3 blue.
void appendColorValues(std::vector<EffectValueEntry>& values, const std::string& base, const Style& style) {
    values.push_back({base + "/1", OzmlSnippet::constantChannel("Red", 1, style.colorR)});
    values.push_back({base + "/2", OzmlSnippet::constantChannel("Green", 2, style.colorG)});
    values.push_back({base + "/3", OzmlSnippet::constantChannel("Blue", 3, style.colorB)});
}

// The last non-empty "/" component of a parameter path, or "100" when it has none.
std::string lastPathComponent(const std::string& path) {
    std::string last;
    std::size_t start = 0;
    while (start <= path.size()) {
        // Without a further slash, find returns npos and the clamp to the length makes the rest
        // the last piece; start then passes the end and the loop stops. "9999/12/" yields "9999",
        // "12" and an empty piece that is skipped, so the result is "12".
        const std::size_t slash = std::min(path.find('/', start), path.size());
        if (slash > start) {
            last = path.substr(start, slash - start);
        }
        start = slash + 1;
    }
    return last.empty() ? "100" : last;
}

// The keyframed curve that steps from word to word: word i of n reaches (i + 1)/n (or i/n when the
// curve starts at zero) at its spoken start.
EffectValueEntry perWordValue(const TitleEntry& entry, const TemplateInfo& info, double offsetSeconds,
                              std::int64_t numerator, std::int64_t denominator) {
    // Needs at least one word start and a set wordsInKeyPath, since the count is a divisor and the
    // path is dereferenced. entryEffectValues checks both before calling.
    const std::size_t count = entry.wordStarts.size();
    const double n = static_cast<double>(count);
    std::string keypoints;
    for (std::size_t i = 0; i < count; ++i) {
        // Counts from the title's own start, shifted by the offset. With a title at 2 s, a word at
        // 2.5 s, no offset and 1001/24000, the 0.5 s rounds to 12 frames and the time is written
        // as 12012 over 24000.
        const std::int64_t frames =
            frameCount(numerator, denominator, entry.wordStarts[i] - entry.startTime + offsetSeconds);
        // Three words give 1/3, 2/3 and 1, or 0, 1/3 and 2/3 when the curve starts at zero; in
        // that case it never reaches 1.
        const double value = info.perWordStartsAtZero ? static_cast<double>(i) / n : static_cast<double>(i + 1) / n;
        const std::string valueText = value == 1.0 ? "1" : generalNumber(value);
        keypoints += "\t\t<keypoint interpolation=\"1\" flags=\"0\">\n\t\t\t<time>" +
                     std::to_string(frames * numerator) + " " + std::to_string(denominator) + " 1 0</time>\n\t\t\t<value>" +
                     valueText + "</value>\n\t\t</keypoint>\n";
    }
    // Equals the value of the first keypoint, so the curve's default agrees with the state at the
    // first word.
    const std::string initial = info.perWordStartsAtZero ? "0" : generalNumber(1.0 / n);
    const std::string name = info.wordsInParamName.value_or("Words In");
    const std::string id = lastPathComponent(*info.wordsInKeyPath);
    const std::string parameter =
        "<parameter name=\"" + FCPXMLBuilder::escapeXML(name) + "\" id=\"" + FCPXMLBuilder::escapeXML(id) +
        "\" factoryID=\"1\">\n\t<flags>12901679376</flags>\n\t<curve type=\"1\" default=\"" + initial + "\" value=\"" +
        initial + "\">\n\t\t<numberOfKeypoints>" + std::to_string(count) +
        "</numberOfKeypoints>\n\t\t<min>0</min>\n\t\t<max>1</max>\n" + keypoints + "\t</curve>\n</parameter>\n";
    return {*info.wordsInKeyPath,
            utf8(OzmlSnippet::channelHeader(OzmlSnippet::kValueChannelFactory) + parameter + "</ozml>\n")};
}

}  // namespace

std::vector<EffectValueEntry> entryEffectValues(const TitleEntry& entry, const Style& style,
                                                const std::optional<std::string>& baseOzml,
                                                const std::vector<EffectValueEntry>& extraValues,
                                                const std::optional<TemplateInfo>& templateInfo, double offsetSeconds,
                                                std::int64_t numerator, std::int64_t denominator) {
    const std::string text = escapedText(entry.text);
    const std::string fontName = FCPXMLBuilder::escapeXML(style.fontPostScript);
    const std::string size = std::to_string(style.fontSize);
    std::vector<EffectValueEntry> values;
    // With a base text the extra values are not used; they belong to the template route below.
    if (baseOzml) {
        std::string ozml = replacedAll(*baseOzml, "<text>Hello World</text>", "<text>" + text + "</text>");
        // The title text is already in place, but its "<" is escaped, so it cannot be taken for
        // the font placeholder.
        ozml = replacedAll(ozml, "<font>Helvetica</font>", "<font>" + fontName + "</font>");
        ozml = replacedAll(ozml, "default=\"63\" value=\"63\"", "default=\"" + size + "\" value=\"" + size + "\"");
        values.push_back({kBasicTitleTextKey, utf8(ozml)});
        appendColorValues(values, kBasicTitleColorKey, style);
        // When template information is given as well, control goes on to the per-word curve at the
        // end.
        if (!templateInfo) {
            return values;
        }
    } else {
        values = extraValues;
        // Key, ozml and default text are needed together; if one is missing, the title carries
        // just the extra values and perhaps the curve.
        if (templateInfo && templateInfo->textOzmlKey && templateInfo->textOzml && templateInfo->textOzmlDefaultText) {
            // The default text is compared as it stands, so it must be spelled exactly as inside
            // the ozml, entities included.
            std::string ozml = replacedAll(*templateInfo->textOzml, "<text>" + *templateInfo->textOzmlDefaultText + "</text>",
                                           "<text>" + text + "</text>");
            // Unlike the base text, the template's font name is not known in advance, so whatever
            // stands in the first font element is replaced.
            if (const auto open = ozml.find("<font>"); open != std::string::npos) {
                const std::size_t contentStart = open + std::string_view("<font>").size();
                if (const auto close = ozml.find("</font>", contentStart); close != std::string::npos) {
                    ozml.replace(contentStart, close - contentStart, fontName);
                }
            }
            replaceAttributeValue(ozml, "name=\"Size\" id=\"3\"", "value", size);
            replaceAttributeValue(ozml, "name=\"Vertical Alignment\"", "value",
                                  std::to_string(templateInfo->verticalAlignmentTag.value_or(1)));
            values.push_back({*templateInfo->textOzmlKey, utf8(ozml)});
            if (templateInfo->textOzmlStyleID) {
                // Has the same shape as kBasicTitleColorKey: text key "9999/1/2" with style ID "7"
                // puts red at "9999/1/2/5/7/14/16/1".
                appendColorValues(values, *templateInfo->textOzmlKey + "/5/" + *templateInfo->textOzmlStyleID + "/14/16",
                                  style);
            }
        }
    }
    // Reached from both routes, and the guard for what perWordValue takes for granted.
    if (templateInfo && templateInfo->wordsInKeyPath && !entry.wordStarts.empty()) {
        values.push_back(perWordValue(entry, *templateInfo, offsetSeconds, numerator, denominator));
    }
    return values;
}

// The value is inserted without escaping, so callers pass text that is already fit for an
// attribute; the calls here pass plain numbers.
void replaceAttributeValue(std::string& ozml, const std::string& anchor, const std::string& attribute,
                           const std::string& value) {
    const auto anchorAt = ozml.find(anchor);
    if (anchorAt == std::string::npos) {
        return;
    }
    const std::string opening = attribute + "=\"";
    const auto attributeAt = ozml.find(opening, anchorAt + anchor.size());
    if (attributeAt == std::string::npos) {
        return;
    }
    const std::size_t valueStart = attributeAt + opening.size();
    const auto close = ozml.find('"', valueStart);
    if (close == std::string::npos) {
        return;
    }
    // Only the characters between the quotation marks are exchanged, so the new value may be
    // longer or shorter than the old one.
    ozml.replace(valueStart, close - valueStart, value);
}

}  // namespace vantrel::FCPNativePasteboardBuilder
