/*
 * Checks what the directive completion offers for a shader text and a caret position, and which
 * span of the text an accepted item would replace. Most cases append a short tail to one sample
 * shader and complete at its end, so the offers can draw on the groups, uniforms and fields
 * declared above. The tests compare item names in order, then the insert text and help of chosen
 * items, and last the handling of odd carets and of text outside ASCII.
 */
#include "Lumeth/Plugin/ShaderLanguage/LumethDirectiveCompletions.hpp"

#include <gtest/gtest.h>

namespace vantrel {
namespace {

// Keeps the order of the items, so the expected lists check ranking as well as content. An item
// without a name makes at() throw, which fails the test.
std::vector<std::string> names(const LumethCompletionItems& items) {
    std::vector<std::string> result;
    for (const auto& item : items) {
        result.push_back(item.at("name"));
    }
    return result;
}

struct Completion {
    LumethCompletionItems items;
    QVTextRange range;
};

// Completes with the caret where "|" stands (the end when there is none).
Completion complete(std::string text) {
    // This caret counts bytes, while the completion counts UTF-16 units. The two agree for ASCII
    // text, so a test with other characters has to pass its caret by hand, as the last one here
    // does.
    std::int64_t caret = static_cast<std::int64_t>(text.size());
    if (const auto bar = text.find('|'); bar != std::string::npos) {
        // The bar is a marker and not part of the shader; once it is removed, its index is the
        // caret position.
        text.erase(bar, 1);
        caret = static_cast<std::int64_t>(bar);
    }
    Completion result;
    result.items = LumethDirectiveCompletions(text, caret, &result.range);
    return result;
}

// Supplies the groups Look and Motion, the symbol "wind" and six uniforms, whose order of
// declaration is the order the tests expect. It ends with a line break so that a tail starts on a
// line of its own.
const char* const kShader =
    "// #template generator\n"
    "// #float label=\"Amount\" group=\"Look\"\n"
    "uniform float uAmount;\n"
    "// #point osc\n"
    "uniform vec2 uPos;\n"
    "// #multi fields={Width, Height}\n"
    "uniform vec2 uSize;\n"
    "// #color\n"
    "uniform vec4 uTint;\n"
    "// #gradient\n"
    "uniform vec4 uRamp[4];\n"
    "// #float group={\"Motion\", \"wind\"}\n"
    "uniform float uSpeedy;\n";

TEST(LumethDirectiveCompletions, CaretPositionsTable) {
    struct Case {
        std::string tail;  // appended to kShader
        std::vector<std::string> expected;
        std::int64_t rangeBack;  // range starts this many units before the caret; -1 none
    };
    // The range covers the word being typed: "luma-l" goes back 6 because the hyphen belongs to
    // it, and "#col" goes back 4 with its hash. After "=" or "." the span is empty, so the
    // distance is 0. A directive must open its comment, hence nothing for "// note #fl". Inside an
    // @osc block, names assigned earlier are offered too, as "mid" is for "mi", and a closing
    // brace ends the block.
    const Case cases[] = {
        {"vec3 c = smoo", {"smoothstep"}, 4},
        {"// #col", {"#color", "#color-surface"}, 4},
        {"// #float", {}, -1},
        {"// #float min=0 ma", {"max", "maxby", "maxvalues"}, 2},
        {"// #float osc=", {"point", "position", "ring", "box", "rotate"}, 0},
        {"// #float pick=luma-l", {"luma-linear"}, 6},
        {"// #float min=", {}, -1},
        {"// #template ", {"generator", "filter", "layout", "transition", "color-transform"}, 0},
        {"// #motionblur n", {"native"}, 1},
        {"// #float group=", {"Look", "Motion"}, 0},
        {"// #float group={\"Look\", \"w",
         {"wind", "waveform", "waveform.path", "water.waves", "wand.and.stars", "wand.and.rays"},
         1},
        {"// #float group={\"Look\", \"wind\"} ma", {"max", "maxby", "maxvalues"}, 2},
        {"x = 1; // #fl", {"#float"}, 3},
        {"// note #fl", {}, -1},
        {"// #float link=", {"uAmount", "uPos", "uSize", "uTint", "uRamp", "uSpeedy"}, 0},
        {"// #float axis=", {}, -1},
        {"uRa", {"uRamp", "uRampAt", "uRampStops"}, 3},
        {"// @osc\n//   sty", {"style"}, 3},
        {"// @osc\n//   style = ", {"hollow", "square", "dot", "arc"}, 0},
        {"// @osc\n//   axes = ", {"x", "y", "z"}, 0},
        {"// @osc\n//   binds = uS", {"uSize", "uSpeedy"}, 2},
        {"// @osc\n//   mid = 0.5\n//   ToPos = 1\n//   mid = 2\n//   toPos = mid + u",
         {"uAmount", "uPos", "uSize", "uTint", "uRamp", "uSpeedy"}, 1},
        {"// @osc\n//   mid = 0.5\n//   toPos = mi", {"mix", "min", "mid"}, 2},
        {"// @osc\n// }\n//   sty", {}, -1},
        {"1.5", {}, -1},
        {"uSize.", {"x", "y", "xy"}, 0},
        {"uTint.", {"x", "y", "z", "w", "r", "g", "b", "a", "xyzw"}, 0},
        {"uAmount.", {}, -1},
        {"// #float uTint.r", {}, -1},
    };
    for (const auto& c : cases) {
        const auto result = complete(std::string(kShader) + c.tail);
        EXPECT_EQ(names(result.items), c.expected) << c.tail;
        // The tail is all ASCII and the caret stands at the end, so this byte count is also the
        // caret in UTF-16 units.
        const auto end = static_cast<std::int64_t>(std::string(kShader).size() + c.tail.size());
        if (c.rangeBack < 0) {
            EXPECT_EQ(result.range.location, kQVNotFound) << c.tail;
        } else {
            EXPECT_EQ(result.range.location, end - c.rangeBack) << c.tail;
            EXPECT_EQ(result.range.length, c.rangeBack) << c.tail;
        }
    }
}

TEST(LumethDirectiveCompletions, ItemsMadeFromTheTextCarryInsertsAndHelp) {
    auto result = complete(std::string(kShader) + "// #float group=");
    // The size is asserted before indexing, since reading past the end of the list would be
    // undefined.
    ASSERT_EQ(result.items.size(), 2u);
    // The name is bare but the insert carries quotes, because nothing has been quoted yet after
    // "group=".
    EXPECT_EQ(result.items[0].at("insert"), "\"Look\"");
    EXPECT_EQ(result.items[0].at("color"), "e6edf3");
    EXPECT_EQ(result.items[0].at("desc"), "A group this shader already uses.");

    result = complete(std::string(kShader) + "// #float group={\"Look\", \"w");
    // The opening quote is already typed here, so the insert adds just the closing one.
    EXPECT_EQ(result.items[0].at("insert"), "wind\"");

    result = complete(std::string(kShader) + "// #float group={\"Look\", ");
    EXPECT_EQ(result.items.size(), 84u);
    EXPECT_EQ(result.items[0].at("insert"), "\"wind\"");

    result = complete(std::string(kShader) + "uSize.");
    // The help for x and y comes from fields={Width, Height} on the #multi control above uSize. A
    // colour such as uTint gets channel names, and a vector with no directive gets "3rd component"
    // and the like.
    EXPECT_EQ(result.items[0].at("desc"), "Width");
    EXPECT_EQ(result.items[1].at("desc"), "Height");
    EXPECT_EQ(result.items[2].at("desc"), "All 2 components.");
    result = complete(std::string(kShader) + "uTint.");
    EXPECT_EQ(result.items[0].at("desc"), "Red");
    EXPECT_EQ(result.items[8].at("desc"), "All 4 components.");
    result = complete("uniform vec3 uDir;\nuDir.");
    EXPECT_EQ(result.items[2].at("desc"), "3rd component");

    result = complete(std::string(kShader) + "uRampA");
    ASSERT_EQ(result.items.size(), 1u);
    EXPECT_EQ(result.items[0].at("signature"), "uRampAt(t)");
    // The insert stops after the opening parenthesis, leaving the caret where the argument goes;
    // the signature shows the full form.
    EXPECT_EQ(result.items[0].at("insert"), "uRampAt(");

    result = complete(std::string(kShader) + "vec3 c = smoo");
    EXPECT_EQ(result.items[0].at("insert"), "smoothstep(");
}

TEST(LumethDirectiveCompletions, EdgesOfTheInput) {
    // Starts at a value that is not the "not found" marker, so the check below proves that the
    // call wrote to it.
    QVTextRange range{1, 1};
    EXPECT_TRUE(LumethDirectiveCompletions("", 0, &range).empty());
    EXPECT_EQ(range.location, kQVNotFound);
    // A caret past the end counts as the end; a negative one as the start.
    EXPECT_EQ(names(LumethDirectiveCompletions("// #motionblur o", 999, &range)), std::vector<std::string>{"off"});
    // The text is 16 units long, so the caret of 999 is taken as 16 and the word "o" begins at 15.
    EXPECT_EQ(range.location, 15);
    EXPECT_TRUE(LumethDirectiveCompletions("// #motionblur o", -4, &range).empty());
    // "// #float " offers every attribute key at an empty span.
    EXPECT_EQ(LumethDirectiveCompletions("// #float ", 10, &range).size(), 41u);
    EXPECT_EQ(range.location, 10);
    EXPECT_EQ(range.length, 0);
    // Positions count UTF-16 units: "é" is one unit, "𝄞" two.
    EXPECT_EQ(names(LumethDirectiveCompletions("// \xC3\xA9\n\xF0\x9D\x84\x9E = smoo", 14, &range)),
              std::vector<std::string>{"smoothstep"});
    // The first line takes 5 units with its line break, the clef 2 and " = " 3, so "smoo" starts
    // at 10 and ends at the caret, 14. Counted in bytes it would start at 13.
    EXPECT_EQ(range.location, 10);
    EXPECT_EQ(LumethFilterItems(LumethMotionBlurModes(), u"NATIVE").size(), 0u);
    EXPECT_EQ(LumethFilterItems(LumethMotionBlurModes(), u"").size(), 3u);
}

}  // namespace
}  // namespace vantrel
