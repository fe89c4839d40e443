#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vantrel {

// Retiming the layers' own timelines when the clip is trimmed or its duration changes: the kit's
// maintain-timing bake hands the layer parameter's text here (the drawing plug-in names the layer
// parameter as its timeline parameter).
struct SkorraRetimeRequest {
    double fromSourceIn = 0.0;  // seconds, before the trim
    double fromDuration = 0.0;
    double toSourceIn = 0.0;  // after it
    double toDuration = 0.0;
    double edgeEpsilon = 0.0;         // keyposes this close to a clip edge snap onto it
    bool durationLocksOnly = false;  // only rebalance lanes with duration locks
};

// The layer parameter's text with every animated layer's timeline retimed: with
// `durationLocksOnly`, layers whose locked lanes were laid out for a duration other than the new
// one are rebalanced to it; otherwise every animated layer keeps its animation on the same moments
// of the source media. Nothing when the text is empty or unreadable, holds no layers, or retiming
// changes no layer. Any thread.
std::optional<std::string> SkorraRetimedLayerParameterText(std::string_view text, const SkorraRetimeRequest& request);

}  // namespace vantrel
