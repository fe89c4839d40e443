/*
 * Checks how transcribed words become timed captions: word clean-up, splitting into lines and
 * captions, placement on the timeline, and the later repairs of gaps, overlaps and short captions.
 * Helpers build rows of evenly spaced words and styles that leave the text alone, so each test
 * changes just what it is about. Break positions are word indexes within a row, and words carry
 * media times that a clip maps to timeline times. The last test covers the SRT output.
 */
#include "Vantrel_Quen_FCP/Captions/CaptionBuilder.hpp"

#include "Platform/XML/XMLDocument.hpp"
#include "Vantrel_Quen_FCP/FCPXML/FCPXMLParser.hpp"

#include <gtest/gtest.h>

using namespace vantrel;
using namespace vantrel::CaptionBuilder;
using Lines = std::vector<std::string>;

namespace {

// Words a quarter second apart, each lasting 0.2 s, starting at `start`.
std::vector<StoredWord> words(const std::vector<std::string>& texts, float start = 0) {
    std::vector<StoredWord> result;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        // Each word ends 0.05 s before the next one starts, well below the 0.3 s that counts as a
        // pause, so these rows hold no natural pause unless a test makes one.
        const float at = start + 0.25f * static_cast<float>(i);
        result.push_back({texts[i], at, at + 0.2f});
    }
    return result;
}

AudioEditRow row(std::vector<StoredWord> rowWords, int clipIndex = 0) {
    AudioEditRow result;
    // Selects the entry of the clip list that places the row. Many tests pass an empty list, and
    // the words then keep their own times.
    result.clipIndex = clipIndex;
    result.clipName = "Clip " + std::to_string(clipIndex);
    result.isTranscribed = true;
    result.words = std::move(rowWords);
    return result;
}

CaptionStyleSettings plainStyle(double wordsPerLine, CaptionLineCount lines) {
    CaptionStyleSettings style;
    style.maxWordsPerLine = wordsPerLine;
    style.captionLines = lines;
    // Both clean-ups are off, so the expected lines show the words exactly as given and full stops
    // remain.
    style.censorProfanity = false;
    style.stripPunctuation = false;
    return style;
}

TextStyleSettings smallText() {
    TextStyleSettings text;
    text.textFont = "DejaVuSans";
    // Small enough that the word limit, not the line width, decides the breaks in the tests with
    // short words.
    text.textSize = 40;
    return text;
}

std::vector<Lines> captionLines(const std::vector<CaptionSegment>& segments) {
    std::vector<Lines> result;
    for (const auto& segment : segments) {
        result.push_back(segment.lines);
    }
    return result;
}

CaptionSegment timed(int clip, double start, double end, Lines lines = {"x"}) {
    CaptionSegment segment;
    segment.clipIndex = clip;
    segment.lines = lines;
    // The text takes the first line only, so a test that needs the full text of several lines has
    // to set it.
    segment.text = lines.empty() ? "" : lines.front();
    segment.startTime = start;
    segment.endTime = end;
    return segment;
}

}  // namespace

TEST(CaptionBuilder, CaptionWordTexts) {
    struct Case {
        const char* name;
        const char* word;
        bool censor, strip, keepQuestion, allCaps;
        const char* expected;
    };
    // Censoring keeps the first letter and its case, and drops punctuation even when stripping is
    // off. Stripping works after the outer blanks are trimmed, so removing the last dash of the
    // symbols case leaves a blank at the end. The German sharp s becomes two letters, so
    // upper-casing may lengthen a word.
    const Case cases[] = {
        {"censored, punctuation goes anyway", " shit! ", true, false, false, false, "s---"},
        {"censored short word", "arse", true, true, true, false, "a---"},
        {"censored with all caps", "Fuck,", true, true, true, true, "F---"},
        {"not censored when off", "shit!", false, false, false, false, "shit!"},
        {"strip keeps apostrophes", "don\u2019t won't", false, true, false, false, "don\u2019t won't"},
        {"strip keeps question mark", "why?!", false, true, true, false, "why?"},
        {"strip removes symbols and dashes", "$5\u2026 50% \u2014", false, true, false, false, "5 50 "},
        {"all caps", "stra\u00dfe", false, false, false, true, "STRASSE"},
        {"empty stays empty", "  ", true, true, true, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CaptionStyleSettings style;
        style.censorProfanity = c.censor;
        style.stripPunctuation = c.strip;
        style.keepQuestionMarks = c.keepQuestion;
        style.allCaps = c.allCaps;
        EXPECT_EQ(captionWordText(c.word, style, "en"), c.expected);
    }
}

TEST(CaptionBuilder, WordsPerLineAndLinesPerCaption) {
    const auto six = row(words({"one", "two", "three", "four", "five", "six"}));
    EXPECT_EQ(captionLines(buildSegments({six}, {}, plainStyle(3, CaptionLineCount::one), smallText(), 1920, 1080)),
              (std::vector<Lines>{{"one two three"}, {"four five six"}}));
    // The word limit is per line: two lines of three words hold all six in a single caption.
    EXPECT_EQ(captionLines(buildSegments({six}, {}, plainStyle(3, CaptionLineCount::two), smallText(), 1920, 1080)),
              (std::vector<Lines>{{"one two three", "four five six"}}));
}

TEST(CaptionBuilder, LineWidthFollowsTheFontAndFrame) {
    // At 100 points on a 1080-line frame, 80 percent of 1920 holds only a few long words per line.
    TextStyleSettings large = smallText();
    large.textSize = 100;
    const auto wide = row(words({"extraordinary", "circumstances", "notwithstanding"}));
    const auto segments = buildSegments({wide}, {}, plainStyle(10, CaptionLineCount::two), large, 1920, 1080);
    ASSERT_EQ(segments.size(), 1u);
    EXPECT_EQ(segments[0].lines.size(), 2u);
    // A smaller frame scales the font with it, so the layout stays the same.
    EXPECT_EQ(captionLines(buildSegments({wide}, {}, plainStyle(10, CaptionLineCount::two), large, 960, 540)),
              captionLines(segments));
    // A single word wider than the limit still forms its own line.
    const auto huge = row(words({std::string(60, 'w'), "ok"}));
    // If a word that is too wide were refused, no line could ever take it. It is accepted alone
    // and "ok" moves on.
    EXPECT_EQ(captionLines(buildSegments({huge}, {}, plainStyle(10, CaptionLineCount::one), large, 1920, 1080)).front(),
              Lines{std::string(60, 'w')});
}

TEST(CaptionBuilder, NaturalAndManualBreaks) {
    // Seven words fit one caption, more follow: the full stop of the third word ends it.
    auto sentence = row(words({"we", "went", "home.", "then", "we", "ate", "dinner", "and", "slept"}));
    const auto style = plainStyle(7, CaptionLineCount::one);
    EXPECT_EQ(captionLines(buildSegments({sentence}, {}, style, smallText(), 1920, 1080)).front(),
              Lines{"we went home."});

    // A full stop on the first word comes before the half-way word and is not considered.
    auto early = row(words({"yes.", "we", "went", "home", "then", "we", "ate", "dinner"}));
    // The caption therefore fills up to its seven words and leaves "dinner" for the next.
    EXPECT_EQ(captionLines(buildSegments({early}, {}, style, smallText(), 1920, 1080)).front(),
              (Lines{"yes. we went home then we ate"}));

    // A pause longer than 0.3 s scores above a comma.
    auto pause = row(words({"one", "two,", "three", "four", "five", "six", "seven", "eight"}));
    // The fourth word now ends at 0.8 and the fifth starts at 1.2, a pause of 0.4 s. The break
    // falls there and not after "two,".
    pause.words[3].end = 0.8f;
    pause.words[4].start = 1.2f;
    EXPECT_EQ(captionLines(buildSegments({pause}, {}, style, smallText(), 1920, 1080)).front(),
              (Lines{"one two, three four"}));

    // A manual break strictly inside the caption ends it before that word.
    auto manual = row(words({"a", "b", "c", "d", "e", "f"}));
    // A break is the index of the word that starts the next caption. The limit of ten words would
    // otherwise keep all six together.
    manual.captionBreaks = {2};
    EXPECT_EQ(captionLines(buildSegments({manual}, {}, plainStyle(10, CaptionLineCount::one), smallText(), 1920, 1080)),
              (std::vector<Lines>{{"a b"}, {"c d e f"}}));
}

TEST(CaptionBuilder, RowsAndClipOffsets) {
    FCPXMLParser::AudioClip clip;
    // Media time 4 plays at timeline time 10, so the words move by 6: the first from 0 to 6.0 and
    // the second from 0.25 to 6.25.
    clip.start = 10;
    clip.sourceStart = 4;
    auto edited = row(words({"old", "words"}));
    edited.editedWords = words({"new", "words"});
    auto emptyEdit = row(words({"ignored"}));
    // An edit that is present but empty means that all words were removed. It must not fall back
    // to the transcribed words, or deleted text would return.
    emptyEdit.editedWords = std::vector<StoredWord>{};
    auto header = row(words({"header"}));
    header.isHeader = true;
    auto untranscribed = row(words({"pending"}));
    untranscribed.isTranscribed = false;
    const auto segments =
        buildSegments({header, edited, emptyEdit, untranscribed}, {clip}, plainStyle(5, CaptionLineCount::one), smallText(),
                      1920, 1080);
    // Just the edited row is left: the header, the emptied row and the row without a transcription
    // give no captions.
    ASSERT_EQ(segments.size(), 1u);
    EXPECT_EQ(segments[0].text, "new words");
    EXPECT_DOUBLE_EQ(segments[0].startTime, 6.0);
    EXPECT_NEAR(segments[0].wordStarts[1], 6.25, 1e-6);
    EXPECT_TRUE(predictedBreaks(emptyEdit, plainStyle(5, CaptionLineCount::one), smallText(), 1920, 1080).empty());
}

// Words are heard in media time; a clip retimed to twice the speed from its second second on shows
// them where it plays them on the timeline.
TEST(CaptionBuilder, RetimedClipShowsWordsWhereItPlaysThem) {
    const auto clips = FCPXMLParser::audioClips(
        XMLDocument::parse(R"(<fcpxml><resources><format id="f" frameDuration="1/30s"/>)"
                           R"(<asset id="a" hasAudio="1"><media-rep src="file:///a.wav"/></asset></resources>)"
                           R"(<project><sequence format="f"><spine><asset-clip ref="a" offset="10s" start="1s" duration="2s">)"
                           R"(<timeMap><timept time="1s" value="1s"/><timept time="3s" value="5s"/></timeMap>)"
                           R"(</asset-clip></spine></sequence></project></fcpxml>)"),
        false);
    ASSERT_EQ(clips.size(), 1u);
    const std::vector<StoredWord> heard{{"first", 1.0f, 1.5f}, {"second", 3.0f, 4.5f}};
    const auto segments = buildSegments({row(heard)}, clips, plainStyle(1, CaptionLineCount::one), smallText(), 1920, 1080);
    ASSERT_EQ(segments.size(), 2u);
    EXPECT_NEAR(segments[0].startTime, 10.0, 1e-6);
    EXPECT_NEAR(segments[1].startTime, 11.0, 1e-6);
    EXPECT_NEAR(segments[1].endTime, 11.75, 1e-6);
}

// Fitting to CEA-608 rows pools weak captions of one sentence, but never the end of one sentence
// with the next, nor the words on both sides of a break the user set.
TEST(CaptionBuilder, CEA608FittingKeepsSentencesAndManualBreaksApart) {
    auto broken = row(words({"alpha", "beta", "gamma", "delta"}, 5));
    broken.captionBreaks = {2};
    const auto segments = buildSegments({row(words({"a1", "b2", "c3", "d4", "e5", "f6", "g7"})),
                                         row(words({"h8", "i9"}, 3)), broken},
                                        {}, plainStyle(3, CaptionLineCount::one), smallText(), 1920, 1080);
    // Three captions come from the seven words, one from the short row and two from the row with
    // the break.
    ASSERT_EQ(segments.size(), 6u);
    // Lines are wrapped first and then fitted, both with 32 characters and one row. The first
    // seven words take 20 characters, and "h8 i9" would bring them to 26, so it is not the length
    // that keeps them apart. The same holds for the last row, whose four words would need 22.
    const auto fitted = fitSegments(wrapLines(segments, 32, 1), 32, 1, 3);
    EXPECT_EQ(captionLines(fitted),
              (std::vector<Lines>{{"a1 b2 c3 d4 e5 f6 g7"}, {"h8 i9"}, {"alpha beta"}, {"gamma delta"}}));
}

TEST(CaptionBuilder, PredictedBreaksAndCharacterLimits) {
    const auto six = row(words({"one", "two", "three", "four", "five", "six"}));
    // The start of the row and its end are not breaks, so three captions give two indexes.
    EXPECT_EQ(predictedBreaks(six, plainStyle(2, CaptionLineCount::one), smallText(), 1920, 1080), (std::set<int>{2, 4}));

    auto tens = row({{std::string(10, 'a'), 0, 1}, {std::string(10, 'b'), 1, 2}, {std::string(10, 'c'), 2, 3},
                     {std::string(5, 'd'), 3, 4}});
    // Three words of ten with two blanks are exactly 32 characters and still fit. The fourth would
    // make 38, so the break comes before index 3.
    EXPECT_EQ(addCharacterLimitBreaks(tens, {}, 32), std::set<int>{3});
    // With a break already at 1 the remaining words need 10 + 1 + 10 + 1 + 5 = 27 characters, so
    // no further break is added.
    EXPECT_EQ(addCharacterLimitBreaks(tens, {1}, 32), std::set<int>{1});
}

TEST(CaptionBuilder, TimeCleanUps) {
    // A 0.1 s caption absorbs its close neighbour of the same clip; one without is lengthened.
    auto merged = mergeShortSegments({timed(0, 0, 0.1, {"a"}), timed(0, 0.2, 1.0, {"b"}), timed(1, 2.0, 2.05, {"c"})}, 2);
    ASSERT_EQ(merged.size(), 2u);
    EXPECT_EQ(merged[0].lines, (Lines{"a", "b"}));
    EXPECT_DOUBLE_EQ(merged[0].endTime, 1.0);
    // The last caption belongs to another clip and has no neighbour to join, so its 0.05 s grow to
    // 0.15 s.
    EXPECT_DOUBLE_EQ(merged[1].endTime, 2.15);
    // Over the line limit the touching lines join.
    EXPECT_EQ(mergeShortSegments({timed(0, 0, 0.1, {"a"}), timed(0, 0.1, 1.0, {"b", "c"})}, 2)[0].lines,
              (Lines{"a b", "c"}));

    auto small = closeSmallGaps({timed(0, 0, 1), timed(0, 1.1, 2), timed(1, 2.1, 3), timed(1, 3.5, 4)});
    // The earlier caption is extended to the start of the next; the gap of 0.1 s is closed.
    EXPECT_DOUBLE_EQ(small[0].endTime, 1.1);
    EXPECT_DOUBLE_EQ(small[1].endTime, 2.0) << "another clip";
    EXPECT_DOUBLE_EQ(small[2].endTime, 3.0) << "gap above 0.15 s";

    // Unlike the small-gap step, this one sorts by start time, crosses clip borders and closes a
    // gap of any size, here the four seconds from 1 to 5.
    auto closed = closeGaps({timed(1, 5, 6), timed(0, 0, 1)});
    EXPECT_EQ(closed[0].clipIndex, 0);
    EXPECT_DOUBLE_EQ(closed[0].endTime, 5.0);

    auto trimmed = trimOverlapsWithinClip({timed(0, 2, 4), timed(1, 0, 5), timed(0, 2, 3), timed(0, 1, 2.5)});
    // The result keeps the input order although neighbours are found by start time. Index 3 starts
    // first in clip 0 and is cut from 2.5 to 2.0, where the next captions of that clip start.
    // Index 1 overlaps them all but is in another clip and stays whole.
    EXPECT_DOUBLE_EQ(trimmed[3].endTime, 2.0);
    EXPECT_DOUBLE_EQ(trimmed[0].endTime, 2.0) << "same start: zero duration, never before its start";
    EXPECT_DOUBLE_EQ(trimmed[1].endTime, 5.0);

    // Overlaps count across clips, but with a small tolerance: 0.0005 s passes and 0.002 s does
    // not.
    EXPECT_FALSE(hasOverlaps({timed(0, 0, 1), timed(1, 0.9995, 2)}));
    EXPECT_TRUE(hasOverlaps({timed(0, 0, 1), timed(1, 0.998, 2)}));
    EXPECT_FALSE(hasOverlaps({}));
}

TEST(CaptionBuilder, SRTText) {
    auto first = timed(0, 3723.25, 3725.5, {"Hello", "world"});
    // The helper copied just "Hello", so the two-line text is set by hand.
    first.text = "Hello\nworld";
    const auto text = srtText({timed(0, 4.1, 5, {"second"}), first});
    // Milliseconds are cut off and not rounded: 4.1 is stored slightly below its written value and
    // gives 099. The second start, 3723.25 s, is 1 hour, 2 minutes and 3.25 seconds. A blank line
    // separates entries, but none follows the last.
    EXPECT_EQ(text, "1\n00:00:04,099 --> 00:00:05,000\nsecond\n\n2\n01:02:03,250 --> 01:02:05,500\nHello\nworld\n");
    EXPECT_EQ(srtTimestamp(1.001), "00:00:01,000");
    // Negative times are held at zero, and the hours on the next line may grow past two digits.
    EXPECT_EQ(srtTimestamp(-3), "00:00:00,000");
    EXPECT_EQ(srtTimestamp(360000), "100:00:00,000");
    EXPECT_EQ(srtText({}), "");
}
