/*
 * Computes the geometry of an audio timeline as free functions that keep no state between calls. A
 * scale in points per second, derived from width and duration, feeds the tick times and the clip
 * boxes. clipRects stacks overlapping clips with laneIndices, sizes the rows with lanes and
 * returns boxes that hitTest can search. Inside a box, further functions place the play controls,
 * the waveform columns and their peaks, or the loading bars, and can limit the work to a dirty
 * rectangle. Sizes are doubles, and many functions answer input that is not finite with an empty
 * result.
 */
#include "Vantrel_Quen_FCP/Timeline/TimelineAxisLayout.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <numbers>
#include <numeric>

namespace vantrel {

namespace {

// The first snprintf call only measures and the second writes. A huge double printed with %.0f can
// need hundreds of digits, so no fixed buffer is used. The terminator lands on the string's own
// closing null, hence size() + 1, and a negative length, which signals an error, is treated as 0.
template <class... Values>
std::string formatted(const char* format, Values... values) {
    const int length = std::snprintf(nullptr, 0, format, values...);
    std::string text(static_cast<std::size_t>(std::max(length, 0)), '\0');
    std::snprintf(text.data(), text.size() + 1, format, values...);
    return text;
}

}  // namespace

// NaN is unequal to itself, so without the second test a clip with a NaN time would count as
// changed at each comparison.
bool sameTime(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

bool clipsDiffer(const std::vector<FCPXMLParser::AudioClip>& shown, const std::vector<FCPXMLParser::AudioClip>& given) {
    // The form of std::equal with both end iterators also reports lists of different length as
    // unequal. Order matters: the same clips in another order count as a difference.
    return !std::equal(shown.begin(), shown.end(), given.begin(), given.end(),
                       [](const FCPXMLParser::AudioClip& a, const FCPXMLParser::AudioClip& b) {
                           return a.url == b.url && sameTime(a.start, b.start) && sameTime(a.end, b.end) &&
                                  sameTime(a.sourceStart, b.sourceStart) &&
                                  sameTime(a.sourceDuration, b.sourceDuration);
                       });
}

TimelineRect TimelineRect::intersected(const TimelineRect& other) const {
    const double l = std::max(left(), other.left());
    const double t = std::max(top(), other.top());
    const double r = std::min(right(), other.right());
    const double b = std::min(bottom(), other.bottom());
    // Rectangles that merely share an edge do not intersect, and the empty result does not keep
    // their position.
    if (r <= l || b <= t) {
        return {};
    }
    return {l, t, r - l, b - t};
}

namespace TimelineAxisLayout {

// A duration below one second is scaled as one second: 600 points and 0.5 seconds give 600 points
// per second, so that timeline fills 300 points.
double pointsPerSecond(double width, double duration) { return width / std::max(duration, 1.0); }

double tickStep(double pointsPerSecond) {
    for (const double step : {1.0, 2.0, 5.0, 10.0, 15.0, 30.0, 60.0, 120.0, 300.0, 600.0, 1800.0, 3600.0, 7200.0,
                              10800.0, 21600.0, 43200.0, 86400.0}) {
        // The first step that puts ticks at least 70 points apart wins. At 10 points per second, 5
        // seconds give 50 points and are too close, so the answer is 10.
        if (step * pointsPerSecond >= 70) {
            return step;
        }
    }
    // Beyond a day: days in steps of 1, 2 and 5 times a power of ten, up to the largest double.
    double decade = 86400;
    // The bound ends the search for a scale of zero or NaN, which no step satisfies. Factor 10
    // equals the start of the next decade, so the steps run on without a gap.
    while (decade < 1e300) {
        for (const double factor : {2.0, 5.0, 10.0}) {
            if (decade * factor * pointsPerSecond >= 70) {
                return decade * factor;
            }
        }
        decade *= 10;
    }
    return decade;
}

std::vector<std::size_t> labelsThatFit(const std::vector<double>& starts, const std::vector<double>& widths,
                                       double gap, double limit) {
    std::vector<std::size_t> kept;
    double freeFrom = -std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < starts.size() && i < widths.size(); ++i) {
        const double end = starts[i] + widths[i];
        // Labels are taken greedily from the front. With starts 0, 30 and 60, widths of 40, a gap
        // of 4 and a limit of 100, the first is kept and blocks up to 44, the second is dropped
        // and the third ends exactly at 100 and is kept. A dropped label blocks no space.
        if (starts[i] >= freeFrom && end <= limit) {
            kept.push_back(i);
            freeFrom = end + gap;
        }
    }
    return kept;
}

std::vector<double> tickTimes(double duration, double pointsPerSecond) {
    std::vector<double> times;
    const double step = tickStep(pointsPerSecond);
    const double spacing = step * pointsPerSecond;
    // The comparisons are written as negations so that NaN fails them as well.
    if (!std::isfinite(duration) || !(duration + 0.001 >= 0) || !(spacing > 0) || !std::isfinite(spacing)) {
        return times;
    }
    // Ticks closer than a point fall on one another: only one per point is kept, so a timeline of
    // any length has at most one tick per point of its width.
    const double stride = spacing >= 1 ? 1 : std::ceil(1 / spacing);
    // The 0.001 keeps a last tick that rounding puts just past the end: a duration of 9.9995 with
    // step 5 still gets the tick at 10.
    const double last = std::floor((duration + 0.001) / step);
    for (double i = 0; i <= last; i += stride) {
        // Multiplying, instead of adding the step each time, keeps rounding errors from building
        // up along the timeline.
        times.push_back(i * step);
        if (i + stride == i) {
            break;  // beyond what a double counts in steps of the stride
        }
    }
    return times;
}

std::string defaultTickLabel(double seconds) { return formatted("%.0fs", seconds); }

std::string timeLabel(double seconds) {
    // In doubles: the whole seconds of a huge time fit no integer type.
    const double whole = std::max(0.0, std::trunc(seconds));
    const double withinHour = std::fmod(whole, 3600);
    // The floors are needed because %02.0f rounds: 3599 seconds would otherwise show 60 minutes.
    // For 3725.9 the label is 01:02:05; from 100 hours on, the first field grows wider.
    return formatted("%02.0f:%02.0f:%02.0f", std::floor(whole / 3600), std::floor(withinHour / 60),
                     std::fmod(withinHour, 60));
}

// Gives each clip the lowest lane that is free at its start; the result is indexed like clips, not
// in sorted order. Clips 0 to 5, 3 to 8 and 5 to 9 get the lanes 0, 1 and 0.
std::vector<int> laneIndices(const std::vector<FCPXMLParser::AudioClip>& clips) {
    std::vector<std::size_t> order(clips.size());
    std::iota(order.begin(), order.end(), 0);
    // Clips mostly come in timeline order already; every drawing pass lays them out, so that case
    // costs no sort.
    const auto byStart = [&](std::size_t a, std::size_t b) { return clips[a].start < clips[b].start; };
    if (!std::is_sorted(order.begin(), order.end(), byStart)) {
        // A stable sort keeps clips with the same start in their given order, so their lanes do
        // not swap between drawings.
        std::stable_sort(order.begin(), order.end(), byStart);
    }
    std::vector<int> lanes(clips.size(), 0);
    std::vector<double> laneEnds;
    for (const std::size_t index : order) {
        const auto& clip = clips[index];
        // laneEnds holds the end of the last clip in each lane. The tolerance of 0.001 lets clips
        // that touch share a lane despite rounding.
        const auto fit = std::find_if(laneEnds.begin(), laneEnds.end(),
                                      [&](double end) { return clip.start + 0.001 >= end; });
        if (fit != laneEnds.end()) {
            *fit = clip.end;
            lanes[index] = static_cast<int>(fit - laneEnds.begin());
        } else {
            lanes[index] = static_cast<int>(laneEnds.size());
            laneEnds.push_back(clip.end);
        }
    }
    return lanes;
}

Lanes lanes(double viewHeight, int laneCount, bool showSpectrogramLane) {
    // At least one lane is assumed for the division and the gap count, but the result still
    // carries laneCount as given, which may be 0.
    const int count = std::max(laneCount, 1);
    const double reserved = showSpectrogramLane ? kSpectrogramBandHeight + kSpectrogramGap : 0;
    // Height is what remains after the fixed parts and the gaps between lanes, shared equally. The
    // minimum of 4 means that very many lanes can extend below the view.
    const double height = std::max(
        4.0, (viewHeight - kAxisHeight - kBottomMargin - reserved - kLaneGap * (count - 1)) / count);
    return {laneCount, height, height + kLaneGap};
}

std::vector<TimelineClipRect> clipRects(double viewWidth, double viewHeight, double duration,
                                        const std::vector<FCPXMLParser::AudioClip>& clips,
                                        const std::optional<std::set<std::int64_t>>& visibleIndices,
                                        bool showSpectrogramLane) {
    std::vector<TimelineClipRect> rects;
    if (!(duration > 0)) {
        return rects;
    }
    const double pps = pointsPerSecond(viewWidth, duration);
    const double timelineEnd = duration * pps;
    // Lanes are worked out from the full clip list, including clips that visibleIndices hides, so
    // hiding a clip does not move the others.
    const auto laneOf = laneIndices(clips);
    const int laneCount = laneOf.empty() ? 0 : *std::max_element(laneOf.begin(), laneOf.end()) + 1;
    const auto geometry = lanes(viewHeight, laneCount, showSpectrogramLane);
    for (std::size_t i = 0; i < clips.size(); ++i) {
        if (visibleIndices && !visibleIndices->contains(static_cast<std::int64_t>(i))) {
            continue;
        }
        const auto& clip = clips[i];
        if (!std::isfinite(clip.start) || !std::isfinite(clip.end)) {
            continue;
        }
        const double x = clip.start * pps;
        // The box is cut at the end of the timeline. With 600 points for 60 seconds, a clip from
        // 50 to 70 starts at 500 and gets a width of 100, not 200.
        const double width = std::min(timelineEnd - x, (clip.end - clip.start) * pps);
        // A box that is not finite cannot be drawn or hit.
        if (!std::isfinite(x) || !std::isfinite(width)) {
            continue;
        }
        // The index is the position in clips, so it stays right when earlier clips were left out.
        rects.push_back({{x, kAxisHeight + laneOf[i] * geometry.pitch, width, geometry.height},
                         static_cast<std::int64_t>(i)});
    }
    return rects;
}

std::optional<std::int64_t> hitTest(const std::vector<TimelineClipRect>& rects, double x, double y,
                                    std::size_t clipCount, const std::set<std::int64_t>& skipped) {
    // Searching from the back makes the later clip win where boxes overlap.
    for (auto entry = rects.rbegin(); entry != rects.rend(); ++entry) {
        // An index outside the current clip count is passed over, which covers boxes laid out for
        // a longer list. The negative test comes first because the cast would turn a negative
        // index into a huge one. A skipped clip lets the hit reach a box beneath it.
        if (entry->index < 0 || static_cast<std::size_t>(entry->index) >= clipCount || skipped.contains(entry->index)) {
            continue;
        }
        if (entry->rect.contains(x, y)) {
            return entry->index;
        }
    }
    return std::nullopt;
}

// For a phase from 0 to 1 the value rises from 0.7 to 1.0 at 0.5 and falls back to 0.7.
double pulseValue(double pulsePhase) { return std::sin(std::numbers::pi * pulsePhase) * 0.3 + 0.7; }

bool showsPlayControls(bool hasPlayer, double laneHeight, double boxWidth, bool hasURL) {
    return hasPlayer && laneHeight >= kMinHeightForControls && boxWidth > kPlayButtonSize + 8 && hasURL;
}

TimelineRect waveformArea(const TimelineRect& box, bool playControls) {
    if (!playControls) {
        return box;
    }
    // The area starts 8 points below the play button and stops above the scrub strip. The box must
    // be taller than these parts together, or the height turns negative.
    const double top = box.top() + kPlayButtonSize + 8;
    return {box.x, top, box.width, box.bottom() - kScrubStripHeight - top};
}

ControlHit controlHit(const TimelineRect& box, double x, double y, bool hasPlayer, bool hasURL) {
    if (!hasPlayer || box.height < kMinHeightForControls || box.width <= kPlayButtonHitSide || !hasURL) {
        return ControlHit::none;
    }
    // The button is tested before the strip, so it wins where the two areas overlap.
    if (TimelineRect{box.x, box.y, kPlayButtonHitSide, kPlayButtonHitSide}.contains(x, y)) {
        return ControlHit::playButton;
    }
    if (TimelineRect{box.x, box.bottom() - kScrubStripHeight, box.width, kScrubStripHeight}.contains(x, y)) {
        return ControlHit::scrubStrip;
    }
    return ControlHit::none;
}

double scrubFraction(const TimelineRect& box, double x) {
    if (!(box.width > 0)) {
        return 0;
    }
    // Clamping keeps a drag beyond the box at its ends. In a box 200 wide with its left edge at
    // 100, x 150 gives 0.25 and x 400 gives 1.
    return std::clamp((x - box.left()) / box.width, 0.0, 1.0);
}

namespace {

bool isFinite(const TimelineRect& rect) {
    return std::isfinite(rect.x) && std::isfinite(rect.y) && std::isfinite(rect.width) && std::isfinite(rect.height);
}

// A column or bar index as an int, or nothing when it is outside what an int holds.
std::optional<int> indexFrom(double value) {
    constexpr double kLimit = std::numeric_limits<int>::max();
    // NaN fails this test too. Converting a double outside the range of int is undefined
    // behaviour, so the check has to precede the cast.
    if (!(value >= -kLimit && value <= kLimit)) {
        return std::nullopt;
    }
    return static_cast<int>(value);
}

}  // namespace

ColumnRange waveformColumns(const TimelineRect& area, const std::optional<TimelineRect>& dirty) {
    if (!isFinite(area) || (dirty && !isFinite(*dirty))) {
        return {};
    }
    const TimelineRect visible = dirty ? area.intersected(*dirty) : area;
    if (visible.isEmpty()) {
        return {};
    }
    // Columns are one point wide and counted from the area's left edge, with one extra on the
    // left; end is exclusive. With the area at 100 and 300 wide, a dirty part from 150 to 160
    // gives first 49 and end 61.
    const auto first = indexFrom(std::max(std::floor(visible.left() - area.left()) - 1, 0.0));
    const auto end = indexFrom(std::min(std::floor(visible.right() - area.left()) + 1, std::floor(area.width)));
    if (!first || !end) {
        return {};  // a waveform wider than any view: its columns cannot be counted
    }
    return {*first, *end};
}

std::vector<float> columnPeaks(const std::vector<float>& samples, double areaWidth, ColumnRange columns) {
    std::vector<float> peaks;
    if (columns.isEmpty()) {
        return peaks;
    }
    peaks.reserve(static_cast<std::size_t>(columns.end - columns.first));
    const std::size_t count = samples.size();
    // The samples are spread over the whole area width, not just the requested columns, so a
    // partial redraw gives the same peaks as a full one.
    const double perColumn = static_cast<double>(count) / std::max(std::floor(areaWidth), 1.0);
    for (int column = columns.first; column < columns.end; ++column) {
        const auto from = static_cast<std::size_t>(std::floor(column * perColumn));
        // Neighbouring columns share a boundary, so no sample between them is lost or counted
        // twice. With 1000 samples on 400 columns, column 0 reads samples 0 and 1 and column 1
        // reads 2 to 4. Negative samples do not lower the peak below 0.
        const auto to = std::min(count, static_cast<std::size_t>(std::floor((column + 1) * perColumn)));
        float peak = 0;
        for (std::size_t i = from; i < to; ++i) {
            peak = std::max(peak, samples[i]);
        }
        peaks.push_back(peak);
    }
    return peaks;
}

int loadingBarCount(double areaWidth) {
    // Bars repeat every 7 points, so a width of 30 holds 4. Widths with fewer than two bars, and
    // NaN, give 1; a count too large for int becomes the largest int.
    const double count = std::floor(areaWidth / 7);
    if (!(count >= 2)) {
        return 1;
    }
    return indexFrom(count).value_or(std::numeric_limits<int>::max());
}

ColumnRange loadingBars(const TimelineRect& area, const std::optional<TimelineRect>& dirty) {
    if (!isFinite(area) || (dirty && !isFinite(*dirty))) {
        return {};
    }
    const int count = loadingBarCount(area.width);
    if (!dirty) {
        return {0, count};
    }
    // Bar i covers [left + 7i, left + 7i + 3].
    const double from = std::max(std::ceil((dirty->left() - area.left() - 3) / 7), 0.0);
    const double to = std::min(std::floor((dirty->right() - area.left()) / 7) + 1, static_cast<double>(count));
    if (!(to > from)) {
        return {};
    }
    // Both values lie between 0 and count, which is an int, so neither conversion can come back
    // empty.
    return {*indexFrom(from), *indexFrom(to)};
}

double loadingBarHalfHeight(int bar, double pulsePhase, double areaHeight) {
    const auto fraction = [](double value) { return value - std::floor(value); };
    // Each bar starts about 0.618 of a cycle after the one before, which gives neighbours
    // different heights. One unit of pulsePhase moves a bar by a quarter of a cycle: bar 0 peaks
    // at pulsePhase 2 with 17.5 points for an area 100 high.
    const double phase = fraction(fraction(bar * 0.6180339887) + 0.25 * pulsePhase);
    const double factor = std::max(0.0, std::sin(std::numbers::pi * phase));
    return 0.175 * areaHeight * factor;
}

TimelineRect overlapRect(double start, double end, double pointsPerSecond, double viewHeight) {
    // The minimum width of 2 points keeps a very short overlap visible.
    return {start * pointsPerSecond, kAxisHeight, std::max((end - start) * pointsPerSecond, 2.0), viewHeight - 27};
}

// Builds slanted stripes, 6 points wide and repeating every 9, as corners in the order bottom
// left, bottom right, top right, top left. They lean right by the region's height and stick out at
// its sides, so a drawing confined to the region has to be clipped.
std::vector<std::array<std::pair<double, double>, 4>> hatchStripes(const TimelineRect& region,
                                                                  std::optional<std::pair<double, double>> shown) {
    std::vector<std::array<std::pair<double, double>, 4>> stripes;
    if (!isFinite(region) || !(region.height >= 0) || (shown && !(std::isfinite(shown->first) &&
                                                                   std::isfinite(shown->second)))) {
        return stripes;
    }
    const double h = region.height;
    const double top = region.top();
    // Stripe k starts at e = 9k - h and covers [x + e, x + e + h + 6]; those of a span wider than what
    // is shown are made only where they can be seen.
    double first = 0;
    double end = std::ceil((region.width + 2 * h) / 9);
    if (shown) {
        // With the region at 0, 1000 wide and 12 high, showing 100 to 120 gives first 11 and end
        // 15: stripe 10 ends at 96 and stripe 15 starts at 123.
        first = std::max(first, std::ceil((shown->first - region.x - 6) / 9));
        end = std::min(end, std::floor((shown->second - region.x + h) / 9) + 1);
    }
    for (double k = first; k < end; ++k) {
        const double x = region.x + 9 * k - h;
        stripes.push_back({{{x, top + h}, {x + 6, top + h}, {x + h + 6, top}, {x + h, top}}});
        // For a very large k, adding 1 no longer changes the double, and the loop would not end
        // without this exit.
        if (k + 1 == k) {
            break;
        }
    }
    return stripes;
}

}  // namespace TimelineAxisLayout

}  // namespace vantrel
