#pragma once

#include <string>

namespace vantrel {

// The caption standard of an export.
enum class CaptionFormat { itt, srt, cea608 };

// The editing host's caption role for a language and format: "iTT?captionFormat=iTT.en",
// "SRT?captionFormat=SRT.en", "CEA-608?captionFormat=CEA608.en".
std::string captionRole(const std::string& languageCode, CaptionFormat format);

}  // namespace vantrel
