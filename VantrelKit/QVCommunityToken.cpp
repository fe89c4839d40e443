/*
 * Turns an API address into an origin and uses that origin as the account name of one keyring
 * item, so addresses that differ only in path or letter case share a token. Loading, saving and
 * removing pass through originOf first and leave the keyring alone when it gives nothing. Loaded
 * text goes through cleaned again, the same check the form applies to typed text.
 */
#include "VantrelKit/QVCommunityToken.hpp"

#include "Platform/Foundation/Logger.hpp"
#include "Platform/Keychain/Keychain.hpp"

#include <cassert>

namespace vantrel::QVCommunityToken {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

std::optional<std::string> originOf(std::string_view apiBase) {
    const auto schemeEnd = apiBase.find("://");
    if (schemeEnd == std::string_view::npos || schemeEnd == 0) {
        return std::nullopt;
    }
    const std::size_t hostStart = schemeEnd + 3;
    // With no path, query or fragment the search gives npos, the largest size, and the minimum
    // falls back to the end of the address.
    const std::size_t hostEnd = std::min(apiBase.find_first_of("/?#", hostStart), apiBase.size());
    const std::string_view authority = apiBase.substr(hostStart, hostEnd - hostStart);
    // A user or password in the address would let it read as another host.
    if (authority.empty() || authority.find('@') != std::string_view::npos) {
        return std::nullopt;
    }
    std::string origin(apiBase.substr(0, hostEnd));
    for (char& c : origin) {
        if (c >= 'A' && c <= 'Z') {
            // Letter case must not matter here, because the result is compared as a keyring
            // account name.
            c = static_cast<char>(c - 'A' + 'a');
        } else if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f) {
            return std::nullopt;
        }
    }
    return origin;
}

std::optional<std::string> cleaned(std::string_view typed) {
    while (!typed.empty() && isBlank(typed.front())) {
        typed.remove_prefix(1);
    }
    while (!typed.empty() && isBlank(typed.back())) {
        typed.remove_suffix(1);
    }
    // The length is measured after trimming, so blanks around a token don't count toward the
    // limit.
    if (typed.empty() || typed.size() > kMaximumLength) {
        return std::nullopt;
    }
    for (const char c : typed) {
        if (c <= 0x20 || c >= 0x7f) {  // signed: bytes of UTF-8 sequences are negative
            return std::nullopt;
        }
    }
    return std::string(typed);
}

std::optional<std::string> load(std::string_view apiBase) {
    const auto origin = originOf(apiBase);
    if (!origin) {
        return std::nullopt;
    }
    const auto stored = Keychain(std::string(kService)).find(*origin);
    if (!stored) {
        return std::nullopt;
    }
    // An item stored with another tool may end in the line break it was typed with; one that is
    // still no token would make a broken request header.
    auto token = cleaned(*stored);
    if (!token) {
        Logger("com.vantrel", "community")
            .error("the publishing token stored for " + *origin + " is not one word; it is taken as missing");
    }
    return token;
}

void save(std::string_view apiBase, std::string_view token) {
    const auto origin = originOf(apiBase);
    assert(origin && cleaned(token) == token);  // the form checks both first
    if (!origin) {
        return;
    }
    // The origin is the account name, so load finds the item again from any address on the same
    // host.
    Keychain(std::string(kService)).add(*origin, token);
}

bool remove(std::string_view apiBase) {
    const auto origin = originOf(apiBase);
    return origin && Keychain(std::string(kService)).remove(*origin);
}

std::function<std::optional<std::string>()> provider(std::string apiBase) {
    // The address is captured by value, so the function can outlive its caller. It reads the
    // keyring at each call and so picks up a token saved after it was made.
    return [apiBase = std::move(apiBase)]() -> std::optional<std::string> {
        try {
            return load(apiBase);
        } catch (const std::exception& e) {
            Logger("com.vantrel", "community").error(std::string("the publishing token could not be read: ") + e.what());
            return std::nullopt;
        }
    };
}

}  // namespace vantrel::QVCommunityToken
