/*
 * Checks the parser for "#slots" groups, which are stretches of shader text between an opener and
 * a closer comment whose controls repeat once per slot. Parsing yields either the list of groups,
 * with offsets into the source, or one error with the name it concerns. The other calls build on
 * that: one maps uniforms to group indexes, one finds controls that may not repeat, and one counts
 * the controls and colours there would be with every group at its max. The sources are built in
 * UTF-16, and the offsets count in its units.
 */
#include "Lumeth/Plugin/ShaderModel/LumethSlotsGroup.hpp"

#include "Lumeth/Plugin/ShaderModel/LumethTextSupport.hpp"

#include <gtest/gtest.h>

namespace vantrel {
namespace {

// Wraps a body in an opener and a closer line. A body that is not empty must end with its own line
// feed, or the closer would land on the body's last line and no longer start a comment line of its
// own.
std::u16string group(std::u16string_view opener, std::u16string_view body) {
    return u"// #slots " + std::u16string(opener) + u"\n" + std::u16string(body) + u"// #slots-end\n";
}

TEST(LumethSlotsGroup, ParsesGroupsWithRangesInUTF16Units) {
    // The "é" before the group is one UTF-16 unit but two UTF-8 bytes.
    const std::u16string source = u"// caf\u00E9\n  // #slots name=\" Key Light \" max=4 min=1 default=2\n"
                                  u"// #float label=\"Size {n}\"\nuniform float s;\n"
                                  u"// #slots-end trailing\n"
                                  u"// #slots name=\"Fill\" max=3\n// #slots-end";
    // Both outputs start with wrong values, so the test also shows that a successful parse resets
    // them to none and to no name.
    LumethSlotsError error = LumethSlotsError::nested;
    std::optional<std::u16string> name = u"stale";
    const auto groups = LumethParseSlotsGroups(source, &error, &name);
    EXPECT_EQ(error, LumethSlotsError::none);
    EXPECT_EQ(name, std::nullopt);
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(LumethFieldText(groups[0].name), "Key Light");
    EXPECT_EQ(groups[0].max, 4);
    EXPECT_EQ(groups[0].min, 1);
    EXPECT_EQ(groups[0].defaultCount, 2);
    const std::size_t openerStart = source.find(u"  // #slots");
    const std::size_t openerEnd = source.find(u'\n', openerStart);
    const std::size_t closerStart = source.find(u"// #slots-end");
    const std::size_t closerEnd = source.find(u'\n', closerStart);
    // The block runs from the opener line's indent to the end of the closer line, taking in "
    // trailing" but not the line feed. The body starts at the line feed that ends the opener, so
    // it begins with that character, and stops where the closer starts.
    EXPECT_EQ(groups[0].blockRange, (TextRange{openerStart, closerEnd - openerStart}));
    EXPECT_EQ(groups[0].bodyRange, (TextRange{openerEnd, closerStart - openerEnd}));
    // "// café" is 7 units and its line feed the eighth, so the opener line starts at 8. Counting
    // UTF-8 bytes would give 9.
    EXPECT_EQ(openerStart, 8u);
    EXPECT_EQ(groups[1].max, 3);
    // With min and default left out, the group gets 0 and 1. Its closer has no line feed after it,
    // so the block ends with the source.
    EXPECT_EQ(groups[1].min, 0);
    EXPECT_EQ(groups[1].defaultCount, 1);
    EXPECT_EQ(groups[1].blockRange.end(), source.size());
}

// "First" is not always first in the text: the last row has a stray "{n}" before a group with
// max=0, and the group's own error wins.
TEST(LumethSlotsGroup, ReportsTheFirstError) {
    const std::u16string control = u"// #float label=\"Size {n}\"\nuniform float s;\n";
    struct Case {
        const char* name;
        std::u16string source;
        LumethSlotsError error;
        // What the error is about: the group's name for faults in an opener, the label for faults
        // in a control, or the uniform's name if the control has no label, as with "s". A stray
        // placeholder gives the directive "#float" instead. It is empty where there is no name to
        // give, as for a lone closer.
        std::optional<std::u16string> errorName;
    };
    // Limits are tested on both sides: a name of 40 characters passes and one of 41 fails, and max
    // fails at 0 and 17. A fraction is cut off, so "+3.5" reads as 3. Nested and duplicate groups
    // report the later one, "B" and "lights". A placeholder may be "{n}" or "{N}", and is needed
    // in the label and also in the puck name if there is one.
    const Case cases[] = {
        {"no groups", u"// #float\nuniform float a;\n", LumethSlotsError::none, std::nullopt},
        {"placeholder in plain comment", u"// Size {n}\nuniform float a;\n", LumethSlotsError::none, std::nullopt},
        {"placeholder outside", u"// #float label=\"Size {n}\"\nuniform float a;\n",
         LumethSlotsError::placeholderOutsideGroup, u"#float"},
        {"unclosed", u"// #slots name=\"Lights\" max=4\n", LumethSlotsError::unclosed, u"Lights"},
        {"closer alone", u"// #slots-end\n", LumethSlotsError::closerWithoutOpener, std::nullopt},
        {"nested", u"// #slots name=\"A\" max=2\n// #slots name=\"B\" max=2\n// #slots-end\n",
         LumethSlotsError::nested, u"B"},
        {"trimmed name ok", group(u"name=\" Key Light \" max=2", control), LumethSlotsError::none, std::nullopt},
        {"leading dash", group(u"name=\"-dash\" max=2", u""), LumethSlotsError::invalidName, u"-dash"},
        {"non-ASCII", group(u"name=\"\u00DCmlaut\" max=2", u""), LumethSlotsError::invalidName, u"\u00DCmlaut"},
        {"41 characters", group(u"name=\"" + std::u16string(41, u'a') + u"\" max=2", u""),
         LumethSlotsError::invalidName, std::u16string(41, u'a')},
        {"40 characters", group(u"name=\"" + std::u16string(40, u'a') + u"\" max=2", u""), LumethSlotsError::none,
         std::nullopt},
        {"missing name", group(u"max=2", u""), LumethSlotsError::invalidName, std::nullopt},
        {"max 0", group(u"name=\"A\" max=0", u""), LumethSlotsError::invalidMax, u"A"},
        {"max 17", group(u"name=\"A\" max=17", u""), LumethSlotsError::invalidMax, u"A"},
        {"max +3.5 reads 3", group(u"name=\"A\" max=+3.5", u""), LumethSlotsError::none, std::nullopt},
        {"no max", group(u"name=\"A\"", u""), LumethSlotsError::invalidMax, u"A"},
        {"min above max", group(u"name=\"A\" max=4 min=5", u""), LumethSlotsError::invalidMinOrDefault, u"A"},
        {"default below min", group(u"name=\"A\" max=4 default=0 min=1", u""), LumethSlotsError::invalidMinOrDefault,
         u"A"},
        {"duplicate ignoring case", group(u"name=\"Lights\" max=2", u"") + group(u"name=\"lights\" max=2", u""),
         LumethSlotsError::duplicateName, u"lights"},
        {"label with placeholder", group(u"name=\"A\" max=2", control), LumethSlotsError::none, std::nullopt},
        {"label without placeholder", group(u"name=\"A\" max=2", u"// #float label=\"Size\"\nuniform float s;\n"),
         LumethSlotsError::missingInstancePlaceholder, u"Size"},
        {"no label", group(u"name=\"A\" max=2", u"// #float\nuniform float s;\n"),
         LumethSlotsError::missingInstancePlaceholder, u"s"},
        {"empty puck name", group(u"name=\"A\" max=2", u"// #float label=\"Size {n}\" puck={\"\", \"x\"}\n"),
         LumethSlotsError::missingPuckName, u"Size {n}"},
        {"puck without placeholder", group(u"name=\"A\" max=2", u"// #float label=\"Size {n}\" puck=\"Key\"\n"),
         LumethSlotsError::missingInstancePlaceholder, u"Size {n}"},
        {"puck with N", group(u"name=\"A\" max=2", u"// #float label=\"Size {N}\" puck=\"Key {N}\"\n"),
         LumethSlotsError::none, std::nullopt},
        {"non-control kinds unchecked", group(u"name=\"A\" max=2", u"// #template generator\n// #frames\n"),
         LumethSlotsError::none, std::nullopt},
        {"pairing error before control error",
         u"// #float label=\"{n}\"\n" + group(u"name=\"A\" max=0", u""), LumethSlotsError::invalidMax, u"A"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LumethSlotsError error = LumethSlotsError::none;
        std::optional<std::u16string> name;
        const auto groups = LumethParseSlotsGroups(c.source, &error, &name);
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(name, c.errorName);
        // An error leaves no partial result: even the valid first group of the duplicate pair is
        // not returned.
        if (error != LumethSlotsError::none) {
            EXPECT_TRUE(groups.empty());
        }
    }
}

TEST(LumethSlotsGroup, MapsUniformsToGroups) {
    const std::u16string source = u"uniform float outside;\n" +
                                  group(u"name=\"A\" max=2", u"// #float label=\"a {n}\"\nuniform float a;\n") +
                                  group(u"name=\"B\" max=2",
                                        u"// #color label=\"b {n}\"\nuniform vec4 b;\n// #int label=\"c {n}\"\nuniform int c;\n");
    // The value is the group's position in the source, so "b" and "c" share index 1. A uniform
    // outside the groups gets no entry.
    const auto map = LumethSlotGroupIndexByUniform(source);
    EXPECT_EQ(map, (std::map<std::string, std::size_t>{{"a", 0}, {"b", 1}, {"c", 1}}));
}

// Thousands of groups parse as a few do: every group found with its controls, a "{n}" between two
// of them refused, and a name repeated in another case at the very end caught.
TEST(LumethSlotsGroup, ManyGroupsKeepTheirControlsAndErrors) {
    std::u16string many;
    for (int i = 0; i < 3000; ++i) {
        const std::u16string n = utf16FromUTF8(std::to_string(i));
        many += group(u"name=\"G" + n + u"\" max=16", u"// #float label=\"S {n}\"\nuniform float uS" + n + u";\n");
    }
    LumethSlotsError error = LumethSlotsError::none;
    const auto groups = LumethParseSlotsGroups(many, &error);
    ASSERT_EQ(error, LumethSlotsError::none);
    ASSERT_EQ(groups.size(), 3000u);
    EXPECT_EQ(std::string(groups[2999].name), "G2999");
    // This overload takes groups already parsed. Their ranges are offsets into the text, so they
    // must come from the same string that is passed with them.
    const auto map = LumethSlotGroupIndexByUniform(many, groups);
    ASSERT_EQ(map.size(), 3000u);
    EXPECT_EQ(map.at("uS0"), 0u);
    EXPECT_EQ(map.at("uS1234"), 1234u);
    int controls = 0;
    EXPECT_EQ(LumethSlotCapacityCheck(many, groups, &controls), LumethSlotCapacity::tooManyControls);
    EXPECT_EQ(controls, 3000 * 16);

    // The opener of G1500 directly follows the closer of G1499, so text inserted here belongs to
    // neither group.
    const std::size_t between = many.find(u"// #slots name=\"G1500\"");
    std::u16string placeholder = many;
    placeholder.insert(between, u"// #float label=\"x {n}\"\nuniform float uX;\n");
    EXPECT_TRUE(LumethParseSlotsGroups(placeholder, &error).empty());
    EXPECT_EQ(error, LumethSlotsError::placeholderOutsideGroup);

    std::optional<std::u16string> name;
    // The appended group has index 3000 and collides with G17 at index 17. The reported name keeps
    // the spelling of the repeat.
    const std::u16string repeated = many + group(u"name=\"g17\" max=2", u"");
    EXPECT_TRUE(LumethParseSlotsGroups(repeated, &error, &name).empty());
    EXPECT_EQ(error, LumethSlotsError::duplicateName);
    EXPECT_EQ(name, u"g17");
}

TEST(LumethSlotsGroup, FindsControlsThatMayNotRepeat) {
    struct Case {
        const char* name;
        std::u16string body;
        LumethSlotRepeatableKind kind;
        std::optional<std::u16string> displayName;
    };
    // A colour counts as an array either through "count=3" in its comment or through "[3]" on its
    // uniform. The name returned is the label with "{n}" still in it.
    const Case cases[] = {
        {"gradient", u"// #gradient label=\"G {n}\"\nuniform vec4 g[4];\n", LumethSlotRepeatableKind::gradient,
         u"G {n}"},
        {"audio", u"// #audio label=\"A {n}\"\nuniform vec4 a[2];\n", LumethSlotRepeatableKind::audio, u"A {n}"},
        {"count", u"// #color label=\"c {n}\" count=3\nuniform vec4 c;\n", LumethSlotRepeatableKind::colorArray,
         u"c {n}"},
        {"array", u"// #color label=\"c {n}\"\nuniform vec4 c[3];\n", LumethSlotRepeatableKind::colorArray,
         u"c {n}"},
        {"plain colour", u"// #color label=\"c {n}\"\nuniform vec4 c;\n", LumethSlotRepeatableKind::none,
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts as a real violation, so the plain colour row shows that the kind is set back to
        // none when nothing is found.
        LumethSlotRepeatableKind kind = LumethSlotRepeatableKind::gradient;
        EXPECT_EQ(LumethSlotRepeatableViolation(group(u"name=\"A\" max=2", c.body), &kind), c.displayName);
        EXPECT_EQ(kind, c.kind);
    }
}

TEST(LumethSlotsGroup, CountsControlsWithEveryGroupFull) {
    const std::u16string twoFloats =
        u"// #float label=\"a {n}\"\nuniform float a;\n// #float label=\"b {n}\"\nuniform float b;\n";
    std::u16string three;
    for (const char16_t* name : {u"A", u"B", u"C"}) {
        three += group(u"name=\"" + std::u16string(name) + u"\" max=16", twoFloats);
    }
    // No count can be -1, so the checks below show that both outputs are written.
    int controls = -1;
    int colors = -1;
    EXPECT_EQ(LumethSlotCapacityCheck(three, &controls, &colors), LumethSlotCapacity::tooManyControls);
    // Three groups of two floats at 16 slots each: 3 * 2 * 16 = 96.
    EXPECT_EQ(controls, 96);
    EXPECT_EQ(colors, 0);

    const std::u16string colorGroup =
        u"// #color\nuniform vec4 plain;\n" + group(u"name=\"A\" max=9", u"// #color label=\"c {n}\"\nuniform vec4 c;\n");
    EXPECT_EQ(LumethSlotCapacityCheck(colorGroup, &controls, &colors), LumethSlotCapacity::tooManyColors);
    // Colours outside the groups count too: 1 plain one plus 9 slots of one colour make 10.
    EXPECT_EQ(colors, 10);
    EXPECT_EQ(LumethSlotCapacityCheck(u"// #float\nuniform float a;\n", &controls, &colors),
              LumethSlotCapacity::withinLimits);
    // A source without groups reports 0 controls, although it declares one float.
    EXPECT_EQ(controls, 0);
}

}  // namespace
}  // namespace vantrel
