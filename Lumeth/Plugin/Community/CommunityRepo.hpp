#pragma once

#include <string>
#include <string_view>

namespace vantrel {

// Where the shader community lives: the base addresses of the repository host's REST API and of its
// raw-content service, and the owner and name of the community repository. They are settings of the
// installation (user defaults "LumethCommunityAPIBase", "LumethCommunityRawBase",
// "LumethCommunityOwner", "LumethCommunityRepository"), read afresh on each call; without them the
// public service and the maker's repository are used. Bases lose any trailing "/". Any thread.
struct CommunityEndpoints {
    std::string apiBase;
    std::string rawBase;
    std::string owner;
    std::string repo;

    static CommunityEndpoints configured();
};

// One catalogue of the community repository: the repository, the branch that is read and that
// publishing targets, and the catalogue's top-level folder (a single plain name), with the two
// service bases it is reached through. A value; any thread.
struct CommunityRepo {
    std::string owner;
    std::string repo;
    std::string branch;
    std::string catalogFolder;
    std::string apiBase;
    std::string rawBase;

    // The raw-content address of a repository path: rawBase/owner/repo/branch/ then the path
    // percent-encoded, keeping letters, digits, "/" and the characters a path segment allows.
    std::string rawURL(std::string_view repositoryPath) const;
    // The recursive git tree listing of the branch.
    std::string treesURL() const;
    // A REST resource of the repository: apiBase/repos/owner/repo/ and the path as given (callers
    // encode the names they put into it with CommunityPathSegment).
    std::string apiURL(std::string_view path) const;
};

// A name usable as one path component of the repository and as a file name: not empty, at most 255
// bytes, no "/", "\", NUL or other control character, and neither "." nor "..".
bool CommunityIsPlainName(std::string_view name);
// A single path segment, every byte but letters, digits and "-._~" percent-encoded.
std::string CommunityPathSegment(std::string_view name);

}  // namespace vantrel
