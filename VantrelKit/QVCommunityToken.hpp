#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vantrel {

// The user's own access token for publishing to the community catalogues, the shaders' and the
// caption templates'. One token per service host is kept in the desktop keyring (service
// "com.vantrel.community", account the origin of the service's API, such as
// "https://api.github.com"). Both publishers look the token up for the address they send to, so a
// token only ever goes to the host it was given for, and one token serves both catalogues there.
//
// The calls block for a round trip to the keyring (which may ask the user to unlock it) and may run
// on any thread; keyring failures throw KeychainError, whose message is for the user. Tokens are
// never logged.
namespace QVCommunityToken {

inline constexpr std::string_view kService = "com.vantrel.community";
// The title of the button of every publish form that opens the token form, and what every publish
// without a token says.
inline constexpr std::string_view kFormButtonTitle = "Publishing Token\u2026";
inline constexpr std::string_view kMissingTokenMessage =
    "Publishing needs your GitHub access token. Add it with the \u201cPublishing Token\u2026\u201d button, then try "
    "again.";
// A longer text is no token (GitHub's are well under 300 characters).
inline constexpr std::size_t kMaximumLength = 1024;

// "scheme://host[:port]", lower-cased, of an API base address; nothing when the address names no
// host, or names it with a user or password.
std::optional<std::string> originOf(std::string_view apiBase);
// The token as the user pasted it, without the blanks and line ends around it; nothing when that
// leaves it empty, longer than kMaximumLength, or holding anything but printable ASCII (a token is
// one word, and it travels in an HTTP header).
std::optional<std::string> cleaned(std::string_view typed);

// The token stored for the API's host, as `cleaned` gives it; nothing when there is none, when what
// is stored is no token (logged), or when the address names no host.
std::optional<std::string> load(std::string_view apiBase);
// Stores or replaces the token for the API's host. The token must be one `cleaned` gives and the
// address one `originOf` reads.
void save(std::string_view apiBase, std::string_view token);
// Removes the token for the API's host; false when there was none.
bool remove(std::string_view apiBase);

// The token for a publisher: the stored one, or nothing when there is none or the keyring fails
// (the failure is logged, and publishing then says that the token is missing).
std::function<std::optional<std::string>()> provider(std::string apiBase);

}  // namespace QVCommunityToken

}  // namespace vantrel
