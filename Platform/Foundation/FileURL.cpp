/*
 * Converts between file URLs and local paths. Reading checks the scheme and host, cuts off the
 * query or fragment, and only then decodes escapes, so an encoded "%3F" stays part of the file
 * name. Writing makes the path absolute first, then percent-encodes it.
 */
#include "Platform/Foundation/FileURL.hpp"

#include "Platform/Foundation/URLEncoding.hpp"

#include <cctype>
#include <string>

namespace vantrel {

namespace {
// Gives -1 for anything but a hex digit, which is how the decoder tells an escape from a plain
// '%'.
int hexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}
}  // namespace

std::optional<std::filesystem::path> localPathFromURL(std::string_view url) {
    constexpr std::string_view kScheme = "file://";
    if (url.size() < kScheme.size()) {
        return std::nullopt;
    }
    for (std::size_t i = 0; i < kScheme.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(url[i])) != kScheme[i]) {
            return std::nullopt;
        }
    }
    std::string_view rest = url.substr(kScheme.size());
    const std::size_t slash = rest.find('/');
    if (slash == std::string_view::npos) {
        return std::nullopt;
    }
    const std::string_view host = rest.substr(0, slash);
    if (!host.empty() && host != "localhost") {
        return std::nullopt;
    }
    rest = rest.substr(slash);
    // A query or fragment is not part of the file's path.
    rest = rest.substr(0, rest.find_first_of("?#"));
    std::string path;
    for (std::size_t i = 0; i < rest.size(); ++i) {
        // A malformed or cut-off escape is copied as written: "%4" at the end stays "%4", while
        // "%41" gives 4 * 16 + 1 = 65, 'A'.
        if (rest[i] == '%' && i + 2 < rest.size() && hexValue(rest[i + 1]) >= 0 && hexValue(rest[i + 2]) >= 0) {
            const char decoded = char(hexValue(rest[i + 1]) * 16 + hexValue(rest[i + 2]));
            // C file calls stop at a NUL, so they would open a shorter path than the URL names.
            if (decoded == '\0') {
                return std::nullopt;
            }
            path += decoded;
            i += 2;
        } else {
            path += rest[i];
        }
    }
    return std::filesystem::path(path);
}

std::string fileURLString(const std::filesystem::path& path) {
    std::error_code error;
    const std::filesystem::path absolute = path.is_absolute() ? path : std::filesystem::absolute(path, error);
    return "file://" + percentEncode(absolute.string(), kURLPathCharacters);
}

}  // namespace vantrel
