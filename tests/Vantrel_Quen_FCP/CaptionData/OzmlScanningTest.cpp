/*
 * Checks the readers that pull parameters, default values, dropdown lists and the text object out
 * of a title template by scanning its text. The template and the small hand-written fragments are
 * turned into UTF-16 first, since the readers take and count UTF-16 units. Several tests walk a
 * table of cases and put the case name into the failure trace. An empty optional is the expected
 * answer when an object, channel or value cannot be read. Many fragments leave elements open,
 * which works because the readers match text and do not demand a well-formed document.
 */
#include "Vantrel_Quen_FCP/CaptionData/OzmlScanning.hpp"

#include "Platform/Text/RegularExpression.hpp"
#include "tests/Vantrel_Quen_FCP/OzmlFixtures.hpp"

#include <gtest/gtest.h>

namespace vantrel {
namespace {

using namespace OzmlScanning;
using Option = PublishedParameter::DropdownOption;

std::u16string text(const std::string& utf8) { return utf16FromUTF8(utf8); }

// The template is converted once and kept for the whole run, so the returned reference and views
// into it stay valid across tests.
const std::u16string& fixture() {
    static const std::u16string document = text(testing::titleTemplate());
    return document;
}

// The opening tag's text at a located position, for naming what was found.
std::string tagAt(std::optional<std::size_t> position, std::u16string_view document) {
    if (!position) {
        // A plain word for an empty position lets the case table compare found and unfound
        // parameters as ordinary text.
        return "nothing";
    }
    // The position lies just after the "<", so the result begins with the tag name, and the added
    // one keeps the ">". If no ">" follows, find returns npos, end + 1 wraps to 0 and the length
    // to a huge number, and substr returns the rest of the document.
    const auto end = document.find(u'>', *position);
    return utf8FromUTF16(document.substr(*position, end + 1 - *position));
}

TEST(OzmlScanning, LocatesParametersComponentByComponent) {
    struct Case { const char* name; const char* object; const char* channelPath; const char* expectedTag; };
    // A channel path is walked one id at a time: 2/373/2 is parameter 2, inside it 373, and inside
    // that another 2. The outer and inner 2 are different elements, so looking for the last id
    // alone could stop at the wrong one. Slashes at the ends or doubled add no step, but a path
    // without any id finds nothing.
    const Case cases[] = {
        {"nested three deep", "10050", "2/373/2", R"(parameter name="Vertical" id="2" flags="8" value="0"/>)"},
        {"one component", "10050", "3", R"(parameter name="Size" id="3" flags="4112" value="96"/>)"},
        {"empty pieces ignored", "10030", "/1//2/", R"(parameter name="Color" id="2" flags="64">)"},
        {"unknown object", "99999", "3", "nothing"},
        {"missing component", "10070", "4/21/29", "nothing"},
        {"empty path", "10050", "", "nothing"},
        {"slashes only", "10050", "//", "nothing"},
        // A component is escaped before it enters the pattern: "." must not match any character.
        {"component with pattern characters", "10050", "3.", "nothing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(tagAt(locateParameter(c.object, c.channelPath, fixture()), fixture()), c.expectedTag);
    }
}

TEST(OzmlScanning, ChannelComponentsAreEscapedBeforeTheyEnterAPattern) {
    // Unescaped, "1+" would match id="11" and "(" would not compile at all.
    const std::u16string document = text(R"(<s id="7"><parameter id="11" value="5"/><parameter id="1+" value="6"/></s>)");
    EXPECT_EQ(defaultNumber("7", "1+", document), 6);
    EXPECT_FALSE(defaultNumber("7", "(", document));
    // Read as a pattern, 1* would match id="11" and give 5. Taken literally, it names no parameter
    // here.
    EXPECT_FALSE(defaultNumber("7", "1*", document));
}

TEST(OzmlScanning, AncestorsFollowOpenAndCloseTags) {
    // Before id 9 the open elements are layer 1, the scenenode without an id, which is listed as
    // "?", and scenenode 4. Layer 2 closes itself and layer 3 is closed again, so neither counts.
    // Before id 5 both scenenodes are closed too, which leaves layer 1.
    const std::u16string document = text(R"(<layer id="1"><layer id="2" /><scenenode name="a"><layer id="3"></layer>)"
                                         R"(<scenenode id="4"><style id="9"/></scenenode></scenenode><x id="5"/></layer>)");
    struct Case { const char* name; const char* id; std::vector<std::string> expected; };
    const Case cases[] = {
        {"self-closing layer ignored, no id pushes ?", "9", {"1", "?", "4"}},
        {"closing tags pop", "5", {"1"}},
        {"element's own tag excluded", "4", {"1", "?"}},
        {"absent id", "6", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ancestorIDs(c.id, document), c.expected);
    }
}

TEST(OzmlScanning, LayerBehaviourAndStyleKeys) {
    EXPECT_EQ(enclosingLayerID("10060", fixture()), "10020");
    // The last layer opened before the object, even when it was closed again.
    EXPECT_EQ(enclosingLayerID("10001", fixture()), "10020");
    // A layer's own opening tag does not count as its enclosing layer, and no other layer opens
    // before this one.
    EXPECT_FALSE(enclosingLayerID("10020", fixture()));
    // The two objects are opposites: 10060 yields a scene node and no style key, while 10050
    // yields a style key and no behaviour scene node.
    EXPECT_EQ(behaviorSceneNodeID("10060", fixture()), "10040");
    EXPECT_FALSE(behaviorSceneNodeID("10050", fixture()));
    // The key runs 9999, layer, scene node, a fixed 5, the style object and then the channel.
    EXPECT_EQ(styleParameterKey("10050", "3", fixture()), "9999/10020/10040/5/10050/3");
    EXPECT_FALSE(styleParameterKey("10060", "3", fixture()));
}

TEST(OzmlScanning, ParameterElementCountsNestedParameters) {
    const std::u16string document =
        text(R"(<parameter id="1"><parameter id="2"/><parameter id="3"><parameter id="4"/></parameter></parameter>tail)");
    // Position 1 skips the first "<", and the 4 taken off the end is the length of "tail".
    // Stopping at the first closing tag would cut the element after parameter 3, so nested
    // openings have to be counted against closings.
    EXPECT_EQ(parameterElement(1, document), document.substr(1, document.size() - 1 - 4));
    EXPECT_EQ(parameterElement(document.find(u"parameter id=\"2\""), document), u"parameter id=\"2\"/>");
    // Two elements are opened and none is closed, so there is no end to report, and the text is
    // not returned cut short.
    EXPECT_FALSE(parameterElement(1, text(R"(<parameter id="1"><parameter id="2">)")));
    EXPECT_FALSE(parameterElement(1, text("<parameter id=\"1\"")));
}

TEST(OzmlScanning, ReadsIntegersAndReals) {
    struct Case { const char* name; const char* tag; std::optional<std::int64_t> expected; };
    // The whole quoted value has to be one integer with an optional sign. Twenty nines exceed the
    // 64-bit range, and such a value is rejected instead of being clamped.
    const Case cases[] = {
        {"plain", R"(flags="16")", 16},      {"plus sign", R"(flags="+12")", 12},
        {"minus sign", R"(flags="-3")", -3}, {"empty", R"(flags="")", std::nullopt},
        {"blank inside", R"(flags="1 2")", std::nullopt},
        {"overflow", R"(flags="99999999999999999999")", std::nullopt},
        {"unclosed quote", R"(flags="12)", std::nullopt},
        {"absent", R"(value="12")", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(intAttribute("flags", text(c.tag)), c.expected);
    }
    // Reals may carry an exponent: -2.5e1 is -25. The next two lines show that a leading blank or
    // a trailing unit makes the value unreadable, not partly read.
    EXPECT_EQ(namedValue("X", text(R"(<parameter name="X" id="1" value="-2.5e1"/>)")), -25);
    EXPECT_FALSE(namedValue("X", text(R"(<parameter name="X" value=" 2"/>)")));
    EXPECT_FALSE(namedValue("X", text(R"(<parameter name="X" value="2px"/>)")));
}

TEST(OzmlScanning, DefaultsOfTheFixture) {
    EXPECT_EQ(defaultFont("10050", "83", fixture()), "Avenir Next");
    EXPECT_EQ(defaultColor("10030", "1/2", fixture()), (ColorDefault{0.25, 0.5, 0.75}));
    EXPECT_EQ(defaultPoint("10030", "5", fixture()), (PointDefault{100, -50}));
    EXPECT_EQ(defaultNumber("10050", "3", fixture()), 96);
    // A switch is reported as its name and flags together, and both are copied into the published
    // parameter later.
    EXPECT_EQ(filterEnable("10070", "4/21", fixture()), (FilterEnable{"Shadow Group", 32768}));
    // A parameter with a value is no switch.
    EXPECT_FALSE(filterEnable("10050", "3", fixture()));
}

TEST(OzmlScanning, DefaultReadersOnSmallDocuments) {
    const std::string object = R"(<o id="5">)";
    // One readable component is enough for a colour. The others stay empty, so a caller can tell a
    // component that was not given from one that is 0.
    EXPECT_EQ(defaultColor("5", "1", text(object + R"(<parameter id="1"><parameter name="Green" value="0.5"/></parameter>)")),
              (ColorDefault{std::nullopt, 0.5, std::nullopt}));
    EXPECT_FALSE(defaultColor("5", "1", text(object + R"(<parameter id="1"><parameter name="Alpha" value="1"/></parameter>)")));
    // X is readable, but Y is no number and the parameter is never closed. Half a point is not
    // returned.
    EXPECT_FALSE(defaultPoint("5", "1", text(object + R"(<parameter id="1"><p name="X" value="1"/><p name="Y" value="y"/>)")));
    EXPECT_EQ(filterEnable("5", "1", text(object + R"(<parameter name="Enable" id="1" flags="8"/>)")),
              (FilterEnable{"Enable", 8}));
    // An empty name is still a name: the switch is found and the name comes back as empty text.
    EXPECT_EQ(filterEnable("5", "1", text(object + R"(<parameter name="" id="1" flags="8"/>)")), (FilterEnable{"", 8}));
    EXPECT_FALSE(defaultNumber("5", "1", text(object + R"(<parameter id="1" value="12)")));
    // The font is looked for only in the 500 characters after the parameter.
    const std::string farFont = object + R"(<parameter id="1">)" + std::string(490, ' ') + "<font>Far</font>";
    // The 490 blanks and the 16 characters of the font element make 506, so the element does not
    // fit into the window even when counting starts after the tag.
    EXPECT_FALSE(defaultFont("5", "1", text(farFont)));
    EXPECT_EQ(defaultFont("5", "1", text(object + R"(<parameter id="1"><font>Near</font>)")), "Near");
}

TEST(OzmlScanning, DropdownEntriesAndBuiltInFallbacks) {
    struct Case { const char* name; std::string document; const char* objectID; const char* channelPath;
                  const char* targetName; std::optional<Dropdown> expected; };
    const std::string object = R"(<o id="5">)";
    // With fewer than two usable entries the built-in lists step in, found by channel or by
    // trimmed name. The known channel 2/373/2 brings its own default 1, which wins although the
    // template's parameter holds 0. The Alignment list brings none, so the file's value 4 is kept,
    // and without a value the default stays empty.
    const Case cases[] = {
        {"usable entries, blanks kept, bad ones skipped", testing::titleTemplate(), "10060", "201/203", "Unit",
         Dropdown{{{"Word", 2}, {" Line ", 3}}, 2}},
        {"no entries, known channel with its own default", testing::titleTemplate(), "10050", "2/373/2", "Vertical Alignment",
         Dropdown{{{"Top", 0}, {"Center", 1}, {"Bottom", 2}}, 1}},
        {"one entry, known name keeps the file's default",
         object + R"(<parameter id="1" value="4"><entry name="Only" tag="1"/></parameter>)", "5", "1", " Alignment ",
         Dropdown{{{"Left", 0}, {"Center", 1}, {"Right", 2}, {"Left Justified", 3}, {"Center Justified", 4},
                   {"Right Justified", 5}, {"Justified", 6}},
                  4}},
        {"one entry, unknown channel and name", object + R"(<parameter id="1"><entry name="Only" tag="1"/></parameter>)",
         "5", "1", "Mode", std::nullopt},
        {"no entries, name looked up trimmed", object + R"(<parameter id="2"><parameter id="1"/>)", "5", "2/1",
         "Alignment\t", Dropdown{indexedOptions({"Left", "Center", "Right", "Left Justified", "Center Justified",
                                                 "Right Justified", "Justified"}), std::nullopt}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(dropdownOptions(c.objectID, c.channelPath, c.targetName, text(c.document)), c.expected);
    }
    // The channel alone is enough to find a built-in list; the name is empty here.
    EXPECT_EQ(knownDropdown("201/211", "")->options.back(), (Option{"Per Object", 2}));
    EXPECT_EQ(indexedOptions({"a", "b"}), (std::vector<Option>{{"a", 0}, {"b", 1}}));
}

TEST(OzmlScanning, ExtractsTheTextObjectAsAStandaloneDocument) {
    const auto info = extractTextOzml(fixture());
    ASSERT_TRUE(info);
    EXPECT_EQ(info->key, "9999/10020/10040");
    // The entity is left as written in the template and is not decoded to "&".
    EXPECT_EQ(info->defaultText, "Hello &amp; welcome");
    EXPECT_EQ(info->styleID, "10050");
    EXPECT_EQ(info->sizeKey, "9999/10020/10040/5/10050/3");
    EXPECT_EQ(info->sizeFlags, 4112);

    const std::string header =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE ozxmlscene>\n<ozml version=\"5.14\">\n\n";
    // Guards the hand-typed header itself: a slip in it stops the test here, before the long
    // comparison below.
    ASSERT_EQ(header.size(), 84u);
    const std::string factories = "<factory id=\"1\" uuid=\"aaaa\">\n\t<description>Text</description>\n</factory>\n\n"
                                  "<factory id=\"2\" uuid=\"bbbb\">\n\t<description>Group</description>\n</factory>\n\n";
    const std::string document = testing::titleTemplate();
    // The expected node runs from the Title opening tag to the first closing tag after it, copied
    // unchanged from the template, so the output must hold the same characters between its own
    // header and footer.
    const std::size_t start = document.find("<scenenode name=\"Title\"");
    const std::size_t end = document.find("</scenenode>", start) + std::string("</scenenode>").size();
    EXPECT_EQ(info->ozml, header + factories + "\n" + document.substr(start, end - start) + "\n</ozml>\n");
}

TEST(OzmlScanning, TextObjectChoiceAndFailures) {
    const std::string layer = R"(<layer id="3">)";
    // Name, id and factoryID come in the order the extraction expects. The case with id before
    // name shows that another order finds no text object.
    const auto node = [](const char* name, const char* id, const char* body) {
        return std::string(R"(<scenenode name=")") + name + R"(" id=")" + id + R"(" factoryID="1">)" + body + "</scenenode>";
    };
    struct Case { const char* name; std::string document; std::optional<std::string> key; std::string defaultText; };
    // A node named as a copy is passed over when a plain one exists, even if the copy comes first.
    // An unclosed text element still gives a document, with "Title" as its text, whereas an absent
    // layer id or an unclosed scenenode gives none.
    const Case cases[] = {
        {"first name without copy", layer + node("Title copy", "1", "<text>a</text>") + node("Title", "2", "<text>b</text>"),
         "9999/3/2", "b"},
        {"all copies: the last", layer + node("Title copy", "1", "<text>a</text>") + node("Title Copy 2", "2", "<text>b</text>"),
         "9999/3/2", "b"},
        {"no closing text tag", layer + node("T", "1", "<text>a"), "9999/3/1", "Title"},
        {"no layer id", R"(<layer>)" + node("T", "1", "<text>a</text>"), std::nullopt, ""},
        {"attributes out of order", layer + R"(<scenenode id="1" name="T" factoryID="1"><text>a</text></scenenode>)",
         std::nullopt, ""},
        {"never closed", layer + R"(<scenenode name="T" id="1" factoryID="1"><text>a</text>)", std::nullopt, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto info = extractTextOzml(text(c.document));
        // Stops before info or c.key is read when just one of them has a value.
        ASSERT_EQ(info.has_value(), c.key.has_value());
        if (info) {
            EXPECT_EQ(info->key, *c.key);
            EXPECT_EQ(info->defaultText, c.defaultText);
            EXPECT_TRUE(info->ozml.ends_with("</ozml>\n"));
        }
    }
}

TEST(OzmlScanning, NonASCIITextBeforeATargetChangesNothing) {
    // Positions are counted in one unit throughout, so accents and emoji before the parameters
    // neither shift nor break what is found.
    std::string accented = testing::titleTemplate();
    // The replaced text is 19 characters long. The accented letter takes two bytes but one UTF-16
    // unit, and the emoji four bytes but two units, so byte offsets and UTF-16 offsets differ by
    // three from here on.
    accented.replace(accented.find("Hello &amp; welcome"), 19, "H\xC3\xA9llo \xF0\x9F\x8E\xAC welcome");
    const std::u16string document = text(accented);
    EXPECT_EQ(defaultColor("10030", "1/2", document), (ColorDefault{0.25, 0.5, 0.75}));
    EXPECT_EQ(defaultFont("10050", "83", document), "Avenir Next");
    const auto info = extractTextOzml(document);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->defaultText, "H\xC3\xA9llo \xF0\x9F\x8E\xAC welcome");
    EXPECT_EQ(info->sizeFlags, 4112);
}

}  // namespace
}  // namespace vantrel
