/*
 * Feeds shader text to the Lumeth validator and checks the exact message that comes back, along
 * with the reported line and the line offset of the edited tab. Text goes through a small helper
 * that first composes the tab with its sibling tabs and then validates the composed source, with
 * one state object shared by both steps. Rules about directives are held in tables of text and
 * expected message, where an empty optional means the text passes. The other tests cover count
 * limits, compile errors mapped back to the right tab, feedback buffers, symbol names, missing
 * declarations and zero bytes.
 */
#include "Lumeth/Plugin/ShaderLanguage/LumethCodeValidator.hpp"

#include <gtest/gtest.h>

#include "Lumeth/Plugin/Core/LumethShaderSources.hpp"

namespace vantrel {
namespace {

// An entry point that compiles on its own, so a message from a text built with it comes from the
// directives above it. The leading newline keeps it off a directive line that lacks its own line
// end.
const char* const kBody = "\nvoid mainImage(out vec4 fragColor, in vec2 fragCoord) {\n    fragColor = vec4(1.0);\n}\n";

// The -1 defaults are markers that no real line or offset can equal, so a test can tell "not
// written" from a written 0 or 1.
struct Outcome {
    std::optional<std::string> message;
    int line = -1;
    int offset = -1;
};

// The composer has to run first: its result is the validator's input, and both work on the same
// state, made fresh for each call so that no test sees leftovers of another. The text of the
// edited tab is passed apart from the tab list, which may hold that tab as well as its siblings.
Outcome validate(const std::string& tabName, const std::string& tabText, const std::vector<QVCodeTab>& tabs = {}) {
    LumethCodeValidationState state;
    Outcome outcome;
    const std::string composed = LumethCodeValidationComposer(state, tabName, tabText, tabs, &outcome.offset);
    outcome.message = LumethCodeValidator(state, composed, &outcome.line);
    return outcome;
}

Outcome image(const std::string& directives) { return validate("Image", directives + kBody); }

TEST(LumethCodeValidator, ImageRulesTable) {
    // Rows start with this valid template line so that the template rule is satisfied and the
    // row's own rule gives the answer. Rows about the template itself leave it out or add a second
    // one.
    const std::string ok = "// #template generator\n";
    struct Case {
        std::string directives;
        std::optional<std::string> message;
    };
    // Words are matched without regard to case: "Generator" and "ring=Light" both pass. Offsets
    // are compared as numbers, so "+1,1" is twice the offset 1, while "-1,,+1" fails on its empty
    // entry and nine entries exceed the limit of 8. With one ring, surface="y:+30" needs no ring
    // name; with two it must start with one. A message names a control by its label when it has
    // one ("Warmth"), otherwise by its uniform ("uLift").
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
        // The whole message is compared, so rewording a rule in the validator means changing its
        // row here too. The directives are printed on failure to show which row broke.
        EXPECT_EQ(outcome.message, c.message) << c.directives;
        EXPECT_EQ(outcome.line, -1) << c.directives;  // only compile errors write the line
    }
}

// These rows cover rules on single controls and on links between them, such as optionsby,
// visibleby and maxby. A row about a link declares the control it points to, unless the missing or
// wrong target is what it tests.
TEST(LumethCodeValidator, ControlRulesTable) {
    const std::string t = "// #template generator\n";
    struct Case {
        std::string directives;
        std::optional<std::string> message;
    };
    // The rows sit on both sides of the limits. A waveform of 128 passes while 3 and 129 fail
    // against the range 4 to 128. Three options against uTints[2] fail because the colour array
    // needs one slot per choice. osc={x,y} on a vec3 fails with two axes for three components, and
    // osc={x,y,z} passes. List values must be real numbers: "nan", "x" and a blank entry are all
    // refused.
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
        {t + "// #choice options=\"a,b\"\nuniform int uMode;\n// #float visibleby=uMode visiblevalues={nan}\nuniform float uF;\n",
         "visiblevalues must be a non-empty comma-separated list of numbers"},
        {t + "// #choice options=\"a,b\"\nuniform int uMode;\n// #float maxby=uMode maxvalues={x}\nuniform float uF;\n",
         "maxvalues must be a non-empty comma-separated list of numbers"},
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

// Each text goes one past its limit: nine colours against 8, three audio controls against 2, five
// gradients against 4. The kinds are kept in separate strings so that one limit can't answer for
// another.
TEST(LumethCodeValidator, DeclarationsPastTheSupportedCountAreReported) {
    std::string colours = "// #template generator\n";
    // The index goes into the uniform name, giving uC0 to uC8. With one shared name the duplicate
    // uniform rule would be broken as well, and the text would no longer test the limit alone.
    for (int i = 0; i < 9; ++i) {
        colours += "// #color\nuniform vec4 uC" + std::to_string(i) + ";\n";
    }
    EXPECT_EQ(image(colours).message, "Too many colours: 8 is the limit");
    std::string audio = "// #template generator\n";
    for (int i = 0; i < 3; ++i) {
        // Audio controls need a vec4 array below them; a plain vec4 would bring up the missing
        // declaration message instead.
        audio += "// #audio\nuniform vec4 uA" + std::to_string(i) + "[2];\n";
    }
    EXPECT_EQ(image(audio).message, "Too many audio controls: 2 is the limit");
    std::string gradients = "// #template generator\n";
    for (int i = 0; i < 5; ++i) {
        gradients += "// #gradient\nuniform vec4 uG" + std::to_string(i) + "[4];\n";
    }
    EXPECT_EQ(image(gradients).message, "Too many gradients: 4 is the limit");
}

// A tab with no code yet gets no message, not even the template hint. The texts go straight to
// validate because the helper for Image text would append an entry point, and with code present
// the hint does appear.
TEST(LumethCodeValidator, NothingToCheckYet) {
    EXPECT_EQ(validate("Image", "").message, std::nullopt);
    // The bare #float has no uniform below it, which is an error once the tab holds code. Here
    // comments are all there is, so it is let through.
    EXPECT_EQ(validate("Image", "// just a comment\n// #float\n").message, std::nullopt);
    EXPECT_EQ(validate("Image", "  \n\t\n").message, std::nullopt);
}

TEST(LumethCodeValidator, CompileErrorsNameTheLineOfTheEditedTab) {
    // Image tab: the error on line 3 of the tab.
    auto outcome = validate("Image", "// #template generator\nvoid mainImage(out vec4 fragColor, in vec2 fragCoord) {\n"
                                     "    fragColor = vec4(undefinedThing);\n}\n");
    // Stops the test when there is no message, since the lines below dereference the optional and
    // that is undefined on an empty one.
    ASSERT_TRUE(outcome.message);
    // With a start position of 0, rfind can match at index 0 or not at all, which makes this a
    // "starts with" check. The same form is used for the other line prefixes.
    EXPECT_EQ(outcome.message->rfind("Line 3: ", 0), 0u) << *outcome.message;
    EXPECT_NE(outcome.message->find("undefinedThing"), std::string::npos);
    EXPECT_EQ(outcome.line, 3);
    // Nothing is composed above a lone Image tab, so composed lines and tab lines are the same.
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
    // A helper function alone passes, with no mainImage and no template line, so the Image rules
    // don't reach the Common tab.
    EXPECT_EQ(validate("Common", "float helper(float x) { return x; }", {}).message, std::nullopt);
}

// Feedback here means a buffer that reads the channel matching its own place: iChannel0 for Buffer
// A, iChannel1 for Buffer B. The Image tab is the one validated while the read sits in a sibling,
// so the rule depends on the tab list being passed in.
TEST(LumethCodeValidator, FeedbackNeedsItsOwnMotionBlur) {
    const std::string reads0 = "void mainImage(out vec4 o, in vec2 c) { o = texture(iChannel0, c); }";
    const std::string reads1 = "void mainImage(out vec4 o, in vec2 c) { o = texture(iChannel1, c); }";
    // This local string hides the helper function of the same name for the rest of the test, which
    // is why the calls below go through validate.
    const std::string image = "// #template generator\nvoid mainImage(out vec4 o, in vec2 c) { o = vec4(1.0); }\n";
    const std::string message =
        "Feedback shaders can't use the default motion blur - add `// #motionblur native` to blur it yourself, or `// "
        "#motionblur off` to hide the control";
    EXPECT_EQ(validate("Image", image, {{"Buffer A", reads0}}).message, message);
    // Buffer B reading iChannel0 is not reading itself, so the same source that fails in Buffer A
    // passes here.
    EXPECT_EQ(validate("Image", image, {{"Buffer B", reads0}}).message, std::nullopt);
    EXPECT_EQ(validate("Image", image, {{"Buffer B", reads1}}).message, message);
    // Any of the three modes settles the matter, "none" included, though the message suggests just
    // native and off.
    for (const char* mode : {"native", "off", "none"}) {
        // The mode goes above the template line, so this also shows that #template need not be the
        // first directive.
        EXPECT_EQ(validate("Image", "// #motionblur " + std::string(mode) + "\n" + image, {{"Buffer A", reads0}}).message,
                  std::nullopt)
            << mode;
    }
    // The buffer tab itself is not held to the Image rules.
    EXPECT_EQ(validate("Buffer A", reads0, {{"Buffer A", reads0}}).message, std::nullopt);
}

// There is no symbol catalogue to ask here: every well-formed name passes, the built-ins' own among
// them, and a malformed one is named only once nothing else, the compile included, is wrong.
TEST(LumethCodeValidator, GroupSymbolsAreCheckedForTheirFormAndLast) {
    const std::string t = "// #template generator\n";
    // Builds three lines: the template, the #float whose group carries the symbol as its second
    // entry, and the uniform. The line number checked for the broken shader further down counts on
    // exactly these three.
    const auto grouped = [&](const std::string& symbol) {
        return t + "// #float label=\"Run\" group={\"Motion\", \"" + symbol + "\"}\nuniform float uF;\n";
    };
    struct Case {
        const char* symbol;
        bool wellFormed;
    };
    // A well-formed name is one or more parts joined by single dots, with lower-case ASCII letters
    // and digits in each part. A part may be digits alone, as in "1.circle". The refused names
    // show the ways to fail: capitals and a space, an empty part in the middle, at the end or at
    // the start, and a letter outside ASCII. "star.fil" passes because the form is checked, not
    // whether such a symbol exists.
    const Case cases[] = {
        {"figure.run", true}, {"person", true},          {"1.circle", true},     {"circle.1", true},
        {"star.fil", true},   {"arrow.down.right", true}, {"square.dashed", true}, {"arrow.triangle.2.circlepath", true},
        {"Figure Run", false}, {"star..fill", false},     {"star.", false},       {".star", false},
        {"stär", false},
    };
    for (const Case& c : cases) {
        // Adds the symbol to any failure reported in this pass of the loop, so the checks below
        // need no text of their own.
        SCOPED_TRACE(c.symbol);
        // The name check is called directly and then reached through a full validation, so the two
        // can't drift apart unnoticed.
        EXPECT_EQ(LumethSymbolNameIsWellFormed(c.symbol), c.wellFormed);
        const auto outcome = image(grouped(c.symbol));
        if (c.wellFormed) {
            EXPECT_EQ(outcome.message, std::nullopt);
        } else {
            EXPECT_EQ(outcome.message, "\"" + std::string(c.symbol) +
                                           "\" isn't a symbol name - write lower-case words and numbers joined by "
                                           "dots, like circle.fill");
        }
    }
    // "circle.{n}" is checked as "circle.1".
    EXPECT_EQ(image(t + "// #slots name=\"Layer\" max=2\n// #float label=\"Size {n}\" group={\"Layer {n}\", "
                        "\"circle.{n}\"}\nuniform float uS;\n// #slots-end\n")
                  .message,
              std::nullopt);
    // The symbol never hides the real error.
    const auto broken = validate("Image", grouped("Figure Run") +
                                              "void mainImage(out vec4 c, in vec2 p) {\n    c = vec4(undefinedThing);\n}\n");
    ASSERT_TRUE(broken.message);
    EXPECT_EQ(broken.message->rfind("Line 5: undefinedThing", 0), 0u) << *broken.message;
    // The built-ins, whose groups name symbols like these, validate clean.
    for (const auto& [name, source] : std::vector<std::pair<const char*, std::string_view>>{
             {"Plasma", LumethCustomDefaultShaderSource()},
             {"Color Transform", LumethColorTransformShaderSource()},
             {"Frame", LumethFrameShaderSource()},
             {"Magic Move", LumethMagicMoveShaderSource()}}) {
        // Made anew for each shader, so the tabs of "Frame" don't carry over to the next entry,
        // which is validated as a lone Image tab.
        std::vector<QVCodeTab> tabs;
        // Wrapping the name in a string_view compares the characters; two const char pointers
        // would be compared by address.
        if (std::string_view(name) == "Frame") {
            tabs = {{"Common", std::string(LumethFrameCommonSource())},
                    {"Buffer B", std::string(LumethFrameBufferBSource())},
                    {"Buffer C", std::string(LumethFrameBufferCSource())},
                    {"Buffer D", std::string(LumethFrameBufferDSource())}};
        }
        EXPECT_EQ(validate("Image", std::string(source), tabs).message, std::nullopt) << name;
    }
}

// A section that lacks its template line and does not compile shows the compile error, the hint
// beside it; once it compiles the hint alone remains.
TEST(LumethCodeValidator, TheTemplateHintStandsBesideACompileError) {
    // Shared by both situations below, so the wording must be the same whether the hint stands
    // alone or follows a compile error.
    const std::string hint = "Add `// #template generator`, `filter`, `layout`, `transition`, or `color-transform` to the "
                             "Image shader";
    const auto broken = validate("Image", "// two\n// three\n// four\nvoid mainImage(out vec4 c, in vec2 p) {\n"
                                          "    c = vec4(undefinedThing, 0.0, 0.0, 1.0);\n}\n");
    EXPECT_EQ(broken.message, "Line 5: undefinedThing: undeclared identifier\n" + hint);
    EXPECT_EQ(broken.line, 5);
    // The appended entry point compiles, which leaves the missing template as the sole complaint.
    EXPECT_EQ(image("").message, hint);
    // A template line with an unknown word counts as present but wrong, so it gets the list of
    // allowed words and not the hint to add one.
    const auto wrongWord = image("// #template sideways\n");
    EXPECT_EQ(wrongWord.message, "`#template` must be generator, filter, layout, transition, or color-transform");
}

// Every control directive needs a declaration of its own form before the next directive line, and
// an audio control's name takes part in the duplicate check.
TEST(LumethCodeValidator, ControlsNeedTheirOwnDeclarations) {
    const std::string t = "// #template generator\n";
    struct Case {
        const char* name;
        std::string directives;
        std::optional<std::string> message;
    };
    const Case cases[] = {
        {"audio over a plain vec4", t + "// #audio\nuniform vec4 uMusic;\n// #gradient\nuniform vec4 uRamp[4];\n",
         "Line 2: `#audio` needs a `uniform vec4 NAME[N];` declaration below it, before the next directive"},
        {"audio right above a gradient", t + "// #audio\n// #gradient default=\"#000000, #ffffff\"\nuniform vec4 uRamp[4];\n",
         "Line 2: `#audio` needs a `uniform vec4 NAME[N];` declaration below it, before the next directive"},
        {"gradient over a plain vec4", t + "// #gradient\nuniform vec4 uRamp;\n",
         "Line 2: `#gradient` needs a `uniform vec4 NAME[N];` declaration below it, before the next directive"},
        {"float above a colour", t + "// #float\n// #color\nuniform vec4 uC;\nuniform float uF;\n",
         "Line 2: `#float` needs a `uniform float NAME;` (or int, bool, vec2, vec3, vec4) declaration below it, before "
         "the next directive"},
        {"colour with nothing", t + "// #color label=\"Tint\"\n",
         "Line 2: `#color` needs a `uniform vec4 NAME;` or `uniform vec4 NAME[N];` declaration below it, before the next "
         "directive"},
        {"audio and gradient on one name",
         t + "// #audio\nuniform vec4 uRamp[4];\n// #gradient\nuniform vec4 uRamp[4];\n",
         "Duplicate uniform \"uRamp\": give each directive a unique uniform name"},
        {"each on its own", t + "// #audio\nuniform vec4 uMusic[2];\n// #gradient\nuniform vec4 uRamp[4];\n// #color\n"
                                "uniform vec4 uTints[3];\n// #speed\n// #multi\nuniform vec3 uV;\n",
         std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(image(c.directives).message, c.message) << c.name;
    }
    // A Buffer tab under Common names its own line.
    const std::vector<QVCodeTab> tabs = {{"Common", "float one() { return 1.0; }"},
                                         {"Buffer A", "// #float\n" + std::string(kBody)}};
    EXPECT_EQ(validate("Buffer A", tabs[1].code, tabs).message,
              "Line 1: `#float` needs a `uniform float NAME;` (or int, bool, vec2, vec3, vec4) declaration below it, "
              "before the next directive");
}

// A zero byte reads as the end of the text to the compiler; the message says what it is and where.
TEST(LumethCodeValidator, AZeroByteIsNamedAtItsLine) {
    using namespace std::string_literals;
    // The s suffix matters: it builds the string from the literal's full length, whereas a plain
    // conversion from a char pointer would stop at the zero byte and drop the rest. The suffix
    // covers both joined pieces. "\0B" is a zero byte followed by B, because B is not an octal
    // digit.
    const auto outcome = validate("Image", "// #template generator\n// #float label=\"A\0B\" default=0.5\n"
                                           "uniform float uA;\nvoid mainImage(out vec4 c, in vec2 p) { c = vec4(uA); }\n"s);
    EXPECT_EQ(outcome.message, "Line 2: The text holds a NUL character (a zero byte) on this line - delete it");
    // The line is written here as it is for a compile error, and not just spelled out in the
    // message.
    EXPECT_EQ(outcome.line, 2);
}

}  // namespace
}  // namespace vantrel
