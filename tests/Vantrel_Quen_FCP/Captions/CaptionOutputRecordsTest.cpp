/*
 * Checks the small records around caption output: SRT cues, style settings and their saved
 * defaults, profanity lists, format and role strings, and frame rate lookup. Most readers here
 * answer unusable input with an empty optional, while loading defaults falls back to built-in
 * values and an unknown frame duration falls back to 30 fps. Tests that need files write them into
 * a temporary folder first and construct the reading object afterwards, since that is when the
 * defaults are read.
 */
#include "Vantrel_Quen_FCP/CaptionData/CaptionFormat.hpp"
#include "Vantrel_Quen_FCP/Captions/CaptionStyleSettings.hpp"
#include "Vantrel_Quen_FCP/Captions/Framerate.hpp"
#include "Vantrel_Quen_FCP/Captions/ProfanityFilter.hpp"
#include "Vantrel_Quen_FCP/Captions/SRTCue.hpp"
#include "tests/Support/TemporaryFolder.hpp"

#include <fstream>
#include <gtest/gtest.h>

using namespace vantrel;
using vantrel::testing::ScopedEnvironment;
using vantrel::testing::TemporaryFolder;

TEST(SRTCue, ReadsWhatEditorsWrite) {
    // One file mixes CRLF with LF, a dot with a comma before the fraction, and cue numbers that
    // are out of order. Of its six cues three are dropped: one has coordinates after its end time,
    // one has times of two pieces instead of three, and one has no text left once its tags are
    // gone.
    const std::string file =
        "2\r\n00:00:05.500 --> 00:00:07,000\r\n<i>Second</i> {\\an8}cue\r\nline two\r\n\r\n"
        "0:0:1,000 --> 0:0:2,000\n  spaced  \n\n"
        "7\n00:00:03,000 --> 00:00:04,000 X1:100 Y1:200\nbad coordinates\n\n"
        "8\n00:03,000 --> 00:04,000\ntwo pieces\n\n"
        "9\n00:00:08,000 --> 00:00:09,000\n<b></b>\n\n"
        "10\n00:00:01,000 --> 00:00:01,500\nsame start, later in file\n";
    const auto cues = SRTCue::parse(file);
    ASSERT_EQ(cues.size(), 3u);
    // Cues come back sorted by start time, and the two that start at 1.0 keep their order in the
    // file. Spaces around the text are kept.
    EXPECT_EQ(cues[0].text, "  spaced  ");
    EXPECT_DOUBLE_EQ(cues[0].startTime, 1.0);
    EXPECT_EQ(cues[1].text, "same start, later in file");
    // The tags and the brace code are removed and the line break becomes one space.
    EXPECT_EQ(cues[2].text, "Second cue line two");
    EXPECT_DOUBLE_EQ(cues[2].startTime, 5.5);

    // Three line feeds before a numbered cue leave its number as the time line: skipped.
    EXPECT_TRUE(SRTCue::parse("1\n00:00:01,000 --> 00:00:02,000\na\n\n\n2\n00:00:03,000 --> 00:00:04,000\nb\n").size() == 1);
    // 1 × 3600 + 2 × 60 + 3.25 = 3723.25; spaces around the timestamp are ignored.
    EXPECT_EQ(SRTCue::parseTimestamp(" 01:02:03,250 "), 3723.25);
    EXPECT_EQ(SRTCue::parseTimestamp("02:03,250"), std::nullopt);
    EXPECT_EQ(SRTCue::parseTimestamp("aa:02:03"), std::nullopt);
}

// A time before zero or not finite is no time a cue can have: the timestamp does not read, and its
// cue is skipped like any other unreadable cue.
TEST(SRTCue, RefusesSignedAndNonFiniteTimes) {
    // The sign itself is refused, not just a negative total: \"-0:0:5\" would add up to 5 s and
    // still does not read.
    for (const char* timestamp : {"-1:0:0", "0:-1:30", "00:00:-0,500", "-0:0:5", "inf:0:0", "0:0:nan", "0:0:-inf"}) {
        EXPECT_EQ(SRTCue::parseTimestamp(timestamp), std::nullopt) << timestamp;
    }
    // 1e306 hours fits in a double, but times 3600 it is 3.6e309, above the largest double of
    // about 1.8e308. The check therefore has to look at the total, not only at each piece.
    EXPECT_EQ(SRTCue::parseTimestamp("1" + std::string(306, '0') + ":00:00"), std::nullopt)
        << "hours whose seconds no double holds";
    EXPECT_EQ(SRTCue::parseTimestamp("+0:0:1,5"), 1.5) << "a plus sign changes nothing";
    // A bad start and a bad end each drop their own cue only; reading goes on with the cue that
    // follows.
    const auto cues = SRTCue::parse("1\n-1:0:0 --> 0:0:2,000\nbefore zero\n\n"
                                    "2\n0:0:1,000 --> -0:0:3\nends before zero\n\n"
                                    "3\n0:0:4,000 --> 0:0:5,000\nkept\n");
    ASSERT_EQ(cues.size(), 1u);
    EXPECT_EQ(cues[0].text, "kept");
}

// Markup goes, also where it opens on one line and closes on the next (else it would vanish only
// when the exported file is read again); text that merely holds angle brackets or braces stays,
// so stripping never takes text that is not markup.
TEST(SRTCue, OnlyMarkupIsRemoved) {
    struct Case {
        const char* name;
        std::string lines;
        std::optional<std::string> text;  // nothing: the cue is skipped
    };
    // Line breaks become single spaces, so a JSON line that is indented by one space shows two
    // spaces in the expected text. A tag has to be recognised across a break, yet \"< 6\" on one
    // line and \"7 >\" on the next must not be taken for one.
    const Case cases[] = {
        {"italics split over two lines", "<i>Hello\nworld</i>", "Hello world"},
        {"a tag opened on one line, closed on the next", "<font\ncolor=red>Hi", "Hi"},
        {"brace override codes", "{\\an8}Top {\\i1}line{\\i0}", "Top line"},
        {"a WebVTT cue timestamp", "<00:00:01.500>Karaoke <00:01.750>words", "Karaoke words"},
        {"a JSON block", "{\n \"type\": \"WebPage\",\n \"url\": \"https://example.org/page\"\n}",
         "{  \"type\": \"WebPage\",  \"url\": \"https://example.org/page\" }"},
        {"a JSON object on one line", "{\"a\": 1}", "{\"a\": 1}"},
        {"< and > as text on different lines", "5 < 6\nbut 7 > 3", "5 < 6 but 7 > 3"},
        {"< and > as text on one line", "5 < 6 but 7 > 3", "5 < 6 but 7 > 3"},
        {"only tags", "<b></b>", std::nullopt},
        {"a tag split over two lines and nothing else", "<i\n>", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The number and times are well formed in each case, so a missing cue can only come from
        // the text under test.
        const auto cues = SRTCue::parse("1\n00:02:00,100 --> 00:02:07,342\n" + c.lines + "\n");
        if (!c.text) {
            EXPECT_TRUE(cues.empty());
            // There is no cue to index and no expected text to dereference, so the checks below
            // must not run.
            continue;
        }
        ASSERT_EQ(cues.size(), 1u);
        EXPECT_EQ(cues[0].text, *c.text);
        // What is kept reads the same when the exported file is read again.
        ASSERT_EQ(SRTCue::parse("1\n00:00:01,000 --> 00:00:02,000\n" + cues[0].text + "\n").size(), 1u);
    }
}

TEST(SRTCue, JSONFormNeedsEveryKey) {
    const SRTCue cue{1.5, 2.5, "hi"};
    EXPECT_EQ(SRTCue::fromJSON(cue.toJSON())->text, "hi");
    // With endTime absent the whole object is refused; no default takes its place.
    EXPECT_EQ(SRTCue::fromJSON(nlohmann::json{{"startTime", 1}, {"text", "x"}}), std::nullopt);
}

TEST(CaptionStyleSettings, JSONFormsAndDefaultsFiles) {
    const CaptionStyleSettings defaults;
    EXPECT_EQ(captionStyleSettingsFromJSON(toJSON(defaults)), defaults);
    auto fractional = toJSON(defaults);
    // The fraction is stored as it is. exportSRT in the export test cuts it to a whole number when
    // it passes the value on, so 4.7 counts as 4 words there.
    fractional["maxWordsPerLine"] = 4.7;
    EXPECT_EQ(captionStyleSettingsFromJSON(fractional)->maxWordsPerLine, 4.7);
    auto badLines = toJSON(defaults);
    // An unknown line count name refuses the whole object, as a missing key does.
    badLines["captionLines"] = "three";
    EXPECT_EQ(captionStyleSettingsFromJSON(badLines), std::nullopt);
    auto missing = toJSON(defaults);
    missing.erase("noGaps");
    EXPECT_EQ(captionStyleSettingsFromJSON(missing), std::nullopt);

    TextStyleSettings other;
    other.textFont = "DejaVuSans";
    // The record must differ from the defaults, or the save and reload at the end would pass
    // without reading anything.
    EXPECT_NE(other, TextStyleSettings{});
    EXPECT_EQ(textStyleSettingsFromJSON(toJSON(other)), other);

    TemporaryFolder data;
    // Both defaults classes must be constructed after this line, so that they look in the
    // temporary folder and not in the user's own data folder.
    ScopedEnvironment environment("XDG_DATA_HOME", data.path().string());
    EXPECT_EQ(CaptionStyleDefaults().settings, CaptionStyleSettings{});
    std::filesystem::create_directories(data / "Vantrel");
    std::ofstream(data / "Vantrel" / CaptionStyleDefaults::kFileName) << missing.dump();
    EXPECT_EQ(CaptionStyleDefaults().settings, CaptionStyleSettings{}) << "one missing key ignores the whole file";

    TextStyleDefaults store;
    store.settings = other;
    store.save();
    // A second object does the reading, which shows that the values went through the file and were
    // not just kept in memory.
    EXPECT_EQ(TextStyleDefaults().settings, other);
}

// A settings file can hold any number; what is read is what the controls could have set.
TEST(CaptionStyleSettings, NumbersReadAreClampedToTheirRanges) {
    struct Case { const char* key; double stored; double read; };
    // The range is 1 to 10, and a value inside it such as 4.7 is not rounded.
    const Case captionCases[] = {{"maxWordsPerLine", 1e10, 10}, {"maxWordsPerLine", 1e308, 10},
                                 {"maxWordsPerLine", 0, 1}, {"maxWordsPerLine", -3, 1}, {"maxWordsPerLine", 4.7, 4.7}};
    for (const Case& c : captionCases) {
        SCOPED_TRACE(std::string(c.key) + " " + std::to_string(c.stored));
        auto json = toJSON(CaptionStyleSettings{});
        json[c.key] = c.stored;
        EXPECT_EQ(captionStyleSettingsFromJSON(json)->maxWordsPerLine, c.read);
    }
    // Sizes run from 10 to 200, widths from 10 to 100 percent and the vertical position from 0 to
    // 100. The colour cases test 1 as the upper limit and 0 as the lower.
    const Case textCases[] = {{"textSize", 1e9, 200},       {"textSize", 2, 10},        {"textWidthPercent", 500, 100},
                              {"textWidthPercent", 0, 10},  {"textYPosition", -20, 0},  {"textYPosition", 150, 100},
                              {"textColorR", 2, 1},         {"textColorA", -1, 0},      {"textSize", 64.5, 64.5}};
    for (const Case& c : textCases) {
        SCOPED_TRACE(std::string(c.key) + " " + std::to_string(c.stored));
        auto json = toJSON(TextStyleSettings{});
        json[c.key] = c.stored;
        // The settings are turned back into JSON so that the key in the table can pick the field
        // to compare.
        EXPECT_EQ(toJSON(*textStyleSettingsFromJSON(json))[c.key].get<double>(), c.read);
    }
}

TEST(ProfanityFilter, ListsFromTheBundle) {
    TemporaryFolder bundle;
    std::filesystem::create_directories(bundle / "Profanity");
    // Entries are trimmed and put in lower case, and the blank line gives no entry.
    std::ofstream(bundle / "Profanity" / "en.txt") << "Hello\r\n\r\n  DAMN  \r\n";
    std::ofstream(bundle / "Profanity" / "notes.md") << "not a list";
    // The flat file for \"en\" is passed over because Profanity/en.txt exists. The one for \"de\"
    // has no such rival and is used when that language is asked for.
    std::ofstream(bundle / "profanity_en.txt") << "ignored\n";
    std::ofstream(bundle / "profanity_de.txt") << "mist\n";
    ProfanityFilter filter(bundle.path());
    EXPECT_EQ(filter.profanityWords(std::nullopt), (std::set<std::string>{"hello", "damn"}));
    EXPECT_TRUE(filter.isProfane("Hello!", std::nullopt));
    EXPECT_TRUE(filter.isProfane("!hello?", "en"));
    // Punctuation is stripped at the ends of a word only, so the inner hyphen keeps this from
    // matching \"hello\".
    EXPECT_FALSE(filter.isProfane("hel-lo", "en"));
    EXPECT_TRUE(filter.isProfane("Mist.", "de"));
    // A language without a list makes no word profane and raises no error.
    EXPECT_FALSE(filter.isProfane("anything", "fr"));
    // Only the Profanity folder is listed: \"de\" is missing here although its flat file was just
    // used, and notes.md does not count as a language.
    EXPECT_EQ(filter.availableProfanityLanguages(), std::set<std::string>{"en"});
    EXPECT_TRUE(filter.loadProfanityWords("../en").empty()) << "a language code never leaves the bundle";

    // The shared filter finds the bundle beside the program.
    EXPECT_TRUE(availableProfanityLanguages().contains("en"));
}

TEST(ProfanityFilter, ListsSplitAtEveryKindOfLineEnd) {
    struct Case {
        const char* name;
        std::string contents;
    };
    // The literal is split after \\x85 because a hex escape takes every hex digit that follows,
    // and the \"da\" of \"damn\" would become part of it.
    const Case cases[] = {
        {"carriage returns alone", "Hello\rDAMN\r"},
        {"next line and separators", "hello\xC2\x85" "damn\xE2\x80\xA8\xE2\x80\xA9"},
        {"form feed and vertical tab", "hello\fdamn\v"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryFolder bundle;
        std::filesystem::create_directories(bundle / "Profanity");
        // Binary mode keeps the platform from translating the line ends that are being tested.
        std::ofstream(bundle / "Profanity" / "en.txt", std::ios::binary) << c.contents;
        EXPECT_EQ(ProfanityFilter(bundle.path()).loadProfanityWords("en"), (std::set<std::string>{"hello", "damn"}));
    }
}

TEST(CaptionFormat, RawValuesLabelsAndRoles) {
    EXPECT_EQ(captionFormat("cea608"), CaptionFormat::cea608);
    // Raw values match by exact case, so a label such as \"CEA608\" is not a raw value.
    EXPECT_EQ(captionFormat("CEA608"), std::nullopt);
    EXPECT_EQ(captionFormat("ITT"), std::nullopt);
    EXPECT_EQ(captionImportType("Caption"), std::nullopt);
    EXPECT_EQ(captionImportType("subtitles"), CaptionImportType::subtitles);
    EXPECT_EQ(captionRole("en", CaptionFormat::itt), "iTT?captionFormat=iTT.en");
    // The label before the question mark has a hyphen and the captionFormat value has none. The
    // language follows the last dot, and that dot stays even when the language is empty.
    EXPECT_EQ(captionRole("de", CaptionFormat::cea608), "CEA-608?captionFormat=CEA608.de");
    EXPECT_EQ(captionRole("", CaptionFormat::srt), "SRT?captionFormat=SRT.");
}

TEST(Framerate, FrameDurationsMatchExactly) {
    for (auto rate : kAllFramerates) {
        EXPECT_EQ(framerateForFrameDuration(rawValue(rate)), rate) << displayName(rate);
    }
    EXPECT_EQ(framerateForFrameDuration("1001/24000s"), Framerate::fps2398);
    // Lookup compares text, not value. Without the final \"s\" nothing matches, and \"1/24s\"
    // misses too because 24 fps is written \"100/2400s\"; both fall back to 30 fps.
    EXPECT_EQ(framerateForFrameDuration("1001/24000"), Framerate::fps30);
    EXPECT_EQ(framerateForFrameDuration("1/24s"), Framerate::fps30);
    EXPECT_EQ(framerateForFrameDuration(""), Framerate::fps30);
    EXPECT_EQ(rawValue(Framerate::fps24), "100/2400s");
}
