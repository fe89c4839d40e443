/*
 * Turns the installation's settings into endpoints, joins those endpoints with owner, repository,
 * branch and path into addresses, and screens names before they are used. The builders add their
 * own "/" between parts, so they count on bases that carry none at the end. Owner, repository and
 * API paths are inserted as given, while repository paths and the branch in the tree address are
 * percent-encoded.
 */
#include "Lumeth/Plugin/Community/CommunityRepo.hpp"

#include "Platform/Foundation/UserDefaults.hpp"
#include "Platform/Foundation/URLEncoding.hpp"

namespace vantrel {

namespace {

std::string setting(const char* key, const char* fallback) {
    const auto value = UserDefaults::standard().string(key);
    // A stored empty string counts as unset, so blanking a setting brings the fallback back.
    return value && !value->empty() ? *value : fallback;
}

std::string withoutTrailingSlashes(std::string base) {
    while (!base.empty() && base.back() == '/') base.pop_back();
    return base;
}

}  // namespace

CommunityEndpoints CommunityEndpoints::configured() {
    return {withoutTrailingSlashes(setting("LumethCommunityAPIBase", "https://api.github.com")),
            withoutTrailingSlashes(setting("LumethCommunityRawBase", "https://raw.githubusercontent.com")),
            setting("LumethCommunityOwner", "vantrel"), setting("LumethCommunityRepository", "lumeth-community")};
}

std::string CommunityRepo::rawURL(std::string_view repositoryPath) const {
    // A path segment may hold the sub-delimiters, ":" and "@" besides the unreserved characters.
    return rawBase + "/" + owner + "/" + repo + "/" + branch + "/" + percentEncode(repositoryPath, kURLPathCharacters);
}

std::string CommunityRepo::treesURL() const {
    // Encoding "/" as well keeps a branch such as "feature/x" in one segment, "feature%2Fx".
    return apiBase + "/repos/" + owner + "/" + repo + "/git/trees/" + CommunityPathSegment(branch) + "?recursive=1";
}

std::string CommunityRepo::apiURL(std::string_view path) const {
    return apiBase + "/repos/" + owner + "/" + repo + "/" + std::string(path);
}

bool CommunityIsPlainName(std::string_view name) {
    if (name.empty() || name.size() > 255 || name == "." || name == "..") return false;
    for (const char c : name) {
        // Where char is signed, UTF-8 bytes from 0x80 up are negative and would fall below 0x20;
        // the cast lets accented names pass.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '/' || c == '\\' || byte < 0x20 || byte == 0x7f) return false;
    }
    return true;
}

std::string CommunityPathSegment(std::string_view name) { return percentEncode(name, ""); }

}  // namespace vantrel
