/*
 * Runs one table of texts through both textBoolValue and jsonFlagValue, so the two readers must
 * agree on each entry, then gives jsonFlagValue the JSON kinds that are not text.
 */
#include "Platform/Foundation/TextBoolValue.hpp"

#include <gtest/gtest.h>

using namespace vantrel;

TEST(TextBoolValue, ReadsTextsAndStoredFlagsByTheFirstSignificantCharacter) {
    struct Case {
        const char* text;
        bool expected;
    };
    // Blanks, a sign and zeros may precede the deciding character, but only one sign: " +01"
    // reaches the 1, while "+-1" stops at the minus.
    const Case cases[] = {
        {"YES", true},  {"yes", true},   {"True", true},  {"t", true},     {"1", true},      {"9", true},
        {" +01", true}, {"\t-7", true},  {"007", true},   {"", false},     {"NO", false},    {"false", false},
        {"0", false},   {"  000", false}, {"on", false},  {"+-1", false},  {"0 1", false},   {"x1", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("'") + c.text + "'");
        EXPECT_EQ(textBoolValue(c.text), c.expected);
        EXPECT_EQ(jsonFlagValue(c.text), c.expected);
    }
    EXPECT_TRUE(jsonFlagValue(true));
    EXPECT_FALSE(jsonFlagValue(false));
    EXPECT_TRUE(jsonFlagValue(0.5));
    EXPECT_FALSE(jsonFlagValue(0));
    EXPECT_FALSE(jsonFlagValue(nullptr));
    EXPECT_FALSE(jsonFlagValue(nlohmann::json::array({1})));
    EXPECT_FALSE(jsonFlagValue(nlohmann::json::object({{"a", 1}})));
}
