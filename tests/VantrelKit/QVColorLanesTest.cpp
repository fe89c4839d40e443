#include "VantrelKit/QVColorLanes.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

namespace vantrel {
namespace {

TEST(QVColorLanes, MakesModeSolidAndGradientLanes) {
    const auto lanes = QVColorLanesMake("Stroke", 0, true);
    ASSERT_EQ(lanes.size(), 3u);
    EXPECT_EQ(lanes[0].key, "Stroke Mode");
    EXPECT_EQ(lanes[0].key, QVColorLanesModeLabel("Stroke"));
    EXPECT_EQ(lanes[1].key, QVColorLanesSolidLabel("Stroke"));
    EXPECT_EQ(lanes[1].valueType, kQVValueTypeColor);
    EXPECT_EQ(lanes[2].valueType, kQVValueTypeGradient);
    EXPECT_EQ(lanes[1].visibleWhenKey, "Stroke Mode");
    EXPECT_EQ(lanes[2].visibleWhenValues, std::vector<double>{1.0});
    EXPECT_EQ(QVColorLanesMake("Fill", 1, false)[0].keyposes[0].values, std::vector<double>{1.0});
}

TEST(QVColorLanes, ResolvesSolidAndGradientColours) {
    std::map<std::string, std::vector<double>> lanes = {
        {"Fill Mode", {1.0}},
        {"Fill Solid", {0.2, 0.4, 0.6, 0.5}},
        // Linear at 90 degrees: red at 0, blue at 1, listed out of order.
        {"Fill Gradient", {1.0, 90.0, 1.0, 0.0, 0.0, 1.0, 0.5, 0.0, 1.0, 0.0, 0.0, 0.5}},
    };
    auto lookup = [&lanes](const std::string& key) -> std::optional<std::vector<double>> {
        auto found = lanes.find(key);
        return found == lanes.end() ? std::nullopt : std::optional(found->second);
    };
    const QVColorRecord record = QVColorLanesResolve("Fill", nullptr, lookup);
    EXPECT_EQ(record.mode, 1);
    EXPECT_FLOAT_EQ(record.g, 0.4f);
    EXPECT_FLOAT_EQ(record.a, 0.5f);
    EXPECT_EQ(record.gradientKind, 1);
    EXPECT_NEAR(record.gradientAngle, M_PI / 2, 1e-6);
    EXPECT_FLOAT_EQ(record.ramp.front()[0], 1.0f);
    EXPECT_FLOAT_EQ(record.ramp.back()[2], 1.0f);
    EXPECT_NEAR(record.ramp[32][0], 1.0f - 32.0f / 63.0f, 1e-5);

    QVColorRecord fallback;
    fallback.r = 0.9f;
    const QVColorRecord kept = QVColorLanesResolve("Stroke", &fallback, lookup);
    EXPECT_EQ(kept.mode, 0);
    EXPECT_FLOAT_EQ(kept.r, 0.9f);

    lanes["Fill Gradient"] = {1.0, 0.0, std::nan(""), 1.0, 1.0, 1.0, 0.5, 0.5, 0.0, 0.0, 0.0, 0.5};
    EXPECT_FLOAT_EQ(QVColorLanesResolve("Fill", nullptr, lookup).ramp.front()[0], 1.0f);
}

}  // namespace
}  // namespace vantrel
