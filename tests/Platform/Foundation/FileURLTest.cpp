/*
 * Checks that a path turns into a file URL and back unchanged, with reserved characters
 * percent-encoded as UTF-8 bytes: Ü becomes %C3%9C.
 */
#include "Platform/Foundation/FileURL.hpp"

#include <gtest/gtest.h>

using namespace vantrel;

TEST(FileURL, PathsBecomeURLsAndBack) {
    struct Case {
        const char* path;
        const char* url;
    };
    const Case cases[] = {
        {"/templates/My Title.moti", "file:///templates/My%20Title.moti"},
        {"/a/b#c?d%e", "file:///a/b%23c%3Fd%25e"},
        {"/Titel/Über.moti", "file:///Titel/%C3%9Cber.moti"},
        {"/keep/-._~!$&'()*+,;=:@", "file:///keep/-._~!$&'()*+,;=:@"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(fileURLString(c.path), c.url);
        EXPECT_EQ(localPathFromURL(c.url), std::filesystem::path(c.path));
    }
    // A relative path still has to give an absolute URL.
    EXPECT_TRUE(fileURLString("relative/name").starts_with("file:///"));
}
