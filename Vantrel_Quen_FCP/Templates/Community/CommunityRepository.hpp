#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vantrel {

class UserDefaults;

// Where the community template repository lives: the hosted git repository's REST API endpoint,
// the host's raw-content endpoint, and the repository's owner and name. Each is a setting
// ("com.vantrel.community.apiBaseURL", "...rawBaseURL", "...repositoryOwner",
// "...repositoryName") that defaults to the real service. Every request uses the branch "main".
//
// Also the rules for remote names: a folder name or id taken from the repository becomes a path
// component (on disk or in a URL) only when it is a plain name, and then percent-encoded; a file is
// downloaded only from the same scheme, host and port as one of the two endpoints. A plain value;
// any thread.
struct CommunityRepository {
    std::string apiBaseURL = "https://api.github.com";
    std::string rawBaseURL = "https://raw.githubusercontent.com";
    std::string owner = "vantrel";
    std::string name = "caption-templates";

    static CommunityRepository fromSettings(const UserDefaults& settings);

    // "<api>/repos/<owner>/<name>" + path (path starts with "/").
    std::string apiURL(std::string_view path) const;
    // "<raw>/<owner>/<name>/main/" + path.
    std::string rawURL(std::string_view path) const;

    // True when the URL starts with the scheme, host and port of the API or raw endpoint.
    bool isExpectedDownloadURL(std::string_view url) const;
};

// Not empty, not "." or "..", no "/", "\" or NUL, and no control character.
bool isPlainName(std::string_view name);

}  // namespace vantrel
