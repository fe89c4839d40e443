#include "Vantrel_Quen_FCP/Captions/CaptionBuilder.hpp"
#include "Vantrel_Quen_FCP/Captions/CEA608Checker.hpp"

#include <gtest/gtest.h>

using namespace vantrel;
using namespace vantrel::CaptionBuilder;
using Lines = std::vector<std::string>;

namespace {

CaptionSegment caption(int clip, double start, double end, Lines lines, std::vector<double> wordStarts = {}) {
    CaptionSegment segment;
    segment.clipIndex = clip;
    segment.lines = std::move(lines);
    segment.text = segment.lines.empty() ? "" : segment.lines.front();
    segment.startTime = start;
    segment.endTime = end;
    segment.wordStarts = std::move(wordStarts);
    return segment;
}

}  // namespace

TEST(CaptionLineFitting, WrapLinesSplitsTooLongCaptions) {
    const std::string twenty = "aaaa bbbb cccc dddd.";  // 20 characters
    EXPECT_EQ(wrapLines({caption(0, 0, 2, {twenty, twenty})}, 32, 2)[0].lines, (Lines{twenty, twenty}));

    const auto forty = wrapLines({caption(0, 0, 2, {"aaaaaaaaa bbbbbbbbb ccccccccc ddddddddd"})}, 32, 2);
    ASSERT_EQ(forty.size(), 1u);
    EXPECT_EQ(forty[0].lines, (Lines{"aaaaaaaaa bbbbbbbbb ccccccccc", "ddddddddd"}));
    EXPECT_EQ(forty[0].text, "aaaaaaaaa bbbbbbbbb ccccccccc ddddddddd");

    const std::string seventy(70, 'x');
    const auto cut = wrapLines({caption(0, 1, 3, {seventy}, {1.0})}, 32, 2);
    ASSERT_EQ(cut.size(), 2u);
    EXPECT_EQ(cut[0].lines, (Lines{std::string(32, 'x'), std::string(32, 'x')}));
    EXPECT_EQ(cut[1].lines, Lines{std::string(6, 'x')});
    EXPECT_DOUBLE_EQ(cut[0].endTime, 1.0) << "both chunks begin at the same word";
    EXPECT_DOUBLE_EQ(cut[1].endTime, 3.0);

    // Without a start per word, time is shared by characters: 30 and 10 characters of 4 s.
    const auto shared = wrapLines({caption(0, 0, 4, {std::string(30, 'a') + " " + std::string(10, 'b')})}, 32, 1);
    ASSERT_EQ(shared.size(), 2u);
    EXPECT_DOUBLE_EQ(shared[0].endTime, 3.0);
    EXPECT_DOUBLE_EQ(shared[1].startTime, 3.0);
    EXPECT_TRUE(shared[0].wordStarts.empty());
}

// A word cut into exactly as many rows as a caption holds fills that caption: what follows starts
// the next caption, not one row too many.
TEST(CaptionLineFitting, WrapLinesNeverGivesMoreLinesThanAllowed) {
    const std::string word = "supercalifragilisticexpialidociousandevenlongerwordthatneverends";  // 64
    const std::string half1 = word.substr(0, 32);
    const std::string half2 = word.substr(32);
    struct Case {
        const char* name;
        int lines;
        std::vector<Lines> expected;
    };
    const Case cases[] = {
        {"two lines", 2, {{half1, half2}, {"Thank you very much"}}},
        {"one line", 1, {{half1}, {half2}, {"Thank you very much"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Lines> wrapped;
        for (const auto& segment : wrapLines({caption(0, 0, 4, {word + " Thank you very much"})}, 32, c.lines)) {
            wrapped.push_back(segment.lines);
        }
        EXPECT_EQ(wrapped, c.expected);
    }
    // With a start per word, the caption after the long word begins at its own first word.
    const auto timed = wrapLines({caption(0, 0, 4, {word + " Thank you"}, {0.0, 2.0, 2.5})}, 32, 2);
    ASSERT_EQ(timed.size(), 2u);
    EXPECT_DOUBLE_EQ(timed[0].endTime, 2.0);
    EXPECT_DOUBLE_EQ(timed[1].startTime, 2.0);
    EXPECT_EQ(timed[1].lines, Lines{"Thank you"});
}

TEST(CaptionLineFitting, FitSegmentsMergesWeakRuns) {
    const std::vector<CaptionSegment> weak = {caption(0, 0, 1, {"one"}), caption(0, 1, 2, {"two"}),
                                              caption(0, 2, 3, {"three four"}), caption(1, 3, 4, {"five"})};
    const auto fitted = fitSegments(weak, 32, 2, 2);
    ASSERT_EQ(fitted.size(), 2u);
    EXPECT_EQ(fitted[0].lines, Lines{"one two three four"});
    EXPECT_EQ(fitted[0].text, "one two three four");
    EXPECT_DOUBLE_EQ(fitted[0].endTime, 3.0);
    EXPECT_EQ(fitted[1].lines, Lines{"five"}) << "a weak caption without a follower of its clip stays";
    EXPECT_EQ(fitSegments(weak, 32, 2, 1).size(), weak.size());

    // A run of weak captions followed by another clip's caption is merged on its own.
    const auto alone = fitSegments({caption(0, 0, 1, {"a"}), caption(0, 1, 2, {"b"}), caption(1, 2, 3, {"c d e"})}, 32, 1, 2);
    ASSERT_EQ(alone.size(), 2u);
    EXPECT_EQ(alone[0].lines, Lines{"a b"});
}

TEST(CaptionLineFitting, WrapWordsRefusesWhatDoesNotFit) {
    const std::vector<std::string> words = {"aaaa", "bbbb", std::string(40, 'c')};
    EXPECT_EQ(wrapWords(0, 2, words, 32, 1), (std::optional<Lines>{{"aaaa bbbb"}}));
    EXPECT_EQ(wrapWords(0, 3, words, 32, 2), std::nullopt);
    EXPECT_EQ(wrapWords(2, 3, words, 32, 2), (std::optional<Lines>{{std::string(32, 'c'), std::string(8, 'c')}}));
    EXPECT_EQ(wrapWords(1, 1, words, 32, 1), (std::optional<Lines>{Lines{}}));
}

TEST(CaptionLineFitting, FrameDurationsAndAlignedTimes) {
    struct Case {
        const char* text;
        std::int32_t value;
        std::int32_t timescale;
    };
    const Case cases[] = {{"1001/24000s", 1001, 24000}, {"100/2500s", 100, 2500}, {"25s", 1, 30},
                          {"0/0s", 1, 1},               {"x/ys", 1, 30},         {"1001/30000", 1001, 30000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(frameDurationParts(c.text), std::make_pair(c.value, c.timescale));
    }
    EXPECT_EQ(frameAlignedTime(1.0, 1001, 30000), (MediaTime{30030, 30000}));
    EXPECT_EQ(frameAlignedTime(0.02, 1, 25), (MediaTime{1, 25})) << "half a frame rounds away from zero";
    EXPECT_EQ(frameAlignedTime(-0.02, 1, 25), (MediaTime{-1, 25}));
}

TEST(CaptionLineFitting, ValidationRetimesCaptionsTheCheckerFlags) {
    // The second caption starts while the first is still shown (another clip): it moves to the
    // first one's end and keeps its own end.
    const auto result = validateCEA608({caption(0, 0, 2, {"First caption"}), caption(1, 1.5, 4, {"Second"})}, "1001/30000s");
    ASSERT_EQ(result.size(), 2u);
    EXPECT_NEAR(result[1].startTime, 2.0, 0.0011);
    EXPECT_DOUBLE_EQ(result[1].endTime, 4.0);

    // A caption shorter than a frame is lengthened to one frame.
    const auto blink = validateCEA608({caption(0, 1, 1.001, {"Hi"})}, "1/25s");
    EXPECT_NEAR(blink[0].endTime - blink[0].startTime, 0.041, 1e-9);  // 1.001 + (one frame - 0 aligned)

    // A two-line first caption starts 6 frames later, a three-line one 12.
    const auto twoLines = validateCEA608({caption(0, 1, 5, {"One", "Two"})}, "1001/24000s");
    EXPECT_NEAR(twoLines[0].startTime, 1.0 + 6 * 1001.0 / 24000.0, 1e-9);
    const auto threeLines = validateCEA608({caption(0, 1, 5, {"One", "Two", "Three"})}, "1001/24000s");
    EXPECT_NEAR(threeLines[0].startTime, 1.0 + 12 * 1001.0 / 24000.0, 1e-9);
    EXPECT_TRUE(validateCEA608({}, "1001/30000s").empty());
}

// Overlapping clips list one clip's captions after the other's: a caption of the second clip that
// falls between two of the first is not on screen with either, and keeps its times.
TEST(CaptionLineFitting, ValidationLeavesCaptionsOfOverlappingClipsThatDoNotMeet) {
    const auto result = validateCEA608(
        {caption(0, 0, 2, {"Hello there"}), caption(0, 10, 12, {"Again"}), caption(1, 5, 7, {"Other clip"})}, "100/2500s");
    ASSERT_EQ(result.size(), 3u);
    for (std::size_t i = 0; i < result.size(); ++i) {
        SCOPED_TRACE(i);
        const double starts[] = {0, 10, 5};
        const double ends[] = {2, 12, 7};
        EXPECT_DOUBLE_EQ(result[i].startTime, starts[i]);
        EXPECT_DOUBLE_EQ(result[i].endTime, ends[i]);
    }
}

TEST(CEA608Checker, ReportsWhatCEA608CannotShow) {
    const CEA608Checker checker(1.0 / 30.0);
    const auto warnings = checker.check({{std::string(33, 'a'), 0, 1, 0}, {"emoji \U0001F600", 2, 3, 1}, {"ok", 4, 5, 2}});
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_EQ(warnings[0].location, 0u);
    EXPECT_FALSE(warnings[0].startOffsetSeconds);
    EXPECT_EQ(warnings[1].location, 1u);
    EXPECT_TRUE(CEA608Checker::isEncodable(U'\u00e9'));
    EXPECT_TRUE(CEA608Checker::isEncodable(U'\u266a'));
    // A caption loaded too soon after the previous one starts is moved later.
    const auto crowded = checker.check({{"a", 0, 0.02, 0}, {std::string(30, 'b'), 0.03, 2, 1}});
    ASSERT_FALSE(crowded.empty());
    EXPECT_GT(crowded.back().startOffsetSeconds.value_or(0), 0.0);
}

TEST(CEA608Checker, CountsTheRowsOfACaption) {
    const CEA608Checker checker(1.0 / 25.0);
    EXPECT_TRUE(checker.check({{"One", 0, 2, 0}, {"Two", 0, 2, 0}}).empty());
    const auto warnings = checker.check({{"One", 0, 2, 0}, {"Two", 0, 2, 0}, {"Three", 0, 2, 0}, {"Next", 3, 4, 1}});
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].location, 0u);
    EXPECT_EQ(warnings[0].length, 3u);
    EXPECT_FALSE(warnings[0].startOffsetSeconds);
}

TEST(CEA608Checker, JudgesCaptionsInTimeOrderWhateverTheListOrder) {
    const CEA608Checker checker(1.0 / 25.0);
    EXPECT_TRUE(checker.check({{"Later", 5, 7, 0}, {"Earlier", 0, 2, 1}}).empty());
    // Of two captions that meet, the one that starts second is moved, in either list order.
    for (const bool swapped : {false, true}) {
        SCOPED_TRACE(swapped ? "swapped" : "in time order");
        std::vector<CEA608Checker::Item> items = {{"First", 0, 2, 0}, {"Second", 1.5, 4, 1}};
        if (swapped) {
            std::swap(items[0], items[1]);
        }
        const auto warnings = checker.check(items);
        ASSERT_EQ(warnings.size(), 1u);
        EXPECT_EQ(items[warnings[0].location].text, "Second");
        EXPECT_DOUBLE_EQ(warnings[0].startOffsetSeconds.value_or(0), 0.5);
    }
}
