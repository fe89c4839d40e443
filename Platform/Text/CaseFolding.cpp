#include "Platform/Text/CaseFolding.hpp"

#include <memory>

#include <unicode/coll.h>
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

int localizedCaseInsensitiveCompare(std::string_view a, std::string_view b) {
    // A collator is not safe to share between threads; each thread keeps its own.
    thread_local const std::unique_ptr<icu::Collator> collator = [] {
        UErrorCode status = U_ZERO_ERROR;
        // Without a language setting (LANG=C) ICU picks a POSIX collation that orders by code point;
        // the root collation is what "no particular language" means to a user.
        icu::Locale locale = icu::Locale::getDefault();
        if (std::string_view(locale.getVariant()) == "POSIX") locale = icu::Locale::getRoot();
        std::unique_ptr<icu::Collator> made(icu::Collator::createInstance(locale, status));
        if (U_FAILURE(status)) made.reset();
        if (made) made->setAttribute(UCOL_STRENGTH, UCOL_SECONDARY, status);
        if (U_FAILURE(status)) made.reset();
        return made;
    }();
    if (!collator) return foldedCase(a).compare(foldedCase(b));
    UErrorCode status = U_ZERO_ERROR;
    const UCollationResult result =
        collator->compareUTF8(icu::StringPiece(a.data(), static_cast<int32_t>(a.size())),
                              icu::StringPiece(b.data(), static_cast<int32_t>(b.size())), status);
    if (U_FAILURE(status)) return foldedCase(a).compare(foldedCase(b));
    return result == UCOL_LESS ? -1 : result == UCOL_GREATER ? 1 : 0;
}

}  // namespace vantrel
