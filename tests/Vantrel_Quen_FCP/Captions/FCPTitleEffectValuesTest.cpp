/*
 * Checks the list of key and data pairs that entryEffectValues makes for one title, and the
 * in-place attribute edit done by replaceAttributeValue. The helpers supply one fixed title, style
 * and template, and each case changes a field or two and reads the result back as keys and as
 * text. Three sources of values are covered: the built-in title's text and colours, a template's
 * own text parameter, and a curve that steps at the word starts. The lists are read by position,
 * so the order of the values matters as much as their content.
 */
#include "Vantrel_Quen_FCP/Captions/FCPTitleEffectValues.hpp"

#include "Hosts/ExtensionResources/TitleTemplateArchive.hpp"
#include "Vantrel_Quen_FCP/Captions/OzmlSnippet.hpp"

#include <gtest/gtest.h>

using namespace vantrel;
using namespace vantrel::FCPNativePasteboardBuilder;

namespace {

std::string text(const std::vector<std::uint8_t>& data) { return {data.begin(), data.end()}; }

std::vector<std::string> keys(const std::vector<EffectValueEntry>& values) {
    std::vector<std::string> result;
    for (const auto& value : values) {
        result.push_back(value.key);
    }
    return result;
}

Style style() {
    Style s;
    s.fontPostScript = "Avenir-Heavy";
    s.fontSize = 48;
    s.colorR = 0.25;
    s.colorG = 0.5;
    s.colorB = 0.75;
    return s;
}

// The title runs from 10 s to 12 s, and word starts are on that same clock, so 10.5 means half a
// second into the title. The text holds an ampersand, quotes and angle brackets so that a check on
// it also covers escaping.
TitleEntry entry(std::vector<double> wordStarts = {}) {
    return {"Line", "Tom & \"Jerry\" <3>", 10.0, 2.0, std::move(wordStarts)};
}

// Font, size and alignment differ from what the tests expect afterwards (Futura, 72 and 0 against
// Avenir-Heavy, 48 and 1 or 2), so a value left unreplaced makes a check fail.
const std::string kTemplateOzml =
    "<ozml><parameter name=\"Text\"><text>Your Title</text><font>Futura</font>"
    "<parameter name=\"Size\" id=\"3\" value=\"72\"/><parameter name=\"Vertical Alignment\" value=\"0\"/>"
    "</parameter></ozml>";

// textOzmlDefaultText has to match the content of the text element in textOzml, because that is
// the string the title's own text takes the place of.
TemplateInfo templateInfo() {
    TemplateInfo info;
    info.effectID = "~/Titles.localized/Pop/Pop.moti";
    info.fileURL = "file:///Pop.moti";
    info.textOzmlKey = "9999/10003/500";
    info.textOzml = kTemplateOzml;
    info.textOzmlDefaultText = "Your Title";
    return info;
}

}  // namespace

TEST(FCPTitleEffectValues, BasicTitleFillsItsTextParameterAndColours) {
    const auto values =
        entryEffectValues(entry(), style(), vantrel::ExtensionResources::basicTitleOzml(), {}, std::nullopt, 3600,
                          1001, 24000);
    const std::string base = kBasicTitleColorKey;
    // The text comes first, then red, green and blue under one base key with the endings /1, /2
    // and /3. The checks below index the list in that order.
    EXPECT_EQ(keys(values), (std::vector<std::string>{kBasicTitleTextKey, base + "/1", base + "/2", base + "/3"}));
    const std::string ozml = text(values[0].data);
    // Inside an element the quotes stay as they are; only the ampersand and the angle brackets are
    // escaped.
    EXPECT_NE(ozml.find("<text>Tom &amp; \"Jerry\" &lt;3&gt;</text>"), std::string::npos) << ozml;
    EXPECT_NE(ozml.find("<font>Avenir-Heavy</font>"), std::string::npos);
    // The font size goes into both attributes, the default as well as the value.
    EXPECT_NE(ozml.find("default=\"48\" value=\"48\""), std::string::npos);
    EXPECT_EQ(values[1].data, OzmlSnippet::constantChannel("Red", 1, 0.25));
    EXPECT_EQ(values[2].data, OzmlSnippet::constantChannel("Green", 2, 0.5));
    EXPECT_EQ(values[3].data, OzmlSnippet::constantChannel("Blue", 3, 0.75));
}

TEST(FCPTitleEffectValues, TemplateTitleFillsItsOwnTextParameter) {
    // Extra values are expected in front of the title's own, which puts the text parameter at
    // index 2.
    const std::vector<EffectValueEntry> extras{{"9999/1/2", {'x'}}, {"9999/1/3", {'y'}}};
    struct Case {
        const char* name;
        TemplateInfo info;
        std::vector<std::string> keys;
        std::vector<std::string> inText;
    };
    TemplateInfo withStyle = templateInfo();
    // The style id becomes part of the colour keys: text key 9999/10003/500, then /5/77/14/16/ and
    // 1, 2 or 3 for the colour. Without an id there is no such path and no colours are written.
    withStyle.textOzmlStyleID = "77";
    // Replaces the alignment of 1 that is written when the template gives no tag.
    withStyle.verticalAlignmentTag = 2;
    TemplateInfo withoutDefault = templateInfo();
    // A string that does not occur in the ozml, so the text cannot be swapped, while font and size
    // must still be.
    withoutDefault.textOzmlDefaultText = "Something else";
    TemplateInfo withoutText = templateInfo();
    // Without ozml there is nothing to fill in, so the text key must be absent too.
    withoutText.textOzml.reset();
    const Case cases[] = {
        {"no style id: no colours, alignment 1", templateInfo(),
         {"9999/1/2", "9999/1/3", "9999/10003/500"},
         {"<text>Tom &amp; \"Jerry\" &lt;3&gt;</text>", "<font>Avenir-Heavy</font>", "id=\"3\" value=\"48\"",
          "\"Vertical Alignment\" value=\"1\""}},
        {"style id gives colours", withStyle,
         {"9999/1/2", "9999/1/3", "9999/10003/500", "9999/10003/500/5/77/14/16/1", "9999/10003/500/5/77/14/16/2",
          "9999/10003/500/5/77/14/16/3"},
         {"\"Vertical Alignment\" value=\"2\""}},
        {"default text not found: text kept, style applied", withoutDefault,
         {"9999/1/2", "9999/1/3", "9999/10003/500"},
         {"<text>Your Title</text>", "<font>Avenir-Heavy</font>", "id=\"3\" value=\"48\""}},
        {"no text ozml: only the extra values", withoutText, {"9999/1/2", "9999/1/3"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto values = entryEffectValues(entry(), style(), std::nullopt, extras, c.info, 3600, 1001, 24000);
        EXPECT_EQ(keys(values), c.keys);
        // The case without text ozml yields just the two extras, so there is no third value to
        // read.
        if (values.size() > 2) {
            EXPECT_EQ(values[0], extras[0]);
            const std::string ozml = text(values[2].data);
            for (const auto& part : c.inText) {
                EXPECT_NE(ozml.find(part), std::string::npos) << part << " in " << ozml;
            }
        }
    }
    // A font name that would close the element is escaped.
    Style hostile = style();
    hostile.fontPostScript = "</font><x>";
    const auto values = entryEffectValues(entry(), hostile, std::nullopt, {}, templateInfo(), 3600, 1001, 24000);
    EXPECT_NE(text(values[0].data).find("<font>&lt;/font&gt;&lt;x&gt;</font>"), std::string::npos);
}

// With n words the curve rises by 1/n at each word. It normally starts at 1/n and ends at 1; with
// perWordStartsAtZero it starts at 0 and ends one step short. For three words that gives 1/3, 2/3
// and 1, written with six decimals.
TEST(FCPTitleEffectValues, PerWordCurveStepsAtEachWord) {
    struct Case {
        const char* name;
        std::vector<double> starts;
        bool startsAtZero;
        std::vector<std::string> values;
        std::string initial;
    };
    const Case cases[] = {
        {"four words", {10, 10.5, 11, 11.5}, false, {"0.25", "0.5", "0.75", "1"}, "0.25"},
        {"four words from zero", {10, 10.5, 11, 11.5}, true, {"0", "0.25", "0.5", "0.75"}, "0"},
        {"three words", {10, 10.5, 11}, false, {"0.333333", "0.666667", "1"}, "0.333333"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TemplateInfo info = templateInfo();
        // With the text parameter gone the curve is the only value left, so it can be read at
        // index 0.
        info.textOzml.reset();
        info.wordsInKeyPath = "9999/12/77";
        info.perWordStartsAtZero = c.startsAtZero;
        const auto values = entryEffectValues(entry(c.starts), style(), std::nullopt, {}, info, 3600, 1001, 24000);
        ASSERT_EQ(keys(values), std::vector<std::string>{"9999/12/77"});
        const std::string ozml = text(values[0].data);
        EXPECT_EQ(ozml.substr(0, ozml.find("<parameter")), OzmlSnippet::channelHeader(OzmlSnippet::kValueChannelFactory));
        // The parameter id is the last part of the key path, 77 from 9999/12/77. The curve's
        // default and value both equal the first keypoint's value, and there is one keypoint per
        // word.
        EXPECT_NE(ozml.find("<parameter name=\"Words In\" id=\"77\" factoryID=\"1\">\n\t<flags>12901679376</flags>\n"
                            "\t<curve type=\"1\" default=\"" +
                            c.initial + "\" value=\"" + c.initial + "\">\n\t\t<numberOfKeypoints>" +
                            std::to_string(c.starts.size()) + "</numberOfKeypoints>\n\t\t<min>0</min>\n\t\t<max>1</max>\n"),
                  std::string::npos)
            << ozml;
        // Each search begins where the previous value was found, so the values must appear in
        // rising order and not merely somewhere in the text.
        std::size_t at = 0;
        for (const auto& value : c.values) {
            at = ozml.find("\t\t\t<value>" + value + "</value>\n", at);
            EXPECT_NE(at, std::string::npos) << value;
        }
        EXPECT_TRUE(ozml.ends_with("\t\t</keypoint>\n\t</curve>\n</parameter>\n</ozml>\n"));
    }
}

TEST(FCPTitleEffectValues, PerWordKeypointTimesAndIds) {
    TemplateInfo info;
    info.wordsInKeyPath = "9999/12/77";
    // 0.5 s into the title, which starts at 3600 s: the frame nearest 3600.5 s at 1001/24000.
    auto values = entryEffectValues(entry({10.5}), style(), std::nullopt, {}, info, 3600, 1001, 24000);
    ASSERT_EQ(values.size(), 1u);
    // 3600.5 s times 24000/1001 is about 86325.67 frames, which rounds to 86326. Cutting off the
    // fraction would give 86325 and fail here.
    EXPECT_NE(text(values[0].data).find("\t\t\t<time>" + std::to_string(86326LL * 1001) + " 24000 1 0</time>\n"),
              std::string::npos);

    // A path of slashes alone has no last part to take an id from, so the id falls back to 100.
    info.wordsInKeyPath = "///";
    // The name goes into an attribute, where quotes must be escaped as well, unlike in the title's
    // text element.
    info.wordsInParamName = "Reveal & \"Pop\"";
    values = entryEffectValues(entry({10.5}), style(), std::nullopt, {}, info, 3600, 1001, 24000);
    EXPECT_NE(text(values[0].data).find("<parameter name=\"Reveal &amp; &quot;Pop&quot;\" id=\"100\""),
              std::string::npos);

    // No word starts, or no per-word parameter: no curve.
    EXPECT_TRUE(entryEffectValues(entry(), style(), std::nullopt, {}, info, 3600, 1001, 24000).empty());
    // Word starts are given this time, so the missing key path alone must suppress the curve.
    info.wordsInKeyPath.reset();
    EXPECT_TRUE(entryEffectValues(entry({10.5}), style(), std::nullopt, {}, info, 3600, 1001, 24000).empty());
}

TEST(FCPTitleEffectValues, ReplaceAttributeValueOnlyAfterTheAnchor) {
    struct Case {
        const char* name;
        std::string ozml;
        std::string expected;
    };
    // The first case has the same attribute on both sides of the anchor: the 1 before it stays and
    // the 9 after it becomes 48. Where the anchor, the attribute or the closing quote is missing,
    // the string must come back unchanged. An empty value still counts as a value and is filled.
    const Case cases[] = {
        {"after the anchor", "value=\"1\" <a name=\"Size\" value=\"9\"/>", "value=\"1\" <a name=\"Size\" value=\"48\"/>"},
        {"no anchor", "<a value=\"9\"/>", "<a value=\"9\"/>"},
        {"no attribute after the anchor", "value=\"1\" name=\"Size\"", "value=\"1\" name=\"Size\""},
        {"no closing quote", "name=\"Size\" value=\"9", "name=\"Size\" value=\"9"},
        {"empty value", "name=\"Size\" value=\"\"", "name=\"Size\" value=\"48\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string ozml = c.ozml;
        replaceAttributeValue(ozml, "name=\"Size\"", "value", "48");
        EXPECT_EQ(ozml, c.expected);
    }
}
