#include "VantrelKit/QVCSSColor.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace vantrel {
namespace {

TEST(QVCSSColor, ReadsEveryFormCSSWritesAndNothingElse) {
    struct Case {
        const char* name;
        const char* text;
        std::optional<std::array<int, 4>> expected;  // 0..255
    };
    const Case cases[] = {
        {"a name", "teal", std::array{0, 128, 128, 255}},
        {"a name in capitals", "  CrimSon ", std::array{220, 20, 60, 255}},
        {"the last name", "yellowgreen", std::array{154, 205, 50, 255}},
        {"transparent", "transparent", std::array{0, 0, 0, 0}},
        {"three digits", "#f80", std::array{255, 136, 0, 255}},
        {"four digits", "#f80c", std::array{255, 136, 0, 204}},
        {"six digits", "#3DDC84", std::array{61, 220, 132, 255}},
        {"eight digits", "#3ddc8480", std::array{61, 220, 132, 128}},
        {"rgb numbers", "rgb(255, 128, 0)", std::array{255, 128, 0, 255}},
        {"rgb percentages", "rgb(100%,50%,0%)", std::array{255, 128, 0, 255}},
        {"rgba", "rgba(0, 0, 255, 0.5)", std::array{0, 0, 255, 128}},
        {"spaces and a slash", "rgb(0 255 0 / 25%)", std::array{0, 255, 0, 64}},
        {"beyond the range", "rgb(300, -20, 128)", std::array{255, 0, 128, 255}},
        {"hsl", "hsl(120,100%,25%)", std::array{0, 128, 0, 255}},
        {"hsla in turns", "hsla(0.5turn 100% 50% / 0.5)", std::array{0, 255, 255, 128}},
        {"hue past a turn", "hsl(-240, 100%, 50%)", std::array{0, 255, 0, 255}},
        {"an unknown name", "blurple", std::nullopt},
        {"five digits", "#12345", std::nullopt},
        {"a bad digit", "#ggg", std::nullopt},
        {"two channels", "rgb(1, 2)", std::nullopt},
        {"an unclosed function", "rgb(1, 2, 3", std::nullopt},
        {"hsl without percentages", "hsl(120, 100, 25)", std::nullopt},
        {"a slash in the wrong place", "rgb(1 / 2 3)", std::nullopt},
        {"currentColor is the caller's", "currentColor", std::nullopt},
        {"empty", "", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<QVCSSColor> read = QVCSSColorFromText(c.text);
        ASSERT_EQ(read.has_value(), c.expected.has_value());
        if (!read) continue;
        const float channels[] = {read->r, read->g, read->b, read->a};
        for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(std::lround(channels[i] * 255), (*c.expected)[i]) << i;
    }
    EXPECT_FALSE(QVCSSColorFromText(std::string_view("red\0", 4))) << "a NUL is no part of a colour";
}

}  // namespace
}  // namespace vantrel
