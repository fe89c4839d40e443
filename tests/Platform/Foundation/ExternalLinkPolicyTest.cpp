/*
 * Runs a table of addresses through the link policy: https with a host opens, in either letter
 * case and with port, query or fragment, and the rest is refused.
 */
#include "Platform/Foundation/ExternalLinkPolicy.hpp"

#include <gtest/gtest.h>

using namespace vantrel;

TEST(ExternalLinkPolicy, OpensOnlyHttpsAddressesWithAHost) {
    struct Case {
        const char* name;
        const char* url;
        bool openable;
    };
    // In the credentials case the text before the '@' is user information, so the host really
    // reached is the one after it.
    const Case cases[] = {
        {"release notes", "https://vantrel.example/releases/2.3", true},
        {"upper-case scheme", "HTTPS://vantrel.example", true},
        {"with port and query", "https://vantrel.example:8443/notes?v=2#top", true},
        {"plain http", "http://vantrel.example/notes", false},
        {"local file", "file:///etc/passwd", false},
        {"script", "javascript:alert(1)", false},
        {"custom scheme", "x-vantrel://open", false},
        {"no host", "https:///path", false},
        {"scheme only", "https://", false},
        {"credentials hide the host", "https://vantrel.example@evil.example/", false},
        {"embedded newline", "https://vantrel.example/\nrm", false},
        {"leading space", " https://vantrel.example", false},
        {"empty", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ExternalLinkPolicy::isOpenable(c.url), c.openable);
    }
}
