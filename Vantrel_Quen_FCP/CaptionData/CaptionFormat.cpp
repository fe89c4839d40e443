/*
 * Converts the caption enums to raw strings and display labels, parses raw strings back, and
 * builds caption role strings. Parsing compares the input with rawValue() for each listed value,
 * so the raw spellings stand in one place.
 */
#include "Vantrel_Quen_FCP/CaptionData/CaptionFormat.hpp"

namespace vantrel {

std::string rawValue(CaptionImportType type) {
    switch (type) {
    case CaptionImportType::title: return "title";
    case CaptionImportType::subtitles: return "subtitles";
    case CaptionImportType::caption: return "caption";
    }
    // Reached only by a value outside the enumerators above, such as one cast from an integer.
    return "title";
}

std::optional<CaptionImportType> captionImportType(const std::string& raw) {
    for (auto type : kAllCaptionImportTypes) {
        // The match is exact and case-sensitive: "title" is found, "Title" gives no value.
        if (rawValue(type) == raw) {
            return type;
        }
    }
    return std::nullopt;
}

std::string label(CaptionImportType type) {
    switch (type) {
    case CaptionImportType::title: return "Title";
    case CaptionImportType::subtitles: return "Subtitles";
    case CaptionImportType::caption: return "Caption";
    }
    return "Title";
}

std::string rawValue(CaptionFormat format) {
    switch (format) {
    case CaptionFormat::itt: return "itt";
    case CaptionFormat::srt: return "srt";
    case CaptionFormat::cea608: return "cea608";
    }
    return "itt";
}

std::optional<CaptionFormat> captionFormat(const std::string& raw) {
    for (auto format : kAllCaptionFormats) {
        if (rawValue(format) == raw) {
            return format;
        }
    }
    return std::nullopt;
}

std::string label(CaptionFormat format) {
    switch (format) {
    case CaptionFormat::itt: return "iTT";
    case CaptionFormat::srt: return "SRT";
    case CaptionFormat::cea608: return "CEA-608";
    }
    return "iTT";
}

std::string captionRole(const std::string& languageCode, CaptionFormat format) {
    // The label and the code differ for CEA-608 alone: "en" gives
    // "CEA-608?captionFormat=CEA608.en", while iTT gives "iTT?captionFormat=iTT.en".
    const std::string code = format == CaptionFormat::cea608 ? "CEA608" : label(format);
    return label(format) + "?captionFormat=" + code + "." + languageCode;
}

}  // namespace vantrel
