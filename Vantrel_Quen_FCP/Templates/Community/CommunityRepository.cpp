/*
 * Builds the addresses of the community repository from the user's settings and decides which
 * remote names and download addresses may be used. The settings are read once into a plain value,
 * and the URL builders and the download check work from that value. The check reduces both the
 * candidate and the two endpoints to a comparable origin text, so a changed endpoint setting also
 * changes which downloads are accepted.
 */
#include "Vantrel_Quen_FCP/Templates/Community/CommunityRepository.hpp"

#include "Platform/Foundation/UserDefaults.hpp"
#include "Platform/Foundation/URLEncoding.hpp"


namespace vantrel {

namespace {

// An empty setting counts as unset, so clearing a field brings the default back.
std::string settingOr(const UserDefaults& settings, const char* key, const std::string& fallback) {
    const auto value = settings.string(key);
    return value && !value->empty() ? *value : fallback;
}

std::string withoutTrailingSlash(std::string url) {
    while (!url.empty() && url.back() == '/') {
        url.pop_back();
    }
    return url;
}

// "scheme://authority" of a URL, lower-cased scheme and host; nothing without "://" or authority.
std::optional<std::string> origin(std::string_view url) {
    const auto schemeEnd = url.find("://");
    if (schemeEnd == std::string_view::npos || schemeEnd == 0) {
        return std::nullopt;
    }
    const std::size_t authorityStart = schemeEnd + 3;
    const std::size_t authorityEnd = std::min(url.find_first_of("/?#", authorityStart), url.size());
    if (authorityEnd == authorityStart) {
        return std::nullopt;
    }
    std::string text(url.substr(0, authorityEnd));
    // A user name or password in the authority would let a URL look like another host's.
    if (text.find('@', authorityStart) != std::string::npos) {
        return std::nullopt;
    }
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return text;
}

}  // namespace

CommunityRepository CommunityRepository::fromSettings(const UserDefaults& settings) {
    CommunityRepository repository;
    repository.apiBaseURL =
        withoutTrailingSlash(settingOr(settings, "com.vantrel.community.apiBaseURL", repository.apiBaseURL));
    repository.rawBaseURL =
        withoutTrailingSlash(settingOr(settings, "com.vantrel.community.rawBaseURL", repository.rawBaseURL));
    repository.owner = settingOr(settings, "com.vantrel.community.repositoryOwner", repository.owner);
    repository.name = settingOr(settings, "com.vantrel.community.repositoryName", repository.name);
    return repository;
}

// Owner and name are encoded here but the path is appended as it is, so callers encode its parts
// first.
std::string CommunityRepository::apiURL(std::string_view path) const {
    return apiBaseURL + "/repos/" + percentEncode(owner, "") + "/" + percentEncode(name, "") +
           std::string(path);
}

std::string CommunityRepository::rawURL(std::string_view path) const {
    return rawBaseURL + "/" + percentEncode(owner, "") + "/" + percentEncode(name, "") + "/main/" +
           std::string(path);
}

bool CommunityRepository::isExpectedDownloadURL(std::string_view url) const {
    const auto candidate = origin(url);
    if (!candidate) {
        return false;
    }
    // The URL must continue with a path (or end) right after the origin, not with more host text.
    if (url.size() > candidate->size() && url[candidate->size()] != '/') {
        return false;
    }
    // An endpoint setting without a usable origin gives nothing, which cannot equal the candidate.
    return candidate == origin(apiBaseURL) || candidate == origin(rawBaseURL);
}

bool isPlainName(std::string_view name) {
    if (name.empty() || name == "." || name == "..") {
        return false;
    }
    for (const char c : name) {
        // The cast keeps UTF-8 bytes above 0x7f from turning negative where char is signed and
        // being refused as control characters.
        if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
            return false;
        }
    }
    return true;
}

}  // namespace vantrel
