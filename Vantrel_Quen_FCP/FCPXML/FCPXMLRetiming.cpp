#include "Vantrel_Quen_FCP/FCPXML/FCPXMLRetiming.hpp"

#include "Vantrel_Quen_FCP/FCPXML/FCPXMLNumbers.hpp"
#include "Vantrel_Quen_FCP/FCPXML/FCPXMLResources.hpp"

#include <algorithm>
#include <cmath>

namespace vantrel::FCPXMLParser {

namespace {

// The frame rate a conform-rate names. The NTSC rates are written rounded ("23.98") and stand for
// the exact 24000/1001 and its kin, so that media of the timeline's own rate conforms by exactly 1.
std::optional<double> namedFrameRate(std::optional<std::string_view> text) {
    if (!text) {
        return std::nullopt;
    }
    for (const auto& [name, nominal] :
         {std::pair{"23.98", 24.0}, {"29.97", 30.0}, {"47.95", 48.0}, {"59.94", 60.0}, {"119.88", 120.0}}) {
        if (*text == name) {
            return nominal * 1000.0 / 1001.0;
        }
    }
    const auto rate = FCPXMLNumbers::parseDouble(*text);
    return rate && std::isfinite(*rate) && *rate > 0 ? rate : std::nullopt;
}

// Conforming speeds media up or down only between close rates (23.98, 24 and 25 fps); media of
// other rates keeps its speed, the editing host repeating or dropping frames instead.
constexpr double kMaxConformChange = 0.05;

// Interior clip times closer than this to a neighbour add nothing a sample could show (a sample at
// 48 kHz lasts 21 µs) and would make runs too short to divide by.
constexpr double kLeastRun = 1e-6;

}  // namespace

double ClipTiming::mediaTime(double clipTime) const {
    double mapped = clipTime;
    if (points.size() == 1) {
        mapped = points.front().second + (clipTime - points.front().first);
    } else if (points.size() >= 2) {
        const auto after = std::upper_bound(points.begin() + 1, points.end() - 1, clipTime,
                                            [](double time, const auto& point) { return time < point.first; });
        const auto& [t0, v0] = *(after - 1);
        const auto& [t1, v1] = *after;
        mapped = v0 + (clipTime - t0) * (v1 - v0) / (t1 - t0);
    }
    return conformScale == 1 ? mapped : origin + (mapped - origin) * conformScale;
}

ClipTiming clipTiming(const XMLNode& clip, double mediaStart, std::optional<double> timelineFrameRate) {
    ClipTiming timing;
    timing.origin = mediaStart;
    if (const auto map = clip.firstChildElement("timeMap")) {
        std::vector<std::pair<double, double>> read;
        for (const XMLNode point : map->elements("timept")) {
            if (read.size() == kMaxTimeMapPoints) {
                timing.unfollowable = "changes speed more than " + std::to_string(kMaxTimeMapPoints) + " times";
                return timing;
            }
            read.emplace_back(parseTimeAttribute(point, "time"), parseTimeAttribute(point, "value"));
        }
        std::stable_sort(read.begin(), read.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        // Two points at one clip time are one point when they agree, and a jump when they do not.
        for (const auto& point : read) {
            if (!timing.points.empty() && timing.points.back().first == point.first) {
                if (timing.points.back().second != point.second &&
                    (timing.jumps.empty() || timing.jumps.back() != point.first)) {
                    timing.jumps.push_back(point.first);
                }
                timing.points.back().second = point.second;
                continue;
            }
            timing.points.push_back(point);
        }
    }
    const auto conform = clip.firstChildElement("conform-rate");
    if (conform && timelineFrameRate && conform->attributeView("scaleEnabled").value_or("1") != "0") {
        if (const auto mediaRate = namedFrameRate(conform->attributeView("srcFrameRate"))) {
            const double scale = *timelineFrameRate / *mediaRate;
            if (std::fabs(scale - 1) <= kMaxConformChange) {
                timing.conformScale = scale;
            }
        }
    }
    return timing;
}

std::variant<PlayedSource, std::string> playedSource(const ClipTiming& timing, double clipStart, double skip,
                                                     double length, double timelineStart, double mediaStart) {
    if (timing.unfollowable) {
        return *timing.unfollowable;
    }
    PlayedSource played;
    if (timing.isNormalSpeed()) {
        played.sourceStart = clipStart - mediaStart + skip;
        played.sourceDuration = length;
        return played;
    }
    const double from = clipStart + skip;
    const double to = from + length;
    if (!(to > from)) {
        played.sourceStart = timing.mediaTime(from) - mediaStart;
        return played;
    }
    for (const double jump : timing.jumps) {
        if (jump >= from && jump <= to) {
            return "jumps from one part of its media to another";
        }
    }
    // The clip times where the speed may change inside [from, to], and its ends; the media runs
    // evenly between them, so they alone tell whether it stands still or runs back.
    std::vector<double> times{from};
    for (const auto& point : timing.points) {
        if (point.first > times.back() + kLeastRun && point.first < to - kLeastRun) {
            times.push_back(point.first);
        }
    }
    times.push_back(to);
    std::vector<RetimePoint> points;
    points.reserve(times.size());
    bool normalSpeed = true;
    for (const double time : times) {
        const RetimePoint point{timelineStart + (time - from), timing.mediaTime(time) - mediaStart};
        if (!std::isfinite(point.timeline) || !std::isfinite(point.source)) {
            return "has times beyond any timeline";
        }
        if (!points.empty()) {
            const double length = point.timeline - points.back().timeline;
            const double playedLength = point.source - points.back().source;
            if (!(length > 0)) {
                return "has times beyond any timeline";
            }
            if (playedLength == 0) {
                return "holds a freeze frame";
            }
            if (playedLength < 0) {
                return "plays part of its media backwards";
            }
            normalSpeed = normalSpeed && std::fabs(playedLength - length) <= 1e-9 * std::max(1.0, length);
        }
        points.push_back(point);
    }
    played.sourceStart = points.front().source;
    played.sourceDuration = points.back().source - points.front().source;
    if (!normalSpeed) {
        played.retiming = std::move(points);
    }
    return played;
}

}  // namespace vantrel::FCPXMLParser
