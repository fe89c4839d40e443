/*
 * Checks how a title template becomes a list of published parameters, and how each record forms
 * its keys and survives JSON. Parsing reads the targets of the publishSettings section, looks up
 * the defaults of each target and then fills gaps for parameters inside a switch group. Most tests
 * parse the shared fixture or a small template built in place and pick records by name. Unreadable
 * input is expected to give an empty result, while a bad JSON record gives an empty optional.
 */
#include "Vantrel_Quen_FCP/CaptionData/PublishedParameter.hpp"

#include "Platform/Text/RegularExpression.hpp"
#include "tests/Support/TemporaryFolder.hpp"
#include "tests/Vantrel_Quen_FCP/OzmlFixtures.hpp"

#include <gtest/gtest.h>

namespace vantrel {
namespace {

using Kind = PublishedParameter::ParamKind;

PublishedParameter::ParseResult parsed(const std::string& document) {
    // The explicit view selects the overload that takes text, as parse also accepts a file. The
    // converted string lives only until the call returns, so the result must not depend on it.
    return PublishedParameter::parse(std::u16string_view(utf16FromUTF8(document)));
}

// Returns the first record of that name as a reference into result, so the result has to be kept
// in a variable for as long as the reference is used.
const PublishedParameter& named(const PublishedParameter::ParseResult& result, const std::string& name) {
    for (const auto& param : result.customParams) {
        if (param.name == name) {
            return param;
        }
    }
    // Throwing ends the test with the name in the message, where returning a placeholder would let
    // later checks fail for unclear reasons.
    throw std::runtime_error("no parameter " + name);
}

TEST(PublishedParameter, ParsesEveryTargetOfTheFixture) {
    const auto result = parsed(testing::titleTemplate());
    EXPECT_TRUE(result.hasPerWordAnimation);
    ASSERT_TRUE(result.textOzml);
    std::vector<std::string> names;
    for (const auto& param : result.customParams) {
        names.push_back(param.name);
    }
    // "Words In" sets the per-word flag instead of making a record; the target whose attributes
    // are out of order is not read.
    EXPECT_EQ(names, (std::vector<std::string>{"Background Color", "Position", "Font", "Size", "Vertical Alignment",
                                               "Unit", "Shadow", "Shadow Color", "Opacity", "Blur", "Angle", "Distance",
                                               "Alignment"}));

    struct Case { const char* name; Kind kind; std::string fcpPath; std::optional<double> number; };
    // The path depends on where the object sits. Font has just a layer, Unit adds its scene node
    // 10040 and a fixed 4, and Alignment belongs to the project root and has neither. Font, Size
    // and Background Color are off although they have defaults, so the kind does not tell whether
    // a default was read.
    const Case cases[] = {
        {"Font", Kind::off, "9999/10020/10050/83", std::nullopt},
        {"Size", Kind::off, "9999/10020/10050/3", 96},
        {"Vertical Alignment", Kind::dropdown, "9999/10020/10050/2/373/2", std::nullopt},
        {"Unit", Kind::dropdown, "9999/10020/10040/4/10060/201/203", std::nullopt},
        {"Alignment", Kind::dropdown, "9999/10001/4", std::nullopt},
        {"Background Color", Kind::off, "9999/10020/10030/1/2", std::nullopt},
        {"Position", Kind::point, "9999/10020/10030/5", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto& param = named(result, c.name);
        EXPECT_EQ(param.kind, c.kind);
        EXPECT_EQ(param.fcpParameterPath(), c.fcpPath);
        EXPECT_EQ(param.defaultNumber, c.number);
    }

    const auto& font = named(result, "Font");
    EXPECT_EQ(font.defaultFont, "Avenir Next");
    EXPECT_FALSE(font.defaultR);
    const auto& size = named(result, "Size");
    // The size parameter also carries the style key and flags of the text object. Font belongs to
    // the same style object, yet its flag is false and not empty.
    EXPECT_EQ(size.isTextSizeStored, true);
    EXPECT_EQ(size.styleKey, "9999/10020/10040/5/10050/3");
    EXPECT_EQ(size.nativeFlags, 4112);
    EXPECT_EQ(named(result, "Font").isTextSizeStored, false);
    // The built-in list for this channel sets 1, although the template's own value is 0.
    EXPECT_EQ(named(result, "Vertical Alignment").defaultTag, 1);
    EXPECT_EQ(named(result, "Unit").parentScenenodeID, "10040");
    EXPECT_EQ(named(result, "Unit").defaultTag, 2);
    const auto& root = named(result, "Alignment");
    EXPECT_TRUE(root.isProjectRoot);
    EXPECT_EQ(root.options->size(), 7u);
    EXPECT_EQ(root.defaultTag, 1);
    const auto& color = named(result, "Background Color");
    EXPECT_EQ(color.defaultR, 0.25);
    EXPECT_EQ(color.defaultB, 0.75);
    // The channel keeps its "./" as written, and id() joins it to the object id unchanged. The
    // path checked above drops that prefix.
    EXPECT_EQ(color.channel, "./1/2");
    EXPECT_EQ(color.id(), "10030/./1/2");
    const auto& position = named(result, "Position");
    EXPECT_EQ(position.defaultX, 100);
    EXPECT_EQ(position.defaultY, -50);
}

TEST(PublishedParameter, GroupDefaultsFillTheSwitchGroupsGaps) {
    const auto result = parsed(testing::titleTemplate());
    // The switch itself keeps the name and flags of the filter parameter it turns on, beside its
    // published name Shadow.
    const auto& group = named(result, "Shadow");
    EXPECT_EQ(group.filterEnableName, "Shadow Group");
    EXPECT_EQ(group.filterEnableFlags, 32768);
    const auto& color = named(result, "Shadow Color");
    // All three components are checked at once; black is filled in because the template gives no
    // colour of its own.
    EXPECT_EQ((std::array{color.defaultR, color.defaultG, color.defaultB}),
              (std::array<std::optional<double>, 3>{0.0, 0.0, 0.0}));
    EXPECT_EQ(named(result, "Opacity").defaultNumber, 40);  // its own value stays
    EXPECT_EQ(named(result, "Blur").defaultNumber, 5);
    EXPECT_EQ(named(result, "Angle").defaultNumber, 315);
    // A point read for group 21's sub-parameter 75 becomes a number: its x, not the default 0.
    const auto& distance = named(result, "Distance");
    EXPECT_EQ(distance.defaultNumber, 3);
    // The coordinates are emptied once x has moved to the number, so the record does not hold two
    // kinds of default.
    EXPECT_FALSE(distance.defaultX);
    EXPECT_FALSE(distance.defaultY);
    EXPECT_EQ(distance.kind, Kind::off);
}

TEST(PublishedParameter, GroupDefaultsOnSmallTemplates) {
    // Builds one object with a group that holds parameters 23 and 32, and publishes the group as G
    // and its two members as C and D. The group's flags, its id and the colour inside 23 are what
    // the tests vary.
    const auto document = [](const std::string& groupFlags, const std::string& group, const std::string& colorBody) {
        return R"(<o id="7"><parameter name="Group" id=")" + group + R"(")" + groupFlags + R"(><parameter id="23">)" + colorBody +
               R"(</parameter><parameter id="32"/></parameter></o><publishSettings>)"
               R"(<target object="7" channel="./)" + group + R"(" name="G"/>)"
               R"(<target object="7" channel="./)" + group + R"(/23" name="C"/>)"
               R"(<target object="7" channel="./)" + group + R"(/32" name="D"/></publishSettings>)";
    };
    // Gaps are filled component by component: green keeps its 0.5, while red and blue become 0.
    const auto green = parsed(document(R"( flags="0")", "21", R"(<parameter name="Green" value="0.5"/>)"));
    const auto& kept = named(green, "C");
    EXPECT_EQ((std::array{kept.defaultR, kept.defaultG, kept.defaultB}),
              (std::array<std::optional<double>, 3>{0.0, 0.5, 0.0}));
    // The filled-in values depend on the group's id as well as the member's: member 32 of group 30
    // becomes red.
    const auto red = parsed(document(R"( flags="0")", "30", ""));
    const auto& redColor = named(red, "D");
    EXPECT_EQ((std::array{redColor.defaultR, redColor.defaultG, redColor.defaultB}),
              (std::array<std::optional<double>, 3>{1.0, 0.0, 0.0}));
    // A switch without flags is no switch: nothing is filled in.
    const auto none = parsed(document("", "21", ""));
    EXPECT_FALSE(named(none, "C").defaultR);
}

TEST(PublishedParameter, EmptyResults) {
    testing::TemporaryFolder folder;
    // A lone E9 byte followed by "<" is not valid UTF-8.
    testing::writeText(folder / "latin1.moti", "<publishSettings>\xE9</publishSettings>");
    EXPECT_TRUE(PublishedParameter::parse(folder / "missing.moti").customParams.empty());
    EXPECT_FALSE(PublishedParameter::parse(folder / "latin1.moti").textOzml);

    std::string noSection = testing::titleTemplate();
    // The opening tag is 17 characters long. With an attribute it no longer matches, and then the
    // whole result is empty, even the text object that the same template otherwise yields.
    noSection.replace(noSection.find("<publishSettings>"), 17, "<publishSettings version=\"1\">");
    const auto withAttributes = parsed(noSection);
    EXPECT_TRUE(withAttributes.customParams.empty());
    EXPECT_FALSE(withAttributes.hasPerWordAnimation);
    EXPECT_FALSE(withAttributes.textOzml);

    // Both tags are present but the closing one comes first, so there is no section between them
    // and the target is not read.
    const auto reversed = parsed(R"(</publishSettings><target object="1" channel="1" name="a"/><publishSettings>)");
    EXPECT_TRUE(reversed.customParams.empty());

    // No targets: no parameters, but the text object is still read.
    std::string noTargets = testing::titleTemplate();
    // Adding 17 moves past the opening tag, so both tags stay and just the targets between them
    // are erased.
    const auto start = noTargets.find("<publishSettings>") + 17;
    noTargets.erase(start, noTargets.find("</publishSettings>") - start);
    const auto empty = parsed(noTargets);
    EXPECT_TRUE(empty.customParams.empty());
    EXPECT_TRUE(empty.textOzml);
}

TEST(PublishedParameter, PerWordNamesAreExactAndRepeatsStay) {
    // The name is compared with its case: "Animate On" sets the flag and makes no record, while
    // the two lower-case targets become ordinary records.
    const auto result = parsed(R"(<publishSettings><target object="1" channel="./2" name="animate on"/>)"
                               R"(<target object="1" channel="./2" name="animate on"/>)"
                               R"(<target object="1" channel="./2" name="Animate On"/></publishSettings>)");
    EXPECT_TRUE(result.hasPerWordAnimation);
    ASSERT_EQ(result.customParams.size(), 2u);
    // Equal targets are not merged, so a caller must not take id() as unique within a result.
    EXPECT_EQ(result.customParams[0], result.customParams[1]);
    // Object 1 has no layer in this text, so the path falls back to 10003.
    EXPECT_EQ(result.customParams[0].fcpParameterPath(), "9999/10003/1/2");
}

TEST(PublishedParameter, KeysAndLastChannelComponents) {
    // The steps add one field at a time to show which one decides. Without a layer 10003 is used,
    // a scene node is placed after the layer, and the project root flag overrides both even though
    // they are still set.
    PublishedParameter param;
    param.objectID = "10050";
    param.channel = "./1/100/101";
    EXPECT_EQ(param.fcpParameterPath(), "9999/10003/10050/1/100/101");
    param.parentLayerID = "10020";
    EXPECT_EQ(param.fcpParameterPath(), "9999/10020/10050/1/100/101");
    param.parentScenenodeID = "10040";
    EXPECT_EQ(param.fcpParameterPath(), "9999/10020/10040/4/10050/1/100/101");
    param.isProjectRoot = true;
    EXPECT_EQ(param.fcpParameterPath(), "9999/10050/1/100/101");

    struct Case { const char* channel; const char* last; };
    // Empty pieces are skipped, so 2//373/ ends in 373. A channel of nothing but slashes has no
    // piece left and is returned as it is, whereas "./" gives empty text.
    for (const Case& c : {Case{"./2/373/2", "2"}, Case{"2//373/", "373"}, Case{"./", ""}, Case{"//", "//"}, Case{"5", "5"}}) {
        SCOPED_TRACE(c.channel);
        param.channel = c.channel;
        EXPECT_EQ(param.lastChannelComponent(), c.last);
    }
}

TEST(PublishedParameter, JSONRoundTripsAndRejectsBadRecords) {
    for (const auto& param : parsed(testing::titleTemplate()).customParams) {
        SCOPED_TRACE(param.name);
        // Going through dumped text checks that the numbers also survive being written out, not
        // just the JSON objects in memory.
        EXPECT_EQ(PublishedParameter::fromJSON(nlohmann::json::parse(param.toJSON().dump())), param);
    }
    PublishedParameter bare;
    bare.name = "n";
    bare.objectID = "1";
    bare.channel = "./2";
    // Unset optionals are left out and not written as null, though the cases below show that null
    // is accepted when reading.
    EXPECT_EQ(bare.toJSON(), nlohmann::json::parse(R"({"name":"n","objectID":"1","channel":"./2","kind":"off","isProjectRoot":false})"));

    const nlohmann::json valid = bare.toJSON();
    // An empty kind means the record must be rejected as a whole. An unknown kind or key is
    // tolerated, but a value of the wrong type is not.
    struct Case { const char* name; nlohmann::json change; std::optional<Kind> kind; };
    const Case cases[] = {
        {"fontCustom reads as font", {{"kind", "fontCustom"}}, Kind::font},
        {"fontProject reads as font", {{"kind", "fontProject"}}, Kind::font},
        {"unknown kind reads as off", {{"kind", "wheel"}}, Kind::off},
        {"null optional is absent", {{"defaultR", nullptr}}, Kind::off},
        {"unknown key ignored", {{"extra", 1}}, Kind::off},
        {"kind not text", {{"kind", 3}}, std::nullopt},
        {"optional of the wrong type", {{"defaultTag", "1"}}, std::nullopt},
        {"option without tag", nlohmann::json::parse(R"({"options":[{"name":"a"}]})"), std::nullopt},
        {"whole-number tag written as a real", nlohmann::json::parse(R"({"options":[{"name":"a","tag":2.0}]})"), Kind::off},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        nlohmann::json object = valid;
        // Overwrites or adds the keys named by the case and leaves the rest valid, so a rejection
        // can be traced to that change.
        object.update(c.change);
        const auto read = PublishedParameter::fromJSON(object);
        ASSERT_EQ(read.has_value(), c.kind.has_value());
        if (read) {
            EXPECT_EQ(read->kind, *c.kind);
        }
    }
    nlohmann::json missing = valid;
    // Even a false project root flag has to be written, because a record without the key is
    // refused.
    missing.erase("isProjectRoot");
    EXPECT_FALSE(PublishedParameter::fromJSON(missing));
}

}  // namespace
}  // namespace vantrel
