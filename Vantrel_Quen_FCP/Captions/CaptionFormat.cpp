/*
 * Builds a caption role string by appending the language code, unchecked, to a prefix chosen by
 * format.
 */
#include "Vantrel_Quen_FCP/Captions/CaptionFormat.hpp"

namespace vantrel {

std::string captionRole(const std::string& languageCode, CaptionFormat format) {
    switch (format) {
    case CaptionFormat::itt: return "iTT?captionFormat=iTT." + languageCode;
    case CaptionFormat::srt: return "SRT?captionFormat=SRT." + languageCode;
    case CaptionFormat::cea608: return "CEA-608?captionFormat=CEA608." + languageCode;
    }
    // Reached only with a value outside the three enumerators.
    return "SRT?captionFormat=SRT." + languageCode;
}

}  // namespace vantrel
