/*
 * Runs small C++ texts through the Artistic Style formatter and checks both the output and what
 * reaches the error callback. Bad options are reported but do not stop the formatting, whereas a
 * text the library could not read whole gives no result.
 */
#include "Platform/Format/ArtisticStyle.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace vantrel {
namespace {

TEST(ArtisticStyle, FormatsWithTheGivenOptions) {
    std::vector<int> errors;
    const auto out = formatWithArtisticStyle("int f(){return 1;}\n", "style=allman\nindent=spaces=2\n",
                                             [&](int number, std::optional<std::string_view>) { errors.push_back(number); });
    ASSERT_TRUE(out.has_value());
    EXPECT_EQ(*out, "int f()\n{\n  return 1;\n}\n");
    EXPECT_TRUE(errors.empty());
}

TEST(ArtisticStyle, ReportsBadOptionsAndStillFormats) {
    std::vector<std::string> messages;
    const auto out = formatWithArtisticStyle("int f(){return 1;}\n", "style=allman\nno-such-option\n",
                                             [&](int, std::optional<std::string_view> message) {
                                                 // The message is optional, so a missing one is
                                                 // recorded as "(null)" and still counts as a report.
                                                 messages.emplace_back(message.value_or("(null)"));
                                             });
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("no-such-option"), std::string::npos);
    ASSERT_TRUE(out.has_value());
    // The valid style option still applies; without an indent option the body gets four spaces.
    EXPECT_EQ(*out, "int f()\n{\n    return 1;\n}\n");
}

// The library reads a C string: a text holding a zero byte would come back cut there.
TEST(ArtisticStyle, GivesNothingForATextWithAZeroByte) {
    using namespace std::string_literals;
    // The s suffix keeps the text's full length, including what follows the zero byte.
    const auto out = formatWithArtisticStyle("int f(){return 1;}\n// a\0b\nint g(){return 2;}\n"s, "style=allman\n",
                                             [](int, std::optional<std::string_view>) {});
    EXPECT_FALSE(out.has_value());
}

}  // namespace
}  // namespace vantrel
