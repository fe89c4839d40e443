/*
 * Finds which lanes of other instances a link expression refers to and works out a linked lane's
 * value. The name functions collect "UUID.key" references from one expression or a whole timeline.
 * The resolver follows an expression that is a single reference, moves the time into the source's
 * clip, then asks the override provider and after it the manifest from QVLinkBus. Where a step
 * yields nothing, the lane's own value is the answer.
 */
#include "VantrelKit/QVLinkResolve.hpp"

#include <algorithm>
#include <cmath>

#include "VantrelKit/QVLinkManifest.hpp"

namespace vantrel {
namespace {

std::string_view trimmed(std::string_view text) {
    const auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
    return text;
}

// The source of an expression that is nothing but one reference.
std::optional<std::string> loneSourceName(std::string_view expression) {
    expression = trimmed(expression);
    // The shortest match is "${a}", 4 characters. "${U1.blur}" has 10, so the inner part is the 7
    // characters "U1.blur".
    if (expression.size() < 4 || expression.substr(0, 2) != "${" || expression.back() != '}') return std::nullopt;
    const std::string_view inner = expression.substr(2, expression.size() - 3);
    // "${A.x} + ${B.y}" also begins and ends like a reference; the "}" inside gives it away.
    if (inner.find('}') != std::string_view::npos) return std::nullopt;
    return std::string(inner);
}

}  // namespace

std::vector<std::string> QVLinkExpressionSourceNames(std::string_view expression) {
    std::vector<std::string> names;
    std::size_t at = 0;
    while ((at = expression.find("${", at)) != std::string_view::npos) {
        const std::size_t end = expression.find('}', at + 2);
        // An unclosed "${" ends the scan; names found before it are kept.
        if (end == std::string_view::npos) break;
        std::string name(expression.substr(at + 2, end - at - 2));
        const std::size_t dot = name.find('.');
        // Only "UUID.key" names a lane of another instance.
        if (dot != std::string::npos && dot > 0 && dot + 1 < name.size() &&
            std::find(names.begin(), names.end(), name) == names.end()) {
            // Names stay in order of first appearance: "${U1.x} + ${gain} * ${U1.x}" gives just
            // "U1.x".
            names.push_back(std::move(name));
        }
        at = end + 1;
    }
    return names;
}

std::set<std::string> QVLinkTimelineSourceNames(const QVTimeline& timeline) {
    std::set<std::string> names;
    for (const QVLane& lane : timeline.lanes) {
        if (lane.linkExpression.empty()) continue;
        for (std::string& name : QVLinkExpressionSourceNames(lane.linkExpression)) names.insert(std::move(name));
    }
    return names;
}

std::vector<double> QVLinkResolvedLaneValueWithOverride(const QVLane& lane, const QVLinkOverrideProvider& provider,
                                                        double fraction, double timelineSeconds, double) {
    if (lane.linkExpression.empty()) return QVLaneDisplayValueAtFraction(lane, fraction);
    const auto name = loneSourceName(lane.linkExpression);
    const std::size_t dot = name ? name->find('.') : std::string::npos;
    // Splits at the first dot, so "U1.glow.size" means key "glow.size" of instance "U1".
    if (dot == std::string::npos || dot == 0) return QVLaneDisplayValueAtFraction(lane, fraction);
    const std::string uuid = name->substr(0, dot);
    const std::string key = name->substr(dot + 1);
    const auto manifest = QVLinkBus::manifestForUUID(uuid);
    double sourceFraction = fraction;
    if (manifest && manifest->clipDurSec > 0.0) {
        // At project second 12, a source clip starting at 10 and lasting 8 is read at 0.25; at
        // second 7 the result is -0.375 and becomes 0.
        sourceFraction = (timelineSeconds - manifest->clipStartSec) / manifest->clipDurSec;
        sourceFraction = std::isnan(sourceFraction) ? 0.0 : std::clamp(sourceFraction, 0.0, 1.0);
    }
    if (provider) {
        if (auto values = provider(sourceFraction, uuid, key); values && !values->empty()) return *values;
    }
    const QVLane* source = manifest ? manifest->laneWithKey(key) : nullptr;
    if (!source) return QVLaneDisplayValueAtFraction(lane, fraction);
    // Reads the source lane directly instead of resolving its own link, so two lanes linked to
    // each other do not recurse here.
    auto values = QVLaneDisplayValueAtFraction(*source, sourceFraction);
    return values.empty() ? QVLaneDisplayValueAtFraction(lane, fraction) : values;
}

std::vector<double> QVLinkResolvedLaneValue(const QVLane& lane, double fraction, double timelineSeconds,
                                            double effectDuration) {
    return QVLinkResolvedLaneValueWithOverride(lane, nullptr, fraction, timelineSeconds, effectDuration);
}

}  // namespace vantrel
