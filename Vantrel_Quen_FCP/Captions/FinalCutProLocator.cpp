/*
 * Decides whether the host's Subtitle title can be used by combining two separate lookups: the
 * version of the running host object and a file inside the installed application. The version is
 * tested first, so an old or absent host ends the check before the application is looked up. A
 * failed lookup travels up as an empty optional, which the final check turns into false.
 */
#include "Vantrel_Quen_FCP/Captions/FinalCutProLocator.hpp"

#include "Platform/Foundation/ApplicationLookup.hpp"
#include "Platform/ProApps/ProExtensionHost.hpp"

#include <charconv>
#include <string>
#include <vector>

namespace vantrel::FinalCutProLocator {

std::optional<std::filesystem::path> subtitleTemplateURL() {
    const auto application = applicationFolder(kBundleIdentifier);
    if (!application) {
        return std::nullopt;
    }
    auto url = *application / kSubtitleTemplatePath;
    std::error_code error;
    // The error_code form keeps a failed file query from throwing; it then counts as a missing
    // file.
    if (!std::filesystem::exists(url, error)) {
        return std::nullopt;
    }
    return url;
}

std::optional<Version> hostVersion() {
    const auto host = ProExtensionHostSingleton();
    if (host == nullptr) {
        return std::nullopt;
    }
    return parseVersion(host->versionString());
}

bool isSubtitleTemplateAvailable() {
    const auto version = hostVersion();
    // Pairs compare the major number first, so (13, 0) passes and (12, 2) does not.
    if (!version || *version < Version{12, 3}) {
        return false;
    }
    return subtitleTemplateURL().has_value();
}

std::optional<Version> parseVersion(std::string_view versionText) {
    std::vector<std::int64_t> numbers;
    int piecesKept = 0;
    std::size_t start = 0;
    while (start <= versionText.size() && piecesKept < 2) {
        const std::size_t dot = std::min(versionText.find('.', start), versionText.size());
        const std::string_view piece = versionText.substr(start, dot - start);
        start = dot + 1;
        if (piece.empty()) {
            continue;
        }
        // A piece without leading digits still uses up one of the two places: "x.12.4" stops after
        // "12" and gives (12, 0).
        ++piecesKept;
        std::size_t digits = 0;
        while (digits < piece.size() && piece[digits] >= '0' && piece[digits] <= '9') {
            ++digits;
        }
        std::int64_t number = 0;
        const auto result = std::from_chars(piece.data(), piece.data() + digits, number);
        // A number too large for 64 bits is dropped like a piece without digits.
        if (digits > 0 && result.ec == std::errc()) {
            numbers.push_back(number);
        }
    }
    if (numbers.empty()) {
        return std::nullopt;
    }
    return Version{numbers[0], numbers.size() > 1 ? numbers[1] : 0};
}

}  // namespace vantrel::FinalCutProLocator
