/*
 * Checks how loosely typed JSON state becomes whole numbers, and how the active tab is derived
 * from it with 0 as the answer for anything unusable.
 */
#include "VantrelKit/QVUIStateValues.hpp"

#include <gtest/gtest.h>

namespace vantrel {
namespace {

TEST(QVUIStateValues, IntegersAreWholeNumbersWithinReach) {
    struct Case {
        const char* json;
        std::optional<std::int64_t> value;
    };
    // Numbers and numeric text are both accepted, with spaces around the text allowed, but
    // fractions are refused, not rounded. The limit is 2^53 = 9007199254740992; one more is
    // refused, because a double can no longer hold every whole number beyond it.
    const Case cases[] = {
        {"1", 1},       {"-3", -3},        {"2.0", 2},          {"\"4\"", 4},     {"\" 5 \"", 5},
        {"1.5", {}},    {"\"1.5\"", {}},   {"1e300", {}},       {"-1e300", {}},   {"\"99999999999999999999\"", {}},
        {"18446744073709551615", {}},      {"9007199254740993", {}},               {"\"\"", {}},
        {"\"1x\"", {}}, {"true", {}},      {"null", {}},        {"[1]", {}},      {"9007199254740992", 9007199254740992},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(QVUIStateInteger(nlohmann::json::parse(c.json)), c.value);
    }
}

// The text "1" counts like the number, while 2 or 1.5 is not clamped or rounded to 1.
TEST(QVUIStateValues, OnlyOneIsTheAdvancedTab) {
    for (const char* state : {R"({"activeTab":1})", R"({"activeTab":"1"})"}) {
        EXPECT_EQ(QVUIStateActiveTab(nlohmann::json::parse(state)), kQVUIStateAdvancedTab) << state;
    }
    for (const char* state : {R"({})", R"({"activeTab":0})", R"({"activeTab":2})", R"({"activeTab":1e300})",
                              R"({"activeTab":"99999999999999999999"})", R"({"activeTab":1.5})", "[1]", "null"}) {
        EXPECT_EQ(QVUIStateActiveTab(nlohmann::json::parse(state)), 0) << state;
    }
}

}  // namespace
}  // namespace vantrel
