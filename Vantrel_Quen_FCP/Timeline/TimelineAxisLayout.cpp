#include "Vantrel_Quen_FCP/Timeline/TimelineAxisLayout.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <numeric>

namespace vantrel {

bool clipsDiffer(const std::vector<FCPXMLParser::AudioClip>& shown, const std::vector<FCPXMLParser::AudioClip>& given) {
    return !std::equal(shown.begin(), shown.end(), given.begin(), given.end(),
                       [](const FCPXMLParser::AudioClip& a, const FCPXMLParser::AudioClip& b) {
                           return a.url == b.url && a.start == b.start && a.end == b.end &&
                                  a.sourceStart == b.sourceStart && a.sourceDuration == b.sourceDuration;
                       });
}

TimelineRect TimelineRect::intersected(const TimelineRect& other) const {
    const double l = std::max(left(), other.left());
    const double t = std::max(top(), other.top());
    const double r = std::min(right(), other.right());
    const double b = std::min(bottom(), other.bottom());
    if (r <= l || b <= t) {
        return {};
    }
    return {l, t, r - l, b - t};
}

namespace TimelineAxisLayout {

double pointsPerSecond(double width, double duration) { return width / std::max(duration, 1.0); }

double tickStep(double pointsPerSecond) {
    for (const double step : {1.0, 2.0, 5.0, 10.0, 15.0, 30.0, 60.0, 120.0, 300.0}) {
        if (step * pointsPerSecond >= 70) {
            return step;
        }
    }
    return 600;
}

std::vector<double> tickTimes(double duration, double pointsPerSecond) {
    const double step = tickStep(pointsPerSecond);
    std::vector<double> times;
    for (int i = 0; i * step <= duration + 0.001; ++i) {
        times.push_back(i * step);
    }
    return times;
}

std::string defaultTickLabel(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.0fs", seconds);
    return text;
}

std::string timeLabel(double seconds) {
    const auto whole = static_cast<long long>(std::max(0.0, std::trunc(seconds)));
    char text[48];
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld", whole / 3600, (whole % 3600) / 60, whole % 60);
    return text;
}

std::vector<int> laneIndices(const std::vector<FCPXMLParser::AudioClip>& clips) {
    std::vector<std::size_t> order(clips.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return clips[a].start < clips[b].start; });
    std::vector<int> lanes(clips.size(), 0);
    std::vector<double> laneEnds;
    for (const std::size_t index : order) {
        const auto& clip = clips[index];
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
    const int count = std::max(laneCount, 1);
    const double reserved = showSpectrogramLane ? kSpectrogramBandHeight + kSpectrogramGap : 0;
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
    const auto laneOf = laneIndices(clips);
    const int laneCount = laneOf.empty() ? 0 : *std::max_element(laneOf.begin(), laneOf.end()) + 1;
    const auto geometry = lanes(viewHeight, laneCount, showSpectrogramLane);
    for (std::size_t i = 0; i < clips.size(); ++i) {
        if (visibleIndices && !visibleIndices->contains(static_cast<std::int64_t>(i))) {
            continue;
        }
        const auto& clip = clips[i];
        const double x = clip.start * pps;
        const double width = std::min(timelineEnd - x, (clip.end - clip.start) * pps);
        rects.push_back({{x, kAxisHeight + laneOf[i] * geometry.pitch, width, geometry.height},
                         static_cast<std::int64_t>(i)});
    }
    return rects;
}

std::optional<std::int64_t> hitTest(const std::vector<TimelineClipRect>& rects, double x, double y,
                                    std::size_t clipCount, const std::set<std::int64_t>& skipped) {
    for (auto entry = rects.rbegin(); entry != rects.rend(); ++entry) {
        if (entry->index < 0 || static_cast<std::size_t>(entry->index) >= clipCount || skipped.contains(entry->index)) {
            continue;
        }
        if (entry->rect.contains(x, y)) {
            return entry->index;
        }
    }
    return std::nullopt;
}

double pulseValue(double pulsePhase) { return std::sin(std::numbers::pi * pulsePhase) * 0.3 + 0.7; }

bool showsPlayControls(bool hasPlayer, double laneHeight, double boxWidth, bool hasURL) {
    return hasPlayer && laneHeight >= kMinHeightForControls && boxWidth > kPlayButtonSize + 8 && hasURL;
}

TimelineRect waveformArea(const TimelineRect& box, bool playControls) {
    if (!playControls) {
        return box;
    }
    const double top = box.top() + kPlayButtonSize + 8;
    return {box.x, top, box.width, box.bottom() - kScrubStripHeight - top};
}

ControlHit controlHit(const TimelineRect& box, double x, double y, bool hasPlayer, bool hasURL) {
    if (!hasPlayer || box.height < kMinHeightForControls || box.width <= kPlayButtonHitSide || !hasURL) {
        return ControlHit::none;
    }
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
    return std::clamp((x - box.left()) / box.width, 0.0, 1.0);
}

ColumnRange waveformColumns(const TimelineRect& area, const std::optional<TimelineRect>& dirty) {
    const TimelineRect visible = dirty ? area.intersected(*dirty) : area;
    if (visible.isEmpty()) {
        return {};
    }
    const int first = std::max(static_cast<int>(std::floor(visible.left() - area.left())) - 1, 0);
    const int end = std::min(static_cast<int>(std::floor(visible.right() - area.left())) + 1,
                             static_cast<int>(std::floor(area.width)));
    return {first, end};
}

std::vector<float> columnPeaks(const std::vector<float>& samples, double areaWidth, ColumnRange columns) {
    std::vector<float> peaks;
    if (columns.isEmpty()) {
        return peaks;
    }
    peaks.reserve(static_cast<std::size_t>(columns.end - columns.first));
    const std::size_t count = samples.size();
    const double perColumn = static_cast<double>(count) / std::max(std::floor(areaWidth), 1.0);
    for (int column = columns.first; column < columns.end; ++column) {
        const auto from = static_cast<std::size_t>(std::floor(column * perColumn));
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
    const int count = static_cast<int>(std::floor(areaWidth / 7));
    return count < 2 ? 1 : count;
}

double loadingBarHalfHeight(int bar, double pulsePhase, double areaHeight) {
    const auto fraction = [](double value) { return value - std::floor(value); };
    const double phase = fraction(fraction(bar * 0.6180339887) + 0.25 * pulsePhase);
    const double factor = std::max(0.0, std::sin(std::numbers::pi * phase));
    return 0.175 * areaHeight * factor;
}

TimelineRect overlapRect(double start, double end, double pointsPerSecond, double viewHeight) {
    return {start * pointsPerSecond, kAxisHeight, std::max((end - start) * pointsPerSecond, 2.0), viewHeight - 27};
}

std::vector<std::array<std::pair<double, double>, 4>> hatchStripes(const TimelineRect& region) {
    std::vector<std::array<std::pair<double, double>, 4>> stripes;
    const double h = region.height;
    const double top = region.top();
    for (double e = -h; e < region.width + h; e += 9) {
        const double x = region.x + e;
        stripes.push_back({{{x, top + h}, {x + 6, top + h}, {x + h + 6, top}, {x + h, top}}});
    }
    return stripes;
}

}  // namespace TimelineAxisLayout

}  // namespace vantrel
