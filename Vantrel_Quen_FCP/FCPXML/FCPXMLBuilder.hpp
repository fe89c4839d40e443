#pragma once

#include "Vantrel_Quen_FCP/CaptionData/CaptionFormat.hpp"
#include "Vantrel_Quen_FCP/CaptionData/CaptionSegment.hpp"
#include "Vantrel_Quen_FCP/CaptionData/CaptionTemplate.hpp"
#include "Vantrel_Quen_FCP/CaptionData/TextStyleSettings.hpp"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// Writes the FCPXML documents that carry captions back to the editing host: native caption clips
// (FCPXML 1.11), Motion title clips (FCPXML 1.14), and the empty 1.14 document both fall back to.
// Documents are built as text, line by line with tab indentation; every time sits on the frame
// grid of the export frame duration. Every text, name, role, parameter key and value is
// XML-escaped, so nothing a user, a transcript or a template supplies can add markup or a character
// that XML forbids.
// Nothing fails or throws. Main thread (the font cache is not locked).
namespace vantrel::FCPXMLBuilder {

struct FontInfo {
    std::string familyName;
    std::string faceName;
    std::string paramValue;  // family index and face index, "3 1"

    bool operator==(const FontInfo&) const = default;
};

struct PublishedParamEntry {
    std::string name;
    std::string key;
    std::string value;
};

// One extra attribute of a title's text style, such as ("strokeWidth", "-13.0"). The value is
// escaped; an attribute whose name is not a plain XML name (ASCII letters, digits, "_", "-" and
// ".", beginning with a letter or "_"), or that the text style already carries, is left out.
struct TextStyleAttribute {
    std::string name;
    std::string value;

    bool operator==(const TextStyleAttribute&) const = default;
};

// The document type line of every document written here. The 1.14 document type definition is
// published at no address (the host carries it inside its application), and a bare file name sends
// a validating reader to look beside the document, where it fails: like the 1.11 documents, the
// line names no system identifier, and a validating reader uses the definition it is given.
inline constexpr const char* kFCPXMLDocumentType = "<!DOCTYPE fcpxml>";

// (numerator, denominator) of a frame duration such as "1001/24000s": one trailing "s" dropped,
// each part read as a decimal number and truncated, a part that does not parse or is below 2
// giving 1; (1, 1) without a "/".
std::pair<std::int64_t, std::int64_t> parseFrameDuration(const std::string& frameDuration);

// The frame count of a time, rounded half away from zero; 0 for a time that is not finite or does
// not fit.
std::int64_t frameCount(std::int64_t numerator, std::int64_t denominator, double seconds);

// The frame-aligned time text "<frames × numerator>/<denominator>s".
std::string fcpTime(std::int64_t numerator, std::int64_t denominator, double seconds);

// Orders captions by start time, keeping the given order of equal starts.
void sortSegments(std::vector<CaptionSegment>& segments);

// "&", "<", ">" and the double quote as entities; the characters XML 1.0 forbids (C0 controls other
// than tab, line feed and carriage return; U+FFFE and U+FFFF) left out; bytes that are not UTF-8 as
// U+FFFD; everything else unchanged.
std::string escapeXML(const std::string& text);

std::string emptyDocument(int width, int height, const std::string& frameDuration);

std::string captionsDocument(std::vector<CaptionSegment> segments, int width, int height,
                             const std::string& frameDuration, const std::string& role, CaptionFormat format);

std::string titlesDocument(const std::vector<std::vector<CaptionSegment>>& lanes, const TextStyleSettings& style,
                           int width, int height, const std::string& frameDuration, const CaptionTemplate& captionTemplate,
                           const std::vector<PublishedParamEntry>& publishedParameters, bool perWordStartsAtZero,
                           const std::vector<TextStyleAttribute>& textStyleAttributes, const std::string& role);

// The family and face the editing host expects for a font name, resolved once per name and process.
// An unknown font gives the name as family, "Regular" and "0 0".
FontInfo fontInfo(const std::string& fontName);

}  // namespace vantrel::FCPXMLBuilder
