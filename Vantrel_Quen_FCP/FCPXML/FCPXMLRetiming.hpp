#pragma once

#include "Platform/XML/XMLDocument.hpp"
#include "Vantrel_Quen_FCP/FCPXML/FCPXMLClipModel.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <variant>
#include <vector>

// How a clip's own time (the axis of its "start" and "duration") runs into its media: the speed
// changes of its "timeMap" child, and the "conform-rate" that plays media of another frame rate at
// the timeline's rate, one media frame per timeline frame. Plain functions of the document; any
// thread, as long as nothing modifies the document.
namespace vantrel::FCPXMLParser {

// A time map holds a handful of points per speed change; one with more is not followed.
inline constexpr std::size_t kMaxTimeMapPoints = 1000;

struct ClipTiming {
    // The time map's points as (clip time, media time), in clip-time order; empty without one.
    // Between points the media runs evenly: smooth ramps are followed as straight runs between the
    // same points, so times inside a ramp may be off by a fraction of its length, never beyond it.
    std::vector<std::pair<double, double>> points;
    // Clip times where the map jumps from one media time to another.
    std::vector<double> jumps;
    // Media seconds per second of the time map's output, counted from `origin` (the media's first
    // frame): the timeline's frame rate over the media's for a conformed clip, else 1.
    double conformScale = 1;
    double origin = 0;
    // Why the timing cannot be followed at all, such as a time map with too many points.
    std::optional<std::string> unfollowable;

    bool isNormalSpeed() const { return points.empty() && conformScale == 1 && !unfollowable; }
    // The media time the clip plays at a clip time. Beyond the map's first and last points the media
    // runs on at the speed of the nearest run.
    double mediaTime(double clipTime) const;
};

// The clip's timing from its "timeMap" and "conform-rate" children. A conform-rate scales only when
// the timeline's frame rate is known and it is not switched off (scaleEnabled="0").
ClipTiming clipTiming(const XMLNode& clip, double mediaStart, std::optional<double> timelineFrameRate);

struct PlayedSource {
    double sourceStart = 0;  // from the media's own start, as AudioClip holds it
    double sourceDuration = 0;
    std::optional<std::vector<RetimePoint>> retiming;  // absent where the media plays at normal speed
};

// The media a clip whose own time starts at clipStart plays over `length` seconds from `skip`
// seconds into it, when that stretch begins at timelineStart on the main timeline; or, where its
// media stands still (a freeze frame), runs backwards or jumps in that stretch, the reason it cannot
// be followed, as words that end a sentence about the clip. A clip at normal speed gets exactly
// clipStart - mediaStart + skip, as the reader has always computed it.
std::variant<PlayedSource, std::string> playedSource(const ClipTiming& timing, double clipStart, double skip,
                                                     double length, double timelineStart, double mediaStart);

}  // namespace vantrel::FCPXMLParser
