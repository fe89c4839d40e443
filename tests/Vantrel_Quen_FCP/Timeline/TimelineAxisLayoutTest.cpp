/*
 * Checks the arithmetic that places a timeline's ticks, labels, clip boxes, waveforms and overlap
 * hatching, without drawing anything. The width and duration give points per second, which sets
 * the tick step and tick times. Clips are packed into lanes and become boxes, and the hit tests,
 * scrubbing and waveform columns then work on such boxes. Much of the file covers extreme zooms,
 * NaN and huge times, where a careless conversion to an integer or a loop over the full span would
 * go wrong.
 */
#include "Vantrel_Quen_FCP/Timeline/TimelineAxisLayout.hpp"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <numbers>

using namespace vantrel;
namespace Layout = TimelineAxisLayout;
using Clip = FCPXMLParser::AudioClip;

namespace {

// The source lasts exactly as long as the clip, and the shared default url makes clips count as
// the same media unless a case says otherwise.
Clip clip(double start, double end, std::optional<std::string> url = "file:///media/a.wav") {
    Clip made;
    made.name = "clip";
    made.start = start;
    made.end = end;
    made.sourceDuration = end - start;
    made.url = std::move(url);
    return made;
}

}  // namespace

TEST(TimelineAxisLayout, TickStepsAndLabelsFollowTheZoom) {
    struct Case {
        const char* name;
        double duration;
        double width;
        double step;
        std::size_t tickCount;
    };
    // The tick count is the number of whole steps in the duration plus one for the tick at zero.
    // For example, 60 s over 800 points is 13.3 points per second; a step of 10 s puts ticks 133
    // points apart and gives 6 + 1 = 7. For 100,000 s, 13.9 steps of 7200 s give 13 + 1 = 14. Half
    // a second still uses a step of 1 s, so the tick at zero stands alone.
    const Case cases[] = {
        {"10 s over 800 points", 10, 800, 1, 11},
        {"60 s over 800 points", 60, 800, 10, 7},
        {"60 s zoomed 50 times", 60, 40000, 1, 61},
        {"1 h over 1000 points", 3600, 1000, 300, 13},
        {"10 h over 400 points: 2 h steps", 36000, 400, 7200, 6},
        {"6 h over 1100 points: half-hour steps", 21600, 1100, 1800, 13},
        {"100,000 s over 1100 points", 100000, 1100, 7200, 14},
        {"a year over 1000 points: steps of 50 days", 365 * 86400.0, 1000, 50 * 86400.0, 8},
        {"half a second", 0.5, 800, 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const double pps = Layout::pointsPerSecond(c.width, c.duration);
        EXPECT_EQ(Layout::tickStep(pps), c.step);
        EXPECT_EQ(Layout::tickTimes(c.duration, pps).size(), c.tickCount);
    }
    EXPECT_EQ(Layout::defaultTickLabel(15), "15s");
    // Fractions of a second are cut, not rounded: 3725.9 s is 1 h, 2 min and 5 s, and 59.99 does
    // not reach a minute. The hours grow past two digits when needed, and a negative time reads as
    // zero.
    EXPECT_EQ(Layout::timeLabel(3725.9), "01:02:05");
    EXPECT_EQ(Layout::timeLabel(59.99), "00:00:59");
    EXPECT_EQ(Layout::timeLabel(360000), "100:00:00");
    EXPECT_EQ(Layout::timeLabel(-3), "00:00:00");
}

TEST(TimelineAxisLayout, LanesPackByStartTime) {
    struct Case {
        const char* name;
        std::vector<Clip> clips;
        std::vector<int> lanes;
    };
    // Clips are taken by start time and go into the lowest free lane, but the result is listed by
    // clip index. In the third case, lane 0 is free again at 2, so the third clip returns to it.
    // The fourth starts at 3, when lane 0 is busy until 5 and lane 1 has just ended. An overlap of
    // 0.5 ms is tolerated, one of 10 ms is not.
    const Case cases[] = {
        {"touching within a millisecond", {clip(0, 2), clip(1.9995, 4)}, {0, 0}},
        {"ten milliseconds early", {clip(0, 2), clip(1.99, 4)}, {0, 1}},
        {"first fit goes back to lane 0", {clip(0, 2), clip(1, 3), clip(2, 5), clip(3, 4)}, {0, 1, 0, 1}},
        {"by start, not by index", {clip(5, 6), clip(0, 10)}, {1, 0}},
        {"equal starts keep index order", {clip(0, 1), clip(0, 1)}, {0, 1}},
        {"none", {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Layout::laneIndices(c.clips), c.lanes);
    }
}

TEST(TimelineAxisLayout, ClipBoxesFollowLanesEndAndVisibility) {
    // 0.5 s over 800 points: 800 points per second, the clip ends at 400.
    auto rects = Layout::clipRects(800, 200, 0.5, {clip(0, 0.5)}, std::nullopt, false);
    ASSERT_EQ(rects.size(), 1u);
    // A single lane starts 23 points down and gets the height that remains after 27 points are
    // taken off.
    EXPECT_EQ(rects[0].rect, (TimelineRect{0, 23, 400, 200 - 27}));

    // A clip running past the end is cut there; the spectrogram band takes 94 points.
    rects = Layout::clipRects(1000, 300, 10, {clip(0, 5), clip(8, 12)}, std::nullopt, true);
    ASSERT_EQ(rects.size(), 2u);
    // At 100 points per second the second clip starts at 800 and would end at 1200; the view ends
    // at 1000, which leaves 200.
    EXPECT_DOUBLE_EQ(rects[1].rect.x, 800);
    EXPECT_DOUBLE_EQ(rects[1].rect.width, 200);
    // The two clips do not overlap, so they share one lane and its full height of 179.
    EXPECT_DOUBLE_EQ(rects[0].rect.height, 300 - 27 - 94);

    // 20 overlapping clips in a 100-high view: every lane is 4 high, running past the bottom.
    std::vector<Clip> stacked(20, clip(0, 5));
    rects = Layout::clipRects(500, 100, 5, stacked, std::nullopt, false);
    EXPECT_DOUBLE_EQ(rects.back().rect.height, 4);
    // Lanes lie 8 points apart, 4 of box and 4 of space, so the last one starts at 175, below the
    // view. Boxes stop shrinking at this height instead of vanishing or turning negative.
    EXPECT_DOUBLE_EQ(rects.back().rect.y, 23 + 19 * 8);

    // Clips outside the visible set get no box; nothing is laid out without a duration.
    rects = Layout::clipRects(500, 100, 5, {clip(0, 1), clip(1, 2), clip(2, 3)}, std::set<std::int64_t>{0, 2}, false);
    ASSERT_EQ(rects.size(), 2u);
    // A box keeps the index of its clip in the full list, so its position in the result must not
    // be used as a clip index.
    EXPECT_EQ(rects[1].index, 2);
    EXPECT_TRUE(Layout::clipRects(500, 100, 0, {clip(0, 1)}, std::nullopt, false).empty());
}

TEST(TimelineAxisLayout, HitTestTakesTheTopmostValidBox) {
    const std::vector<TimelineClipRect> rects = {
        {{0, 0, 100, 20}, 0}, {{50, 0, 100, 20}, 1}, {{200, 0, 50, 20}, 7}};
    struct Case {
        const char* name;
        double x;
        std::set<std::int64_t> skipped;
        std::optional<std::int64_t> hit;
    };
    const Case cases[] = {
        {"only the first", 10, {}, 0},
        {"overlap: the later box", 60, {}, 1},
        {"overlap with the later one skipped", 60, {1}, 0},
        {"a box naming no clip", 210, {}, std::nullopt},
        {"empty space", 170, {}, std::nullopt},
        {"right edge is outside", 150, {}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Later boxes lie on top, so at 60 the box from 50 to 150 wins over the one from 0 to 100
        // unless it is skipped. The right edge itself is outside: 150 hits nothing.
        EXPECT_EQ(Layout::hitTest(rects, c.x, 10, 3, c.skipped), c.hit);
    }
}

TEST(TimelineAxisLayout, ControlsNeedPlayerSizeAndMedia) {
    const TimelineRect box{100, 23, 200, 40};
    using Hit = Layout::ControlHit;
    EXPECT_EQ(Layout::controlHit(box, 105, 30, true, true), Hit::playButton);
    EXPECT_EQ(Layout::controlHit(box, 250, 60, true, true), Hit::scrubStrip);
    // This point is inside the box but above the strip along its bottom and to the right of the
    // button, so it belongs to neither control.
    EXPECT_EQ(Layout::controlHit(box, 250, 35, true, true), Hit::none);
    EXPECT_EQ(Layout::controlHit(box, 105, 30, true, false), Hit::none);                  // no media
    EXPECT_EQ(Layout::controlHit({100, 23, 200, 15}, 105, 30, true, true), Hit::none);     // lane of 15
    EXPECT_EQ(Layout::controlHit(box, 105, 30, false, true), Hit::none);                  // no player
    EXPECT_DOUBLE_EQ(Layout::scrubFraction(box, 300), 1.0);
    EXPECT_DOUBLE_EQ(Layout::scrubFraction(box, 900), 1.0);
    // The fraction is measured over the full box width, (150 - 100) / 200 = 0.25. Positions past
    // the right edge stay at 1, so a drag may leave the box.
    EXPECT_DOUBLE_EQ(Layout::scrubFraction(box, 150), 0.25);
    // With controls, a 30-high box has a waveform strip of 30 - 20 - 14 = -4.
    EXPECT_DOUBLE_EQ(Layout::waveformArea({0, 0, 100, 30}, true).height, -4);
}

TEST(TimelineAxisLayout, WaveformColumnsAndPeaks) {
    // Only the dirty part's columns, with one of slack, inside the area.
    const TimelineRect area{100, 0, 400, 50};
    const auto columns = Layout::waveformColumns(area, TimelineRect{300, 0, 50, 50});
    // Columns count from the area's left edge: the dirty part from 300 to 350 covers columns 200
    // to 250, and one column of slack on either side gives 199 and 251. The end is exclusive.
    EXPECT_EQ(columns.first, 199);
    EXPECT_EQ(columns.end, 251);
    EXPECT_TRUE(Layout::waveformColumns(area, TimelineRect{0, 0, 50, 50}).isEmpty());
    // Without a dirty part the whole area is taken, 400 columns.
    EXPECT_EQ(Layout::waveformColumns(area, std::nullopt).end, 400);

    // Eight samples over four columns: pairs; over sixteen columns some shares are empty.
    const std::vector<float> samples = {0.1f, 0.5f, 0.2f, 0.3f, 0.9f, 0.4f, 0.0f, 0.7f};
    EXPECT_EQ(Layout::columnPeaks(samples, 4, {0, 4}), (std::vector<float>{0.5f, 0.3f, 0.9f, 0.7f}));
    // With 16 columns for 8 samples a column's share is half a sample. Column 0 runs from 0 to
    // 0.5, which holds no whole sample and gives 0; column 1 reaches the first sample and gives
    // 0.1.
    const auto sparse = Layout::columnPeaks(samples, 16, {0, 16});
    EXPECT_EQ(sparse[0], 0.0f);
    EXPECT_EQ(sparse[1], 0.1f);
}

TEST(TimelineAxisLayout, LoadingBarsAndPulse) {
    // A bar takes 7 points, so 70 points hold 10 bars. In 10 points there is room for one.
    EXPECT_EQ(Layout::loadingBarCount(70), 10);
    EXPECT_EQ(Layout::loadingBarCount(10), 1);
    // The sine is 1 at this point, so the half height is 0.175 * 40 = 7.
    EXPECT_DOUBLE_EQ(Layout::loadingBarHalfHeight(0, 2, 40), 0.175 * 40 * std::sin(std::numbers::pi * 0.5));
    EXPECT_DOUBLE_EQ(Layout::pulseValue(0), 0.7);
    EXPECT_DOUBLE_EQ(Layout::pulseValue(0.5), 1.0);
    // Compared with a tolerance because this value is not expected to come out exact in floating
    // point. The three values fit a swing of 0.3 to either side of 0.7.
    EXPECT_NEAR(Layout::pulseValue(1.5), 0.4, 1e-12);
}

TEST(TimelineAxisLayout, OverlapHatch) {
    const auto region = Layout::overlapRect(2, 2.001, 100, 200);
    // At 100 points per second the overlap of 0.001 s is 0.1 points wide and would not be seen.
    EXPECT_EQ(region, (TimelineRect{200, 23, 2, 173}));  // never narrower than 2 points
    const auto stripes = Layout::hatchStripes(region);
    // Stripes come every 9 points over the region's width plus twice its height: 348 / 9 is 38.7,
    // so 39. The first one starts a full region height to the left, at the bottom edge, so that
    // slanted stripes also cover the left corner.
    EXPECT_EQ(stripes.size(), static_cast<std::size_t>(std::ceil((2 + 2 * 173.0) / 9)));
    EXPECT_EQ(stripes.front()[0], (std::pair<double, double>{200 - 173, 23 + 173}));
}

TEST(TimelineAxisLayout, MovedOrRetimedClipsCountAsChanged) {
    const std::vector<Clip> shown = {clip(0, 2), clip(2, 4)};
    struct Case {
        const char* name;
        std::vector<Clip> given;
        bool differ;
    };
    // The second case keeps the url, the count and the clip's length and changes just its
    // position, which a comparison of media alone would miss.
    const Case cases[] = {
        {"same", {clip(0, 2), clip(2, 4)}, false},
        {"moved on the same media", {clip(0, 2), clip(3, 5)}, true},
        {"other media", {clip(0, 2), clip(2, 4, "file:///media/b.wav")}, true},
        {"one fewer", {clip(0, 2)}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(clipsDiffer(shown, c.given), c.differ);
    }
}

// However long the timeline, the axis has at most one tick per point of its width, each on a
// multiple of the step; a timeline with no finite length has none.
// Labels wider than their ticks' spacing never run into each other: one that would touch the label
// drawn before it is left out, and so is one that would pass the end.
TEST(TimelineAxisLayout, LabelsThatWouldTouchAreLeftOut) {
    struct Case {
        const char* name;
        std::vector<double> starts;
        std::vector<double> widths;
        std::vector<std::size_t> kept;
    };
    // A label must start at least 6 points after the end of the last label kept, not of its direct
    // neighbour. In the third case the first label ends at 80, so 30 and 60 fall out and 90 is
    // past 86. In the fourth, 44 is less than 40 + 6. The last position is bounded by 1000, and
    // 950 + 60 is beyond it.
    const Case cases[] = {
        {"room for all", {0, 100, 200}, {40, 40, 40}, {0, 1, 2}},
        {"every other one", {0, 30, 60, 90}, {40, 40, 40, 40}, {0, 2}},
        {"a wide label hides two", {0, 30, 60, 90}, {80, 20, 20, 20}, {0, 3}},
        {"touching within the gap", {0, 44}, {40, 40}, {0}},
        {"past the end", {0, 950}, {40, 60}, {0}},
        {"none", {}, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Layout::labelsThatFit(c.starts, c.widths, 6, 1000), c.kept);
    }
}

TEST(TimelineAxisLayout, TicksAreOnlyThoseThatCanBeDrawn) {
    struct Case {
        const char* name;
        double duration;
        double width;
    };
    const Case cases[] = {
        {"a billion seconds", 1e9, 1000},
        {"1e14 seconds", 1e14, 1000},
        {"the largest double", std::numeric_limits<double>::max(), 1000},
        {"1e14 seconds zoomed 500 times", 1e14, 500000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const double pps = Layout::pointsPerSecond(c.width, c.duration);
        const auto times = Layout::tickTimes(c.duration, pps);
        // One tick per point, plus one for the tick at zero. These are ASSERT checks because the
        // lines below read front and back and loop over the result.
        ASSERT_LE(times.size(), static_cast<std::size_t>(c.width) + 1);
        ASSERT_GE(times.size(), 2u);
        EXPECT_EQ(times.front(), 0);
        const double step = Layout::tickStep(pps);
        for (std::size_t i = 1; i < times.size(); ++i) {
            EXPECT_GE((times[i] - times[i - 1]) * pps, 1 - 1e-9);
            // The tolerance grows with the time, since neighbouring doubles lie further apart at
            // large values; a fixed one would be too strict at 1e14.
            EXPECT_NEAR(std::remainder(times[i], step), 0, times[i] * 1e-15);
        }
        EXPECT_LE(times.back(), c.duration);
    }
    // These durations give no usable scale either, so tickTimes has to return before it loops or
    // divides by one.
    for (const double endless : {std::numeric_limits<double>::infinity(), std::nan(""), -1.0}) {
        EXPECT_TRUE(Layout::tickTimes(endless, Layout::pointsPerSecond(1000, endless)).empty());
    }
    // Labels of times beyond any integer type.
    EXPECT_EQ(Layout::timeLabel(1e20), "27777777777777776:46:40");
    EXPECT_EQ(Layout::timeLabel(std::nan("")), "00:00:00");
    EXPECT_EQ(Layout::defaultTickLabel(1e20), "100000000000000000000s");
}

// Times that are not numbers or beyond any view: no box, no loop, no conversion out of range.
TEST(TimelineAxisLayout, OddTimesMakeNoBoxesAndCountNothingOutOfRange) {
    const double nan = std::nan("");
    const double huge = 1e300;
    const std::vector<Clip> odd = {clip(0, 2), clip(nan, 4), clip(1, nan), clip(-huge, 1), clip(huge, 2 * huge)};
    const auto rects = Layout::clipRects(1000, 200, 10, odd, std::nullopt, false);
    std::vector<std::int64_t> boxed;
    for (const auto& entry : rects) {
        boxed.push_back(entry.index);
    }
    // A NaN in either the start or the end drops the clip. Huge but finite times keep their boxes,
    // and the indices 3 and 4 show that the dropped clips do not shift the numbering.
    EXPECT_EQ(boxed, (std::vector<std::int64_t>{0, 3, 4}));
    // NaN is not equal to itself, so a plain comparison of times would report a change each time
    // the same list is shown.
    EXPECT_FALSE(clipsDiffer(odd, odd)) << "a clip list is the same as itself, NaN times included";

    // A waveform area far wider than any view: only the dirty part's columns, or none.
    const TimelineRect endless{-huge, 23, 2 * huge, 40};
    EXPECT_TRUE(Layout::waveformColumns(endless, TimelineRect{0, 0, 100, 100}).isEmpty());
    EXPECT_TRUE(Layout::waveformColumns({0, 0, nan, 40}, std::nullopt).isEmpty());
    EXPECT_TRUE(Layout::waveformColumns({0, 0, 100, 40}, TimelineRect{nan, 0, 10, 10}).isEmpty());
    // The area begins 3e9 points left of the view, so the columns in view have numbers near 3e9,
    // past the largest 32-bit int.
    const auto wide = Layout::waveformColumns({-3e9, 23, 6e9, 40}, TimelineRect{0, 0, 100, 100});
    EXPECT_TRUE(wide.isEmpty()) << "columns beyond an int are not counted";

    // Too many bars to count stop at the largest int, and a NaN width counts as one bar, so the
    // result can be used as a loop bound.
    EXPECT_EQ(Layout::loadingBarCount(huge), std::numeric_limits<int>::max());
    EXPECT_EQ(Layout::loadingBarCount(nan), 1);
    const auto bars = Layout::loadingBars({0, 23, huge, 40}, TimelineRect{700, 0, 70, 100});
    // Bars are 7 points wide: the dirty part from 700 to 770 covers bars 100 up to 110, and one
    // more at the end gives 111.
    EXPECT_EQ(bars.first, 100);
    EXPECT_EQ(bars.end, 111);
    EXPECT_TRUE(Layout::loadingBars({nan, 23, 100, 40}, std::nullopt).isEmpty());
    EXPECT_EQ(Layout::loadingBars({0, 23, 70, 40}, std::nullopt).end, 10);

    // A hatch over a span far wider than the view: only the stripes that reach into it.
    const auto region = Layout::overlapRect(0, huge, 100, 200);
    const auto stripes = Layout::hatchStripes(region, std::pair(0.0, 900.0));
    // The view is 900 points wide and the stripes slant over a height of 173, so about (900 + 346)
    // / 9 = 138 of them can reach into it; 2 are allowed for rounding at the ends.
    EXPECT_LE(stripes.size(), (900 + 2 * 173) / 9 + 2);
    ASSERT_FALSE(stripes.empty());
    // The first stripe returned must straddle the view's left edge. If it began further right
    // there would be a bare gap at the edge.
    EXPECT_LE(stripes.front()[0].first, 0);
    EXPECT_GE(stripes.front()[2].first, 0);
    EXPECT_TRUE(Layout::hatchStripes(Layout::overlapRect(nan, 1, 100, 200)).empty());
    // Limiting the stripes to what is shown keeps each one where it was.
    const auto all = Layout::hatchStripes(Layout::overlapRect(1, 3, 100, 200));
    const auto some = Layout::hatchStripes(Layout::overlapRect(1, 3, 100, 200), std::pair(180.0, 220.0));
    ASSERT_FALSE(some.empty());
    EXPECT_LT(some.size(), all.size());
    // An exact match shows that stripes are placed from the region's own edge and not from the
    // edge of the view; otherwise the pattern would shift while scrolling.
    EXPECT_NE(std::find(all.begin(), all.end(), some.front()), all.end());
}
