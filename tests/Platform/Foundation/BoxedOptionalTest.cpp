#include "Platform/Foundation/BoxedOptional.hpp"

#include <gtest/gtest.h>
#include <string>
#include <utility>

using namespace vantrel;

// A copy owns a value of its own, and the conversions to and from std::optional keep presence and
// value, so the boxed form can stand in for an optional member of a record that is copied around.
TEST(BoxedOptional, CopiesOwnTheirValueAndConvertLikeOptional) {
    BoxedOptional<std::string> empty;
    EXPECT_FALSE(empty);
    EXPECT_EQ(std::optional<std::string>(empty), std::nullopt);

    BoxedOptional<std::string> original = std::string("fade");
    BoxedOptional<std::string> copy = original;
    *copy += " out";
    EXPECT_EQ(*original, "fade");
    EXPECT_EQ(*copy, "fade out");

    copy = original;
    const BoxedOptional<std::string>& same = copy;
    copy = same;  // assigning to itself keeps the value
    EXPECT_EQ(*copy, "fade");
    original = std::nullopt;
    EXPECT_FALSE(original.has_value());
    EXPECT_EQ(copy->size(), 4u);

    const std::optional<std::string> fromOptional = std::string("in");
    const BoxedOptional<std::string> boxed = fromOptional;
    EXPECT_EQ(std::optional<std::string>(boxed), fromOptional);
    BoxedOptional<std::string> moved = std::move(copy);
    EXPECT_EQ(*moved, "fade");
}
