#include "Lumeth/Plugin/ShaderLanguage/LumethCodeValidator.hpp"

#include <gtest/gtest.h>

namespace vantrel {
namespace {

const char* const kBody = "\nvoid mainImage(out vec4 fragColor, in vec2 fragCoord) {\n    fragColor = vec4(1.0);\n}\n";

struct Outcome {
    std::optional<std::string> message;
    int line = -1;
    int offset = -1;
};

Outcome validate(const std::string& tabName, const std::string& tabText, const std::vector<QVCodeTab>& tabs = {}) {
    LumethCodeValidationState state;
    Outcome outcome;
    const std::string composed = LumethCodeValidationComposer(state, tabName, tabText, tabs, &outcome.offset);
    outcome.message = LumethCodeValidator(state, composed, &outcome.line);
    return outcome;
}

Outcome image(const std::string& directives) { return validate("Image", directives + kBody); }

TEST(LumethCodeValidator, ImageRulesTable) {
    const std::string ok = "// #template generator\n";
    struct Case {
        std::string directives;
        std::optional<std::string> message;
    };
    const Case cases[] = {
        {ok, std::nullopt},
        {"// #template Generator\n", std::nullopt},
        {"", "Add `// #template generator`, `filter`, `layout`, `transition`, or `color-transform` to the Image shader"},
        {"// #template generator label=\"x\"\n",
         "`#template` must be generator, filter, layout, transition, or color-transform"},
        {ok + "// #template filter\n", "Use exactly one `#template` directive in the Image shader"},
        {ok + "// #color-surface ring=hue\n// #color-surface ring=Light\n", std::nullopt},
        {ok + "// #color-surface ring=hue\n// #color-surface ring=hue\n",
         "Use one `#color-surface`, or two with `ring=hue` and `ring=light`"},
        // A label is text: "ring=hue" inside it does not make the second surface a hue ring.
        {ok + "// #color-surface ring=light\n// #color-surface label=\"ring=hue\"\n",
         "Use one `#color-surface`, or two with `ring=hue` and `ring=light`"},
        {ok + "// #color-surface space=srgb\n", "`#color-surface space=` must be linear-rec709"},
        {ok + "// #frames offsets=\"+1,1\"\n",
         "`#frames` lists the same offset twice - each offset binds its own iNeighbor slot"},
        {ok + "// #frames offsets=\"-1,,+1\"\n", "`#frames` offsets must be whole frames, like offsets=\"-2,-1,+1\""},
        {ok + "// #frames offsets=\"1,2,3,4,5,6,7,8,9\"\n",
         "`#frames` takes at most 8 offsets - each one is another full frame in memory"},
        {ok + "// #frames offsets=\"0\"\n", "`#frames` offset 0 is the current frame - read that from iChannel0"},
        {ok + "// #frames offsets=-1,+1\n", "`#frames` needs offsets=\"-1,+1\", a comma-separated list of whole frames"},
        {ok + "// #frames offsets=\"-1\"\n// #frames offsets=\"1\"\n",
         "Use exactly one `#frames` directive in the Image shader"},
        {ok + "// #easing default=\"sideways\"\n",
         "`#easing default=` must be linear, ease-in, ease-out, ease-in-out, elastic, or bounce"},
        {ok + "// #easing default=ease-out\n",
         "`#easing` needs default=\"ease-in-out\", the curve its Easing menu starts on"},
        {ok + "// #color-surface ring=hue\n// #float surface=\"y:+30\"\nuniform float uLift;\n", std::nullopt},
        {ok + "// #color-surface ring=hue\n// #color-surface ring=light\n// #float surface=\"y:+30\"\nuniform float uLift;\n",
         "Control \"uLift\": with two rings declared, `surface=` must start with `hue` or `light`"},
        {ok + "// #color-surface ring=light\n// #float label=\"Warmth\" surface=\"hue y:+30\"\nuniform float uW;\n",
         "Control \"Warmth\": `surface=` names a ring this shader doesn't declare"},
        {ok + "// #slots name=\"Layer\" max=2\n// #float label=\"Size {n}\"\nuniform float uSize;\n",
         "`#slots` needs a `// #slots-end` to close the group"},
        {ok + "// #slots name=\"Layer\" max=40\n// #slots-end\n",
         "`#slots` needs max=1 to 16, the most instances a group can have"},
        {ok + "// #float label=\"Size {n}\"\nuniform float uSize;\n", "`{n}` only means something inside a `#slots` block"},
        {ok + "// #slots name=\"Layer\" max=2\n// #gradient label=\"Ramp {n}\"\nuniform vec4 uRamp[4];\n// #slots-end\n",
         "Control \"Ramp {n}\": #gradient, #audio and colour arrays can't repeat - declare them outside the #slots block"},
    };
    for (const auto& c : cases) {
        const auto outcome = image(c.directives);
        EXPECT_EQ(outcome.message, c.message) << c.directives;
        EXPECT_EQ(outcome.line, -1) << c.directives;  // only compile errors write the line
    }
}

TEST(LumethCodeValidator, ControlRulesTable) {
    const std::string t = "// #template generator\n";
    struct Case {
        std::string directives;
        std::optional<std::string> message;
    };
    const Case cases[] = {
        {t + "// #float\nuniform float uA;\n// #int\nuniform int uA;\n",
         "Duplicate uniform \"uA\": give each directive a unique uniform name"},
        {t + "// #color optionsby=uMood\nuniform vec4 uTint;\n", "Colour \"uTint\": optionsby only works with a vec4 array"},
        {t + "// #color optionsby=uMood\nuniform vec4 uTints[2];\n", "optionsby references unknown control \"uMood\""},
        {t + "// #choice options=\"a,b\"\nuniform int uMood;\n// #color optionsby=uMood\nuniform vec4 uTints[2];\n",
         "optionsby control \"uMood\" must be a multiple #choice"},
        {t + "// #choice multiple dropdown options=\"a,b,c\"\nuniform int uMood;\n// #color optionsby=uMood\nuniform vec4 "
             "uTints[2];\n",
         "Colour array \"uTints\" must have one slot per optionsby choice"},
        {t + "// #gradient group=\"Look\"\nuniform vec4 uRamp[4];\n",
         "`#gradient` can't set a group: audio and gradients have their own"},
        {t + "// #audio waveform=128\nuniform vec4 uBeat[2];\n", std::nullopt},
        {t + "// #audio waveform=3\nuniform vec4 uBeat[2];\n", "waveform must contain 4 to 128 samples"},
        {t + "// #audio waveform=129\nuniform vec4 uBeat[2];\n", "waveform must contain 4 to 128 samples"},
        {t + "// #audio waveform=12.5\nuniform vec4 uBeat[2];\n",
         "waveform must be an integer sample count, for example waveform=128"},
        {t + "// #audio waveform=64 wavewindow=0.3\nuniform vec4 uBeat[2];\n",
         "wavewindow must be between 0.005 and 0.25 seconds"},
        {t + "// #audio wavewindow=0.1\nuniform vec4 uBeat[2];\n", "wavewindow requires waveform=<samples>"},
        {t + "// #float group={\"Look\", \"star.fill\"}\nuniform float uA;\n", std::nullopt},
        {t + "// #float group={\"Look\", \"star.fil\"}\nuniform float uA;\n",
         "\"star.fil\" isn't an SF Symbol on this Mac - check the name in the SF Symbols app"},
        {t + "// #slots name=\"Layer\" max=2\n// #float label=\"Size {n}\" group={\"Layer {n}\", \"circle.{n}\"}\nuniform "
             "float uS;\n// #slots-end\n",
         "\"circle.{n}\" isn't an SF Symbol on this Mac - check the name in the SF Symbols app"},
        {t + "// #multi fields={a,b,c,d,e}\nuniform vec4 uM;\n", "`#multi` takes at most 4 fields - split it into two controls"},
        {t + "// #bool default=maybe\nuniform bool uB;\n",
         "`#bool` default=maybe isn't on or off - write true/false, yes/no, on/off, or 1/0"},
        {t + "// #bool default=2\nuniform bool uB;\n// #bool default=\"Yes\"\nuniform bool uC;\n", std::nullopt},
        {t + "// #choice multiple dropdown options=\"a,b\" default=\"a,c\"\nuniform int uC;\n",
         "Multiple-choice default \"c\" isn't in its options list"},
        {t + "// #float multiple\nuniform float uF;\n", "`multiple` only works on a `#choice` control"},
        {t + "// #choice multiple options=\"a,b\"\nuniform int uC;\n", "A multiple `#choice` must also use `dropdown`"},
        {t + "// #choice options=\"a,b\"\nuniform int uMode;\n// #float maxby=uMode maxvalues={1, ,3}\nuniform float uF;\n",
         "maxvalues must be a non-empty comma-separated list of numbers"},
        {t + "// #float maxby=uCount\nuniform float uF;\n",
         "Control \"uF\": maxby and maxvalues must be used together"},
        {t + "// #float visibleby=uGone visiblevalues={1}\nuniform float uF;\n",
         "visibleby references unknown control \"uGone\""},
        {t + "// #bool osc=ring\nuniform bool uB;\n",
         "Control \"uB\": osc=ring / osc=box needs a float, percent, int, or 2-field (vec2) #multi uniform"},
        {t + "// #multi osc={x,y}\nuniform vec3 uR;\n",
         "Control \"uR\": osc={..} needs one x/y/z axis per value: a #angle float, or a vec2/vec3 #multi with a matching "
         "axis count"},
        {t + "// #multi osc={x,y,z}\nuniform vec3 uR;\n", std::nullopt},
        {t + "// #float osc=point\nuniform float uP;\n", "Control \"uP\": osc=point needs a vec2 uniform"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(image(c.directives).message, c.message) << c.directives;
    }
}

TEST(LumethCodeValidator, DeclarationsPastTheSupportedCountAreReported) {
    std::string colours = "// #template generator\n";
    for (int i = 0; i < 9; ++i) {
        colours += "// #color\nuniform vec4 uC" + std::to_string(i) + ";\n";
    }
    EXPECT_EQ(image(colours).message, "Too many colours: 8 is the limit");
    std::string audio = "// #template generator\n";
    for (int i = 0; i < 3; ++i) {
        audio += "// #audio\nuniform vec4 uA" + std::to_string(i) + "[2];\n";
    }
    EXPECT_EQ(image(audio).message, "Too many audio controls: 2 is the limit");
    std::string gradients = "// #template generator\n";
    for (int i = 0; i < 5; ++i) {
        gradients += "// #gradient\nuniform vec4 uG" + std::to_string(i) + "[4];\n";
    }
    EXPECT_EQ(image(gradients).message, "Too many gradients: 4 is the limit");
}

TEST(LumethCodeValidator, NothingToCheckYet) {
    EXPECT_EQ(validate("Image", "").message, std::nullopt);
    EXPECT_EQ(validate("Image", "// just a comment\n// #float\n").message, std::nullopt);
    EXPECT_EQ(validate("Image", "  \n\t\n").message, std::nullopt);
}

TEST(LumethCodeValidator, CompileErrorsNameTheLineOfTheEditedTab) {
    // Image tab: the error on line 3 of the tab.
    auto outcome = validate("Image", "// #template generator\nvoid mainImage(out vec4 fragColor, in vec2 fragCoord) {\n"
                                     "    fragColor = vec4(undefinedThing);\n}\n");
    ASSERT_TRUE(outcome.message);
    EXPECT_EQ(outcome.message->rfind("Line 3: ", 0), 0u) << *outcome.message;
    EXPECT_NE(outcome.message->find("undefinedThing"), std::string::npos);
    EXPECT_EQ(outcome.line, 3);
    EXPECT_EQ(outcome.offset, 0);

    // Buffer tab under three lines of Common: the editor gets composed line 4 and offset 3; the
    // message names the buffer's own first line.
    const std::vector<QVCodeTab> tabs = {{"Common", "float helper(float x) {\n    return x;\n}"},
                                         {"Buffer A", "void mainImage(out vec4 o, in vec2 c) { o = vec4(nope); }"}};
    outcome = validate("Buffer A", tabs[1].code, tabs);
    ASSERT_TRUE(outcome.message);
    EXPECT_EQ(outcome.offset, 3);
    EXPECT_EQ(outcome.line, 4);
    EXPECT_EQ(outcome.message->rfind("Line 1: ", 0), 0u) << *outcome.message;

    // An error inside Common while a buffer is edited says so.
    const std::vector<QVCodeTab> brokenCommon = {{"Common", "float helper(float x) {\n    return y;\n}"},
                                                 {"Buffer A", "void mainImage(out vec4 o, in vec2 c) { o = vec4(1.0); }"}};
    outcome = validate("Buffer A", brokenCommon[1].code, brokenCommon);
    ASSERT_TRUE(outcome.message);
    EXPECT_EQ(outcome.message->rfind("Common, line 2: ", 0), 0u) << *outcome.message;
    EXPECT_EQ(outcome.line, 2);

    // Common alone compiles through the stub entry point, at offset 0.
    outcome = validate("Common", brokenCommon[0].code, brokenCommon);
    ASSERT_TRUE(outcome.message);
    EXPECT_EQ(outcome.offset, 0);
    EXPECT_EQ(outcome.message->rfind("Line 2: ", 0), 0u) << *outcome.message;
    EXPECT_EQ(validate("Common", "float helper(float x) { return x; }", {}).message, std::nullopt);
}

TEST(LumethCodeValidator, FeedbackNeedsItsOwnMotionBlur) {
    const std::string reads0 = "void mainImage(out vec4 o, in vec2 c) { o = texture(iChannel0, c); }";
    const std::string reads1 = "void mainImage(out vec4 o, in vec2 c) { o = texture(iChannel1, c); }";
    const std::string image = "// #template generator\nvoid mainImage(out vec4 o, in vec2 c) { o = vec4(1.0); }\n";
    const std::string message =
        "Feedback shaders can't use the default motion blur - add `// #motionblur native` to blur it yourself, or `// "
        "#motionblur off` to hide the control";
    EXPECT_EQ(validate("Image", image, {{"Buffer A", reads0}}).message, message);
    EXPECT_EQ(validate("Image", image, {{"Buffer B", reads0}}).message, std::nullopt);
    EXPECT_EQ(validate("Image", image, {{"Buffer B", reads1}}).message, message);
    for (const char* mode : {"native", "off", "none"}) {
        EXPECT_EQ(validate("Image", "// #motionblur " + std::string(mode) + "\n" + image, {{"Buffer A", reads0}}).message,
                  std::nullopt)
            << mode;
    }
    // The buffer tab itself is not held to the Image rules.
    EXPECT_EQ(validate("Buffer A", reads0, {{"Buffer A", reads0}}).message, std::nullopt);
}

TEST(LumethCodeValidator, SymbolStandIn) {
    EXPECT_TRUE(LumethSymbolNameIsKnown("wind"));
    EXPECT_TRUE(LumethSymbolNameIsKnown("star.fill"));
    EXPECT_TRUE(LumethSymbolNameIsKnown("paintpalette"));
    EXPECT_FALSE(LumethSymbolNameIsKnown("star.fil"));
    EXPECT_FALSE(LumethSymbolNameIsKnown(""));
}

}  // namespace
}  // namespace vantrel
