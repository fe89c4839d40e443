/*
 * Works out which layers a popover must not let the user pick, and writes a layer list together
 * with its selection in one host action. Each rule is a predicate run by one shared walk, which
 * parses a layer's animation and collects the ids the predicate excludes. Clicking and marquee
 * selection get separate sets because their rules can differ.
 */
#include "Skorra/Plugin/Core/SkorraLayerSelectability.hpp"

#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

#include "Skorra/Plugin/Core/SkorraLayerParameter.hpp"
#include "Skorra/Plugin/Core/SkorraLocalization.hpp"
#include "Skorra/Plugin/Core/SkorraPlugin.hpp"
#include "VantrelKit/QVCustomParams.hpp"
#include "VantrelKit/QVTimeline.hpp"

namespace vantrel {
namespace {

std::optional<QVTimeline> animationOf(const QVBezierPath& layer) {
    // No stored text means no animation, and each rule decides what that implies: "keypose" and
    // "appliesTo" exclude such a layer, while "constants" and the move-lane rule let it through.
    if (layer.animationJSON.empty())
        return std::nullopt;
    return QVTimeline::timelineFromJSON(layer.animationJSON);
}

template <typename Excluded>
std::set<std::string> layersWhere(std::span<const QVBezierPath> layers, Excluded excluded) {
    std::set<std::string> ids;
    for (const QVBezierPath& layer : layers) {
        // A layer without an id cannot be named in the result, so it is skipped before its
        // animation is parsed.
        if (!layer.layerID.empty() && excluded(layer, animationOf(layer)))
            ids.insert(layer.layerID);
    }
    return ids;
}

std::set<std::string> withoutKeyposeAt(std::span<const QVBezierPath> layers, double fraction) {
    // The popover's frame snaps to the nearest keypose of any layer (the first found wins a tie).
    double snapped = fraction;
    // Starts at infinity so that the first keypose is taken at whatever distance. If no enabled
    // lane has one, `snapped` stays at `fraction` and each layer with an id ends up excluded.
    double nearest = std::numeric_limits<double>::infinity();
    for (const QVBezierPath& layer : layers) {
        const std::optional<QVTimeline> timeline = animationOf(layer);
        if (!timeline)
            continue;
        for (const QVLane& lane : timeline->lanes) {
            if (!lane.enabled)
                continue;
            for (const QVKeyPose& keypose : lane.keyposes) {
                // With `fraction` at 0.5 and keyposes at 0.4 and 0.55, the distances are 0.1 and
                // 0.05, so the frame snaps to 0.55.
                if (std::fabs(keypose.time - fraction) < nearest) {
                    nearest = std::fabs(keypose.time - fraction);
                    snapped = keypose.time;
                }
            }
        }
    }
    // A second walk is needed because the snapped time is known only after all layers were seen.
    return layersWhere(layers, [snapped](const QVBezierPath&, const std::optional<QVTimeline>& timeline) {
        if (!timeline)
            return true;
        for (const QVLane& lane : timeline->lanes) {
            if (!lane.enabled)
                continue;
            for (const QVKeyPose& keypose : lane.keyposes) {
                // The tolerance absorbs rounding in stored times: with a snap to 0.55, a keypose
                // at 0.55005 matches and one at 0.5502 does not.
                if (std::fabs(keypose.time - snapped) <= 0.0001)
                    return false;
            }
        }
        return true;
    });
}

std::size_t enabledLaneCount(const QVTimeline& timeline) {
    std::size_t count = 0;
    for (const QVLane& lane : timeline.lanes)
        count += lane.enabled;
    return count;
}

std::set<std::string> withMoveLaneAnimated(std::span<const QVBezierPath> layers) {
    return layersWhere(layers, [](const QVBezierPath& layer, const std::optional<QVTimeline>& timeline) {
        if (!timeline)
            return false;
        const std::string moveLane = layer.isImage || layer.isGroup ? "Position" : "Points";
        for (const QVLane& lane : timeline->lanes) {
            // The first lane with this key decides, even when it is disabled. A single keypose
            // holds one value and moves nothing, so at least two are required.
            if (lane.key == moveLane)
                return lane.enabled && lane.keyposes.size() > 1;
        }
        return false;
    });
}

}  // namespace

// The kind strings must match those in SkorraSelectabilityForPopover. Any other kind gives no
// reason there and two empty sets, which leaves each layer selectable.
std::optional<std::string> SkorraNonSelectableReason(const std::string& kind) {
    if (kind == "keypose")
        return SkorraLocalized("No keypose at the current frame");
    if (kind == "constants")
        return SkorraLocalized("All layer's values animated");
    if (kind == "appliesTo")
        return SkorraLocalized("This layer isn't animated");
    return std::nullopt;
}

SkorraPopoverSelectability SkorraSelectabilityForPopover(const std::string& kind, double fraction,
                                                         std::span<const QVBezierPath> layers,
                                                         std::size_t templateLaneCount) {
    SkorraPopoverSelectability result;
    result.reason = SkorraNonSelectableReason(kind);
    if (kind == "keypose") {
        result.nonSelectable = withoutKeyposeAt(layers, fraction);
        result.marqueeNonSelectable = result.nonSelectable;
    } else if (kind == "constants") {
        result.nonSelectable = layersWhere(layers, [&](const QVBezierPath&, const std::optional<QVTimeline>& timeline) {
            // With 5 template lanes, a layer with 5 enabled lanes has no constant value left and
            // is excluded; one with 4 stays selectable.
            return timeline && enabledLaneCount(*timeline) >= templateLaneCount;
        });
        // A different rule from clicking: a layer whose only enabled lane is its move lane with
        // two keyposes can be clicked when the template has 5 lanes, but a marquee passes over it.
        result.marqueeNonSelectable = withMoveLaneAnimated(layers);
    } else if (kind == "appliesTo") {
        result.nonSelectable = layersWhere(layers, [](const QVBezierPath&, const std::optional<QVTimeline>& timeline) {
            // A timeline whose lanes are all disabled counts as not animated.
            return !timeline || enabledLaneCount(*timeline) == 0;
        });
        result.marqueeNonSelectable = result.nonSelectable;
    }
    return result;
}

bool SkorraWriteLayersSelecting(FxAPIManager* apiManager, const void* owner, std::span<const QVBezierPath> layers,
                                const std::optional<std::vector<std::string>>& selectingLayerIDs) {
    if (!apiManager)
        return false;
    // Encoded once before the action, so the parameter and the snapshot get the same text.
    const std::string text = SkorraParameterTextFromLayerPaths(layers);
    bool written = false;
    const bool ran = QVPerformUndoable(
        apiManager, owner, std::nullopt, [&](FxParameterRetrievalAPI* retrieval, FxParameterSettingAPI* setting) {
            written = QVWriteCustomParamString(setting, text, kSkorraLayerParameterID);
            // No list leaves the stored selection alone, whereas an empty list clears it. Both
            // parameters are written inside one action, so undo treats layers and selection as one
            // step.
            if (!selectingLayerIDs)
                return;
            // Parsing without exceptions yields a value that is not an object when the text is
            // malformed, and the state then starts empty. Otherwise the stored object is edited in
            // place, which keeps its other keys.
            nlohmann::json state =
                nlohmann::json::parse(QVReadCustomParamString(retrieval, SkorraParameterID::uiState), nullptr, false);
            if (!state.is_object())
                state = nlohmann::json::object();
            state["selectedLayerID"] = selectingLayerIDs->empty() ? std::string() : selectingLayerIDs->front();
            state["selectedLayerIDs"] = *selectingLayerIDs;
            QVWriteCustomParamString(setting, state.dump(), SkorraParameterID::uiState);
        });
    if (ran && written)
        SkorraSetLayerBlobSnapshot(text);
    return ran && written;
}

}  // namespace vantrel
