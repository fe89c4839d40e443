/*
 * Checks the caption and title documents that the builder writes, along with its frame arithmetic,
 * escaping and font lookup. Documents are checked in two ways: byte for byte against golden files
 * through expectGolden(), and by parsing them again and reading single attributes by XPath through
 * attribute(). The segment() and wordTemplate() helpers supply the input, and tests change single
 * fields of it to reach an edge case. Two environment variables steer the golden files:
 * VANTREL_TEST_DATA says where they are and VANTREL_UPDATE_GOLDEN makes a run rewrite them. The
 * font expectations need DejaVu Sans Bold to be known to the font catalogue.
 */
#include "Vantrel_Quen_FCP/FCPXML/FCPXMLBuilder.hpp"

#include "Platform/XML/XMLDocument.hpp"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

using namespace vantrel;
using namespace vantrel::FCPXMLBuilder;

namespace {

// Without VANTREL_TEST_DATA the path is relative, so the tests must then run from the directory
// that contains tests/data.
std::filesystem::path writtenFixture(const std::string& name) {
    const char* root = std::getenv("VANTREL_TEST_DATA");
    return std::filesystem::path(root != nullptr ? root : "tests/data") / "FCPXML" / "written" / name;
}

// Compares with a golden document; VANTREL_UPDATE_GOLDEN=1 rewrites the golden instead.
void expectGolden(const std::string& document, const std::string& name) {
    const auto path = writtenFixture(name);
    // Only the presence of the variable is tested, not its value. After a rewrite the comparison
    // below reads back what was just written, so such a run cannot reveal a wrong document; the
    // changed golden itself has to be read.
    if (std::getenv("VANTREL_UPDATE_GOLDEN") != nullptr) {
        // The stream is a temporary and closes at the end of this statement, so the file is
        // complete before it is opened for reading. Binary mode on both sides keeps line endings
        // untouched.
        std::ofstream(path, std::ios::binary) << document;
    }
    std::ifstream file(path, std::ios::binary);
    // A missing golden ends this helper only; the calling test carries on with its other checks.
    ASSERT_TRUE(file) << path;
    std::stringstream golden;
    golden << file.rdbuf();
    EXPECT_EQ(document, golden.str()) << name;
}

// Builds a caption whose text is its lines joined by line feeds, as in "a\tb" and "c" giving
// "a\tb\nc". The separator depends on the text being non-empty so far, so no line feed comes
// first. Lines are not trimmed, and without word starts a title gets no word timing.
CaptionSegment segment(double start, double end, std::vector<std::string> lines, std::vector<double> wordStarts = {}) {
    CaptionSegment caption;
    caption.lines = std::move(lines);
    for (const auto& line : caption.lines) {
        caption.text += (caption.text.empty() ? "" : "\n") + line;
    }
    caption.startTime = start;
    caption.endTime = end;
    caption.wordStarts = std::move(wordStarts);
    return caption;
}

// Reads the attribute from the first node that matches. The two placeholder texts make a failed
// comparison show whether the element or only the attribute was absent, instead of ending the test
// on an empty list.
std::string attribute(const XMLDocument& document, const std::string& xpath, const std::string& name) {
    auto nodes = document.nodesForXPath(xpath);
    if (nodes.empty()) {
        return "(missing)";
    }
    return nodes.front().attribute(name).value_or("(no attribute)");
}

// Has everything that per-word keyframes need; PerWordKeyframes takes away one part at a time to
// show that the keyframes then disappear.
CaptionTemplate wordTemplate() {
    CaptionTemplate title;
    title.name = "Pop Words";
    title.uid = "~/Titles.localized/Vantrel/Pop Words/Pop Words.moti";
    title.supportsPerWordAnimation = true;
    title.wordsInParamName = "Words In";
    title.wordsInKeyPath = "9999/10199/10200/3/1/100";
    return title;
}

}  // namespace

TEST(FCPXMLBuilder, FrameDurationsAndTimes) {
    struct Case {
        const char* frameDuration;
        std::int64_t numerator;
        std::int64_t denominator;
        double seconds;
        const char* time;
    };
    // A time is rounded to whole frames and written as frames times the numerator over the
    // unreduced denominator. One second at 1001/24000s is 23.976 frames, so 24, and 24 x 1001
    // gives 24024/24000s. At 100/2500s, 0.02 s is exactly half a frame and becomes one frame.
    // "50/25s" is not shortened to "2s".
    const Case cases[] = {
        {"1001/24000s", 1001, 24000, 1.0, "24024/24000s"},
        {"1001/24000s", 1001, 24000, 0.0, "0/24000s"},
        {"100/2500s", 100, 2500, 0.02, "100/2500s"},      // half a frame rounds away from zero
        {"100/2500s", 100, 2500, -0.02, "-100/2500s"},
        {"1/25", 1, 25, 2.0, "50/25s"},
        {"25s", 1, 1, 1.4, "1/1s"},                       // no slash: one frame per second
        {"abc/30000s", 1, 30000, 1.0, "30000/30000s"},    // a part that does not parse counts as 1
        {"1.9/2.5s", 1, 2, 1.0, "2/2s"},                  // parts truncate; below 2 becomes 1
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frameDuration);
        const auto [numerator, denominator] = parseFrameDuration(c.frameDuration);
        EXPECT_EQ(numerator, c.numerator);
        EXPECT_EQ(denominator, c.denominator);
        EXPECT_EQ(fcpTime(numerator, denominator, c.seconds), c.time);
    }
}

TEST(FCPXMLBuilder, CaptionDocumentsMatchTheirGoldens) {
    // The segments are deliberately not in time order, and one has spaces around its first line.
    const std::vector<CaptionSegment> segments = {
        segment(4.2, 6.9, {"  and this is the second  ", "caption"}),
        segment(1.0, 2.0, {"Hello, world."}),
        segment(7.0, 7.01, {"Blink"}),  // shorter than half a frame: still one frame
    };
    struct Case {
        CaptionFormat format;
        const char* frameDuration;
        const char* golden;
    };
    const Case cases[] = {
        {CaptionFormat::srt, "1001/24000s", "captions-srt-23.976.fcpxml"},
        {CaptionFormat::itt, "100/2500s", "captions-itt-25.fcpxml"},
        {CaptionFormat::cea608, "1001/30000s", "captions-cea608-29.97.fcpxml"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.golden);
        const std::string document = captionsDocument(segments, 1920, 1080, c.frameDuration, captionRole("en", c.format), c.format);
        expectGolden(document, c.golden);
        // The editing host's parser must accept it: read it back.
        const auto parsed = XMLDocument::parse(document);
        // Three captions in, three out: the one of 0.01 s must not vanish.
        EXPECT_EQ(parsed.nodesForXPath("//caption").size(), 3u);
        EXPECT_EQ(attribute(parsed, "//caption[1]/text/text-style", "ref"), "cts1");
    }
}

TEST(FCPXMLBuilder, CaptionTimingAndPlacement) {
    const std::string document = captionsDocument({segment(1.0, 2.0, {"A two-line caption, longer", "short"})}, 1920, 1080,
                                                  "1001/24000s", captionRole("en", CaptionFormat::cea608), CaptionFormat::cea608);
    const auto parsed = XMLDocument::parse(document);
    // One second is 24 frames of 1001/24000 s, hence 24024 for both the offset and the length. The
    // sequence ends four frames after the caption's last frame, 48 + 4 = 52, and 52 x 1001 =
    // 52052.
    EXPECT_EQ(attribute(parsed, "//caption", "offset"), "24024/24000s");
    EXPECT_EQ(attribute(parsed, "//caption", "duration"), "24024/24000s");
    EXPECT_EQ(attribute(parsed, "//sequence", "duration"), "52052/24000s");  // 48 + 4 frames
    EXPECT_EQ(attribute(parsed, "//caption", "role"), "CEA-608?captionFormat=CEA608.en");
    // The first number is 30 minus the characters of the 26-character line, which gives 4. The
    // second is the row: 14 for two lines, 15 for one.
    EXPECT_EQ(attribute(parsed, "//caption/text", "position"), "4 14");  // 26 characters on two lines

    const std::string wide = captionsDocument({segment(0, 1, {std::string(31, 'x')}), segment(2, 3, {})}, 1920, 1080,
                                              "1001/30000s", "r", CaptionFormat::cea608);
    const auto wideParsed = XMLDocument::parse(wide);
    // Both ends of the column range: 31 characters would give -1 and are held at 0, while a
    // caption without lines gives 30 and still uses row 15.
    EXPECT_EQ(attribute(wideParsed, "//caption[1]/text", "position"), "0 15");
    EXPECT_EQ(attribute(wideParsed, "//caption[2]/text", "position"), "30 15");

    // User-perceived characters, not bytes: "é" written as e + combining accent is one.
    const std::string accents = captionsDocument({segment(0, 1, {"cafe\u0301 cafe\u0301"})}, 1920, 1080, "1001/30000s",
                                                 "r", CaptionFormat::cea608);
    // The text has 9 perceived characters, so 30 - 9 = 21. Counting code points would find 11 and
    // give 19; counting UTF-8 bytes would find 13 and give 17.
    EXPECT_EQ(attribute(XMLDocument::parse(accents), "//caption/text", "position"), "21 15");
}

TEST(FCPXMLBuilder, NothingToWriteGivesTheEmptyDocument) {
    const std::string empty = emptyDocument(1280, 720, "1001/30000s");
    // Both writers must return exactly what emptyDocument() writes, not a document with an empty
    // sequence of their own. For titles, two lanes without captions count as nothing too, even
    // with a template present.
    EXPECT_EQ(captionsDocument({}, 1280, 720, "1001/30000s", "r", CaptionFormat::srt), empty);
    EXPECT_EQ(titlesDocument({{}, {}}, TextStyleSettings{}, 1280, 720, "1001/30000s", wordTemplate(), {}, false, {}, "r"), empty);
    EXPECT_NE(empty.find("<fcpxml version=\"1.14\">"), std::string::npos);
    // No system identifier: a bare file name would send a validating reader beside the document.
    EXPECT_NE(empty.find("<!DOCTYPE fcpxml>"), std::string::npos);
    EXPECT_FALSE(empty.ends_with("\n"));
    expectGolden(empty, "empty-29.97.fcpxml");
}

TEST(FCPXMLBuilder, TitleDocumentsMatchTheirGoldens) {
    // The style values are chosen to be awkward: a size with a fraction, a position whose
    // difference from 50 is not exact in binary, and a colour part small enough to be printed with
    // an exponent.
    TextStyleSettings style;
    style.textSize = 62.8;
    style.textYPosition = 62.3;
    style.textFont = "DejaVuSans-Bold";
    style.textColorR = 1;
    style.textColorG = 0.5;
    style.textColorB = 0.00001;
    style.textColorA = 1;
    const std::vector<std::vector<CaptionSegment>> lanes = {
        {segment(3.0, 4.0, {"Third"}, {3.0, 3.5}), segment(1.0, 2.0, {"First words here"}, {1.0, 1.2, 1.5, 1.8}),
         segment(2.0005, 3.0, {"Touching"}, {2.0005})},
        {segment(1.5, 2.5, {"Second lane"})},
    };
    const std::vector<PublishedParamEntry> parameters = {{"Outline", "9999/1/2", "1"}, {"Size", "9999/1/3", "0.75"}};
    struct Case {
        const char* frameDuration;
        bool startsAtZero;
        const char* golden;
    };
    const Case cases[] = {
        {"100/2500s", false, "titles-25.fcpxml"},
        {"1001/30000s", true, "titles-29.97-starts-at-zero.fcpxml"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.golden);
        const std::string document = titlesDocument(lanes, style, 3840, 2160, c.frameDuration, wordTemplate(), parameters,
                                                    c.startsAtZero, {{"bold", "1"}}, "subtitles.subtitles-1");
        expectGolden(document, c.golden);
        const auto parsed = XMLDocument::parse(document);
        EXPECT_EQ(parsed.nodesForXPath("//title").size(), 4u);
        // Style numbers run on across lanes: the first lane uses up three, so the only title of
        // lane 2 refers to ts4.
        EXPECT_EQ(attribute(parsed, "//title[@lane='2']/text/text-style", "ref"), "ts4");
        // The vertical position is the setting minus 50, with one decimal: 62.3 becomes 12.3.
        EXPECT_EQ(attribute(parsed, "//title[1]/adjust-transform", "position"), "0 12.3");
        // Whole numbers keep a decimal part, and 0.00001 is written as 1e-05.
        EXPECT_EQ(attribute(parsed, "//title[1]/text-style-def/text-style", "fontColor"), "1.0 0.5 1e-05 1.0");
        EXPECT_EQ(attribute(parsed, "//title[1]/text-style-def/text-style", "fontSize"), "62");
        // The setting holds one font name, "DejaVuSans-Bold"; the document needs family and face
        // separately, and the font lookup supplies both.
        EXPECT_EQ(attribute(parsed, "//title[1]/text-style-def/text-style", "font"), "DejaVu Sans");
        EXPECT_EQ(attribute(parsed, "//title[1]/text-style-def/text-style", "fontFace"), "Bold");
    }
}

// Each title lasts until the next when they touch, and at least one frame, as a caption does: a
// title starting in the frame of the one before moves to the frame after.
TEST(FCPXMLBuilder, TitleDurationsMeetTheNextTitleAndLastAFrame) {
    struct Case {
        const char* name;
        double firstEnd;
        double secondStart;
        const char* firstDuration;
        const char* secondOffset;
    };
    // At 25 frames per second the first title starts in frame 25. A second start at 1.52 s is
    // frame 38 and cuts the first title to 38 - 25 = 13 frames. A start at 2.5 s is frame 62.5,
    // rounded to 63, and leaves a gap, so the first keeps its own 25 frames. When both start at
    // 1.0 s, the first gets one frame and the second moves to frame 26.
    const Case cases[] = {
        {"starts 0.0005 s after: runs to it", 2.0, 2.0005, "25/25s", "50/25s"},
        {"overlaps: cut at the next start", 2.0, 1.52, "13/25s", "38/25s"},  // frames 25 to 38
        {"gap of 0.01 s: own rounded duration", 2.0, 2.01, "25/25s", "50/25s"},
        {"gap of 0.5 s", 2.0, 2.5, "25/25s", "63/25s"},
        {"both start in one frame: the second moves a frame", 1.0, 1.0, "1/25s", "26/25s"},
        {"shorter than half a frame", 1.01, 2.5, "1/25s", "63/25s"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto lanes = std::vector<std::vector<CaptionSegment>>{
            {segment(1.0, c.firstEnd, {"one"}), segment(c.secondStart, 3.0, {"two"})}};
        const auto parsed = XMLDocument::parse(
            titlesDocument(lanes, TextStyleSettings{}, 1920, 1080, "1/25s", CaptionTemplate{}, {}, false, {}, "r"));
        EXPECT_EQ(attribute(parsed, "//title[1]", "duration"), c.firstDuration);
        // A title's own clock starts at 90000/25s, or 3600 s, wherever the title lies on the
        // timeline; the keyframe times in PerWordKeyframes count from the same value.
        EXPECT_EQ(attribute(parsed, "//title[1]", "start"), "90000/25s");
        EXPECT_EQ(attribute(parsed, "//title[2]", "offset"), c.secondOffset);
        EXPECT_NE(attribute(parsed, "//title[2]", "duration"), "0/25s");
    }
}

TEST(FCPXMLBuilder, PerWordKeyframes) {
    const auto lanes = std::vector<std::vector<CaptionSegment>>{{segment(10.0, 12.0, {"a b c d"}, {10.0, 10.5, 11.0, 11.5})}};
    // Renders the lanes with the given template and lists the keyframes as "value@time" in
    // document order, so one comparison covers values, times and count.
    auto values = [&](const CaptionTemplate& title, bool startsAtZero) {
        const auto parsed = XMLDocument::parse(
            titlesDocument(lanes, TextStyleSettings{}, 1920, 1080, "1/25s", title, {}, startsAtZero, {}, "r"));
        std::vector<std::string> result;
        for (const auto& keyframe : parsed.nodesForXPath("//keyframe")) {
            result.push_back(keyframe.attribute("value").value_or("") + "@" + keyframe.attribute("time").value_or(""));
        }
        return result;
    };
    // Times are relative to the title's start at 10 s: the word at 10.5 s lies 12.5 frames in,
    // rounded to 13, so its keyframe is at 90013. The value is the share of words shown, and the
    // first of four words gives 0.25 at once.
    EXPECT_EQ(values(wordTemplate(), false),
              (std::vector<std::string>{"0.25@90000/25s", "0.5@90013/25s", "0.75@90025/25s", "1@90038/25s"}));
    // With startsAtZero the times stay the same but each value is one word behind, running from 0
    // to 0.75.
    EXPECT_EQ(values(wordTemplate(), true),
              (std::vector<std::string>{"0@90000/25s", "0.25@90013/25s", "0.5@90025/25s", "0.75@90038/25s"}));
    // The key path and the support flag are each required; without either one no keyframe is
    // written, even though the word starts are there.
    CaptionTemplate withoutKeyPath = wordTemplate();
    withoutKeyPath.wordsInKeyPath.reset();
    EXPECT_TRUE(values(withoutKeyPath, false).empty());
    CaptionTemplate withoutSupport = wordTemplate();
    withoutSupport.supportsPerWordAnimation = false;
    EXPECT_TRUE(values(withoutSupport, false).empty());
}

TEST(FCPXMLBuilder, StyleValues) {
    struct Case {
        double size;
        double position;
        const char* fontSize;
        const char* transform;
    };
    // Sizes lose their fraction and do not go below 10: 14.9 becomes 14, but 9.7 becomes 10.
    // Position 50 is the centre, and 40 gives a negative offset.
    const Case cases[] = {{9.7, 50, "10", "0 0.0"}, {14.9, 62.3, "14", "0 12.3"}, {11, 40, "11", "0 -10.0"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fontSize);
        TextStyleSettings style;
        style.textSize = c.size;
        style.textYPosition = c.position;
        const auto parsed = XMLDocument::parse(titlesDocument({{segment(0, 1, {"x"})}}, style, 1920, 1080, "1/25s",
                                                              CaptionTemplate{}, {}, false, {}, "r"));
        EXPECT_EQ(attribute(parsed, "//text-style-def/text-style", "fontSize"), c.fontSize);
        EXPECT_EQ(attribute(parsed, "//adjust-transform", "position"), c.transform);
    }
}

// Texts from transcripts, users and downloaded templates must never add markup to the document.
TEST(FCPXMLBuilder, HostileTextsAreEscapedEverywhere) {
    const std::string hostile = "a & b <i>\"quoted\"</i> 'single'";
    // Would close an attribute and its element and open a param named "evil" if its quotes reached
    // the document unescaped.
    const std::string injection = "\"/><param name=\"evil\" value=\"1";
    CaptionTemplate title = wordTemplate();
    title.name = hostile;
    title.uid = injection;
    title.wordsInParamName = injection;
    title.wordsInKeyPath = injection;
    auto caption = segment(0, 1, {hostile}, {0.0});
    caption.text = hostile;
    const std::vector<PublishedParamEntry> parameters = {{hostile, injection, injection}};
    // Names that are not plain names, or that the text style already has, would break the element.
    const std::vector<TextStyleAttribute> attributes = {
        {"strokeColor", injection}, {"shadowColor", hostile}, {"a b", "1"}, {"x=\"1\" y", "1"}, {"fontSize", "99"},
        {"strokeColor", "again"}};

    const std::string titles = titlesDocument({{caption}}, TextStyleSettings{}, 1920, 1080, "1/25s", title, parameters,
                                              false, attributes, injection);
    const auto parsedTitles = XMLDocument::parse(titles);
    EXPECT_EQ(parsedTitles.nodesForXPath("//param[@name='evil']").size(), 0u);
    const auto textStyle = parsedTitles.nodesForXPath("//text-style-def/text-style").front();
    // The attribute list names strokeColor twice; the first value wins, since a repeated attribute
    // would make the element malformed.
    EXPECT_EQ(textStyle.attribute("strokeColor"), injection);
    EXPECT_EQ(textStyle.attribute("shadowColor"), hostile);
    // The style writes its own fontSize, 100 here, so the extra "99" is dropped and does not
    // override it.
    EXPECT_EQ(textStyle.attribute("fontSize"), "100");
    EXPECT_FALSE(textStyle.attribute("x").has_value());
    EXPECT_EQ(attribute(parsedTitles, "//effect", "name"), hostile);
    EXPECT_EQ(attribute(parsedTitles, "//effect", "uid"), injection);
    EXPECT_EQ(attribute(parsedTitles, "//title", "name"), hostile);
    EXPECT_EQ(attribute(parsedTitles, "//title", "role"), injection);
    // This caption has a word start, so the template's word parameter comes first and the
    // published one is the second param.
    EXPECT_EQ(attribute(parsedTitles, "//title/param[2]", "key"), injection);
    EXPECT_EQ(attribute(parsedTitles, "//title/param[2]", "value"), injection);
    EXPECT_EQ(parsedTitles.nodesForXPath("//title/text/text-style").front().stringValue(), hostile);
    EXPECT_NE(titles.find("'single'"), std::string::npos) << "apostrophes stay as they are";

    const auto parsedCaptions = XMLDocument::parse(captionsDocument({caption}, 1920, 1080, "1/25s", injection, CaptionFormat::srt));
    EXPECT_EQ(attribute(parsedCaptions, "//caption", "role"), injection);
    EXPECT_EQ(attribute(parsedCaptions, "//caption", "name"), hostile);
    EXPECT_EQ(parsedCaptions.nodesForXPath("//caption/text/text-style").front().stringValue(), hostile);
}

// Control characters from an SRT file or a template would make every reader refuse the whole
// document; they are left out, and the characters XML allows stay.
TEST(FCPXMLBuilder, CharactersXMLForbidsAreLeftOut) {
    struct Case {
        const char* name;
        std::string text;
        std::string written;
    };
    // The NUL row passes a length because a plain literal would end at the NUL, which is also why
    // the fields are std::string. The C0 row splits its literal before "b", since b would
    // otherwise be read as part of the hex escape. U+FFFE is removed but its neighbour U+FFFD
    // stays.
    const Case cases[] = {
        {"NUL", std::string("a\0b", 3), "ab"},
        {"C0 controls", "a\x01\x08\x0B\x0C\x0E\x1B\x1F" "b", "ab"},
        {"non-characters U+FFFE and U+FFFF", "a\uFFFEb\uFFFF", "ab"},
        {"bytes that are not UTF-8 become U+FFFD", "caf\xE9 au lait \xC3", "caf\uFFFD au lait \uFFFD"},
        {"allowed neighbours stay", "\u00E9\uFFFD\uFFEF\U0001F600 & <", "\u00E9\uFFFD\uFFEF\U0001F600 & <"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both sides are escaped because the expected text is the plain form; the last row
        // contains & and <. The parsed values below are compared with it directly, as parsing
        // undoes the escaping.
        EXPECT_EQ(escapeXML(c.text), escapeXML(c.written));
        CaptionTemplate title = wordTemplate();
        title.name = c.text;
        auto caption = segment(0, 1, {c.text});
        const std::vector<PublishedParamEntry> parameters = {{c.text, c.text, c.text}};
        const auto titles = XMLDocument::parse(titlesDocument({{caption}}, TextStyleSettings{}, 1920, 1080, "1/25s",
                                                              title, parameters, false, {}, c.text));
        EXPECT_EQ(attribute(titles, "//effect", "name"), c.written);
        EXPECT_EQ(attribute(titles, "//title", "name"), c.written);
        EXPECT_EQ(attribute(titles, "//title", "role"), c.written);
        // Without word starts there is no word parameter, so the published one is the first param
        // here.
        EXPECT_EQ(attribute(titles, "//title/param", "value"), c.written);
        EXPECT_EQ(titles.nodesForXPath("//title/text/text-style").front().stringValue(), c.written);

        const auto captions =
            XMLDocument::parse(captionsDocument({caption}, 1920, 1080, "1/25s", c.text, CaptionFormat::srt));
        EXPECT_EQ(attribute(captions, "//caption", "name"), c.written);
        EXPECT_EQ(attribute(captions, "//caption", "role"), c.written);
        EXPECT_EQ(captions.nodesForXPath("//caption/text/text-style").front().stringValue(), c.written);
    }
    // Tab and line feed are allowed in XML text and stay in a caption's text.
    const auto multiline = XMLDocument::parse(
        captionsDocument({segment(0, 1, {"a\tb", "c"})}, 1920, 1080, "1/25s", "r", CaptionFormat::srt));
    // Element text is the place to check this, as a parser turns a literal tab or line feed in an
    // attribute value into a space.
    EXPECT_EQ(multiline.nodesForXPath("//caption/text/text-style").front().stringValue(), "a\tb\nc");
}

TEST(FCPXMLBuilder, ResolvesFontsOnceThroughTheFontCatalogue) {
    // An unknown name is no error: it comes back whole as the family, with "0 0" as the param
    // value. A known font must therefore differ from "0 0", which is checked below.
    EXPECT_EQ(fontInfo("NoSuchFont-Regular"), (FontInfo{"NoSuchFont-Regular", "Regular", "0 0"}));
    const FontInfo bold = fontInfo("DejaVuSans-Bold");
    EXPECT_EQ(bold.familyName, "DejaVu Sans");
    EXPECT_EQ(bold.faceName, "Bold");
    EXPECT_NE(bold.paramValue, "0 0");
    // Asking again for the same name must give an equal result.
    EXPECT_EQ(fontInfo("DejaVuSans-Bold"), bold);
}
