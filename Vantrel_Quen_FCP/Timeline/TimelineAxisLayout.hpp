#pragma once

#include "Vantrel_Quen_FCP/FCPXML/FCPXMLClipModel.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace vantrel {

// Two times are the same when equal, or both not a number: a comparison of a time with itself never
// finds a change.
bool sameTime(double a, double b);

// Whether the timeline must take a new clip list: a different count, media or times. Clips moved
// or retimed on the same media count as changed, so they are drawn and hit where they now are.
bool clipsDiffer(const std::vector<FCPXMLParser::AudioClip>& shown, const std::vector<FCPXMLParser::AudioClip>& given);

// A rectangle of the timeline in points; y grows downwards from the top of the view.
struct TimelineRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    double left() const { return x; }
    double right() const { return x + width; }
    double top() const { return y; }
    double bottom() const { return y + height; }
    bool isEmpty() const { return width <= 0 || height <= 0; }
    // Half-open on the right and bottom edges, as hit tests of adjacent boxes need.
    bool contains(double px, double py) const { return px >= x && px < right() && py >= y && py < bottom(); }
    TimelineRect intersected(const TimelineRect& other) const;
    bool operator==(const TimelineRect&) const = default;
};

// One clip box of a drawing pass and the index of its clip.
struct TimelineClipRect {
    TimelineRect rect;
    std::int64_t index = 0;
    bool operator==(const TimelineClipRect&) const = default;
};

// The geometry of the clip timeline, apart from any drawing: the time axis and its ticks, the
// lanes clips are packed into by start time, each clip's box, which clip a point hits, and the
// shapes inside a box (waveform columns, loading bars, play controls, overlap hatch). Pure; any
// thread.
namespace TimelineAxisLayout {

constexpr double kAxisHeight = 23;
constexpr double kLaneGap = 4;
constexpr double kBottomMargin = 4;
constexpr double kSpectrogramBandHeight = 88;
constexpr double kSpectrogramGap = 6;
constexpr double kPlayButtonSize = 12;
constexpr double kMinHeightForControls = 16;
constexpr double kScrubStripHeight = 14;
constexpr double kCornerRadius = 6;
// The press area of the play button and the space the button row takes above a waveform.
constexpr double kPlayButtonHitSide = 20;

// Points per second: the width over the duration, a duration below 1 s counting as 1 s.
double pointsPerSecond(double width, double duration);

// The first step at least 70 points wide of 1, 2, 5, 10, 15, 30 s, 1, 2, 5, 10, 30 min, 1, 2, 3, 6,
// 12 h, a day, then 2, 5 and 10 days times powers of ten, so a sequence of any length gets ticks
// that do not crowd.
double tickStep(double pointsPerSecond);
// Of labels beginning at `starts` (points, increasing) with their widths, the indices of those to
// draw: a label that would begin less than `gap` after the one drawn before it ends is skipped, as
// is one that would pass `limit`, so no two labels touch.
std::vector<std::size_t> labelsThatFit(const std::vector<double>& starts, const std::vector<double>& widths,
                                       double gap, double limit);
// 0, step, 2 step, … up to the duration (with a millisecond of slack); where ticks fall less than a
// point apart, only every n-th is kept so that they are at least a point apart, whatever the
// duration. Empty for a duration that is negative or not finite.
std::vector<double> tickTimes(double duration, double pointsPerSecond);
// An axis label without a caller's labeller: whole seconds, "12s".
std::string defaultTickLabel(double seconds);
// The timeline's labels: "%02d:%02d:%02d" of the whole seconds (3725.9 s is "01:02:05"); negative
// times (and NaN) count as 0.
std::string timeLabel(double seconds);

// Each clip's lane by clip index: first fit by start time (ties in index order), a clip fitting a
// lane that ends at most 1 ms after its start.
std::vector<int> laneIndices(const std::vector<FCPXMLParser::AudioClip>& clips);

struct Lanes {
    int count = 0;
    double height = 0;  // never below 4; lanes may run past the bottom
    double pitch = 0;   // height + gap
};
Lanes lanes(double viewHeight, int laneCount, bool showSpectrogramLane);

// The boxes of the clips drawn in a pass, in clip index order; clips outside `visibleIndices`
// (when given), and clips whose box is not finite, have none. Empty when the duration is not
// positive.
std::vector<TimelineClipRect> clipRects(double viewWidth, double viewHeight, double duration,
                                        const std::vector<FCPXMLParser::AudioClip>& clips,
                                        const std::optional<std::set<std::int64_t>>& visibleIndices,
                                        bool showSpectrogramLane);

// The clip under the point: the last box containing it wins (later clips lie on top). Boxes that
// name no clip of `clipCount`, and clips in `skipped`, do not count.
std::optional<std::int64_t> hitTest(const std::vector<TimelineClipRect>& rects, double x, double y,
                                    std::size_t clipCount, const std::set<std::int64_t>& skipped = {});

// The pulse of a hovered clip: sin(π × phase) × 0.3 + 0.7, between 0.4 and 1 every 2 s.
double pulseValue(double pulsePhase);

// Play controls need a player, a lane of 16 points, a box wider than 20 and a clip with media.
bool showsPlayControls(bool hasPlayer, double laneHeight, double boxWidth, bool hasURL);
// Where the waveform goes: below the button row and above the scrub strip with controls, the whole
// box without.
TimelineRect waveformArea(const TimelineRect& box, bool playControls);
// A click in the top-left 20 × 20 (play) or along the bottom 14 points (scrub) of a box with
// controls; the controls need a box at least 16 high and more than 20 wide.
enum class ControlHit { none, playButton, scrubStrip };
ControlHit controlHit(const TimelineRect& box, double x, double y, bool hasPlayer, bool hasURL);
// The fraction of the box's width at x, limited to 0…1.
double scrubFraction(const TimelineRect& box, double x);

// The waveform columns to draw for the visible part of the area: [first, end) in points from the
// area's left edge, one column of slack on either side; empty when nothing is visible, or when the
// rectangles are not finite or the columns are beyond counting in an int.
struct ColumnRange {
    int first = 0;
    int end = 0;
    bool isEmpty() const { return end - first < 1; }
};
ColumnRange waveformColumns(const TimelineRect& area, const std::optional<TimelineRect>& dirty);
// The largest sample of each column's share of the envelope (0 for an empty share).
std::vector<float> columnPeaks(const std::vector<float>& samples, double areaWidth, ColumnRange columns);

// The bars that stand in for a waveform while it loads: ⌊width / 7⌋ (at least 1), 3 points wide,
// 7 apart; each bar's half height follows its own phase, and bars of half a point or less are left
// out.
int loadingBarCount(double areaWidth);
// The bars to draw for the visible part of the area: [first, end) of the bar indices; empty for
// rectangles that are not finite.
ColumnRange loadingBars(const TimelineRect& area, const std::optional<TimelineRect>& dirty);
double loadingBarHalfHeight(int bar, double pulsePhase, double areaHeight);

// The caption-overlap hatch of a span: its rectangle over the lanes and band, and its stripes
// (6 wide, 9 apart, rising to the right at 45°), each as four corners. With `shown` (the x range
// being drawn), only the stripes that reach into it; none for a region that is not finite.
TimelineRect overlapRect(double start, double end, double pointsPerSecond, double viewHeight);
std::vector<std::array<std::pair<double, double>, 4>> hatchStripes(
    const TimelineRect& region, std::optional<std::pair<double, double>> shown = std::nullopt);

}  // namespace TimelineAxisLayout

}  // namespace vantrel
