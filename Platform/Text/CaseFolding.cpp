#include "Platform/Text/CaseFolding.hpp"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

namespace vantrel {

std::string foldedCase(std::string_view text) {
    icu::UnicodeString folded =
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    folded.foldCase(U_FOLD_CASE_DEFAULT);
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* normalizer = icu::Normalizer2::getNFCInstance(status);
    if (U_SUCCESS(status)) {
        icu::UnicodeString normalized = normalizer->normalize(folded, status);
        if (U_SUCCESS(status)) {
            folded = normalized;
        }
    }
    std::string result;
    folded.toUTF8String(result);
    return result;
}

bool caseInsensitiveContains(std::string_view text, std::string_view part) {
    if (part.empty()) {
        return false;
    }
    return foldedCase(text).find(foldedCase(part)) != std::string::npos;
}

}  // namespace vantrel
