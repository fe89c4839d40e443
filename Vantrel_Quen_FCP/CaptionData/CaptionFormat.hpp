#pragma once

#include <array>
#include <optional>
#include <string>

namespace vantrel {

// What an export becomes in the editing host: titles from the chosen template, subtitles from the
// host's built-in Subtitle title, or native captions.
enum class CaptionImportType { title, subtitles, caption };
inline constexpr std::array<CaptionImportType, 3> kAllCaptionImportTypes = {
    CaptionImportType::title, CaptionImportType::subtitles, CaptionImportType::caption};
std::string rawValue(CaptionImportType type);
// The exact, case-sensitive raw value; anything else gives nothing.
std::optional<CaptionImportType> captionImportType(const std::string& rawValue);
// "Title", "Subtitles", "Caption": the selector's labels (localisation keys).
std::string label(CaptionImportType type);

// The caption standard of native captions.
enum class CaptionFormat { itt, srt, cea608 };
inline constexpr std::array<CaptionFormat, 3> kAllCaptionFormats = {CaptionFormat::itt, CaptionFormat::srt,
                                                                    CaptionFormat::cea608};
std::string rawValue(CaptionFormat format);
std::optional<CaptionFormat> captionFormat(const std::string& rawValue);
// "iTT", "SRT", "CEA-608": fixed labels, not localised.
std::string label(CaptionFormat format);

// The editing host's caption role for a language and format: "iTT?captionFormat=iTT.en",
// "SRT?captionFormat=SRT.en", "CEA-608?captionFormat=CEA608.en". The language is not checked.
std::string captionRole(const std::string& languageCode, CaptionFormat format);

}  // namespace vantrel
