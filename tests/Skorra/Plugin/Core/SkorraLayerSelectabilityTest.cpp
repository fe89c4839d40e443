/*
 * Checks which layers may not be picked while a popover of a given kind is open. Layers built by
 * `animated` differ in their lanes and keypose times, and the selectability function sorts their
 * IDs into two sets, one for direct selection and one for the marquee. The sets agree for keyposes
 * but can differ for constants.
 */
#include "Skorra/Plugin/Core/SkorraLayerSelectability.hpp"

#include <gtest/gtest.h>

#include "VantrelKit/QVTimeline.hpp"

namespace vantrel {
namespace {

// A layer whose animation has one enabled lane per entry, each with keyposes at the given times.
QVBezierPath animated(const std::string& id, const std::vector<std::pair<std::string, std::vector<double>>>& lanes,
                      bool isImage = false) {
    QVBezierPath layer;
    layer.layerID = id;
    layer.isImage = isImage;
    // Returning early leaves `animationJSON` at its default, which is how the tests make the layer
    // `still` without animation.
    if (lanes.empty())
        return layer;
    QVTimeline timeline;
    for (const auto& [key, times] : lanes) {
        QVLane lane = QVLane::laneWithKey(key, key);
        // The value 0.0 is the same in all keyposes; the tests vary the times alone.
        for (const double t : times)
            lane.keyposes.push_back(QVKeyPose::keyposeAtTime(t, {0.0}));
        timeline.lanes.push_back(lane);
    }
    layer.animationJSON = QVTimeline::jsonFromTimeline(timeline);
    return layer;
}

using IDs = std::set<std::string>;

TEST(SkorraLayerSelectability, KeyposeKindSnapsToTheNearestKeypose) {
    const std::vector<QVBezierPath> layers{animated("A", {{"Scale", {0.5}}}), animated("B", {{"Scale", {0.6}}}),
                                           animated("still", {})};
    // From 0.52 the nearest keypose is A's at 0.5, 0.02 away, while B's at 0.6 is 0.08 away. So A
    // stays selectable, and B has no keypose at the snapped time.
    const SkorraPopoverSelectability at = SkorraSelectabilityForPopover("keypose", 0.52, layers, 20);
    EXPECT_EQ(at.nonSelectable, (IDs{"B", "still"}));
    EXPECT_EQ(at.marqueeNonSelectable, at.nonSelectable);
    EXPECT_EQ(at.reason, "No keypose at the current frame");

    // A lane without keyposes leaves nothing to snap to, so a layer that has such a lane is
    // treated like one without animation.
    const std::vector<QVBezierPath> none{animated("A", {{"Scale", {}}}), animated("still", {})};
    EXPECT_EQ(SkorraSelectabilityForPopover("keypose", 0.3, none, 20).nonSelectable, (IDs{"A", "still"}));
}

TEST(SkorraLayerSelectability, ConstantsAndAppliesToKinds) {
    const std::vector<QVBezierPath> layers{animated("full", {{"Scale", {0}}, {"Points", {0, 1}}}),
                                           animated("one", {{"Position", {0, 1}}}),
                                           animated("picture", {{"Position", {0, 0.5}}}, true), animated("still", {})};
    // `full` alone has as many lanes as the 2 passed last. For the marquee `picture` joins it,
    // because it is an image with a Position lane; `one` has that lane too but is a shape, so it
    // stays selectable.
    const SkorraPopoverSelectability constants = SkorraSelectabilityForPopover("constants", 0.0, layers, 2);
    EXPECT_EQ(constants.nonSelectable, (IDs{"full"})) << "a layer without animation can hold a constant";
    EXPECT_EQ(constants.marqueeNonSelectable, (IDs{"full", "picture"})) << "Points for shapes, Position for images";
    EXPECT_EQ(SkorraSelectabilityForPopover("appliesTo", 0.0, layers, 2).nonSelectable, (IDs{"still"}));
    const SkorraPopoverSelectability other = SkorraSelectabilityForPopover("lane", 0.0, layers, 2);
    // For a kind without selection rules the members are unset, which differs from an empty set
    // with a reason.
    EXPECT_FALSE(other.nonSelectable || other.reason || other.marqueeNonSelectable);
}

}  // namespace
}  // namespace vantrel
