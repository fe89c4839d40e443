#include "VantrelKit/QVCodeSplitTabbedText.hpp"

#include <gtest/gtest.h>

namespace vantrel {
namespace {

const std::vector<std::string> kSections = {"Image", "Common", "Buffer A", "Buffer B", "Buffer C", "Buffer D"};

TEST(QVCodeSplitTabbedText, SplitsAtKnownHeaders) {
    using Sections = std::map<std::string, std::string>;
    struct Case {
        const char* name;
        const char* text;
        std::optional<Sections> expected;
    };
    const Case cases[] = {
        {"joined sections", "// #tab image\nA\n// #tab common\nB\n", Sections{{"Image", "A"}, {"Common", "B"}}},
        {"text before the first header is Image", "void main() {}\n// #tab buffer-a\nx = 1;\n",
         Sections{{"Image", "void main() {}"}, {"Buffer A", "x = 1;"}}},
        {"blank text before the first header is dropped", "\n\n//#tab Buffer-B \nb\n", Sections{{"Buffer B", "b"}}},
        {"multi-line sections keep inner breaks", "// #tab image\nl1\n\nl3\n// #tab buffer-d\n",
         Sections{{"Image", "l1\n\nl3"}, {"Buffer D", ""}}},
        {"an unknown header stays in the text", "// #tab image\nA\n// #tab extra\nB\n",
         Sections{{"Image", "A\n// #tab extra\nB"}}},
        {"CRLF line ends", "// #tab image\r\nA\r\n// #tab common\r\nB", Sections{{"Image", "A\r"}, {"Common", "B"}}},
        {"no header", "void mainImage() {}\n", std::nullopt},
        {"a longer word is no header", "// #tabs image\nA\n", std::nullopt},
        {"empty", "", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(QVCodeSplitTabbedText(c.text, kSections), c.expected);
    }
}

TEST(QVCodeSplitTabbedText, Slugs) {
    EXPECT_EQ(QVCodeTabSlug("Buffer A"), "buffer-a");
    EXPECT_EQ(QVCodeTabSlug("  Image  "), "image");
    EXPECT_EQ(QVCodeTabSlug("A__b  C"), "a-b-c");
    EXPECT_EQ(QVCodeTabSlug("--"), "");
}

}  // namespace
}  // namespace vantrel
