/*
 * Turns display names inside ${name.parameter} references into manifest uuids and checks what
 * stays as typed.
 */
#include "VantrelKit/QVLinkSources.hpp"

#include <gtest/gtest.h>

namespace vantrel {
namespace {

TEST(QVLinkSources, DisplayNamesBecomeUUIDsOnlyWhenUnambiguous) {
    auto manifest = [](std::string uuid, std::string name) {
        auto made = std::make_shared<QVLinkManifest>();
        made->uuid = std::move(uuid);
        made->displayName = std::move(name);
        return std::shared_ptr<const QVLinkManifest>(made);
    };
    const std::vector<std::shared_ptr<const QVLinkManifest>> manifests = {
        manifest("A1", "Glow"), manifest("B2", "Twin"), manifest("C3", "Twin"), manifest("D4", "v1.2")};
    EXPECT_EQ(QVLinkStoredExpressionFromDisplay("${Glow.Speed} * 2", manifests), "${A1.Speed} * 2");
    EXPECT_EQ(QVLinkStoredExpressionFromDisplay("${Twin.Speed}", manifests), "${Twin.Speed}") << "ambiguous";
    EXPECT_EQ(QVLinkStoredExpressionFromDisplay("${A1.Speed}", manifests), "${A1.Speed}");
    // The name itself holds a dot, so cutting at the first one would look for "v1" and miss D4.
    // The second reference has no closing brace and is left alone, although Glow is a known name.
    EXPECT_EQ(QVLinkStoredExpressionFromDisplay("${v1.2.Grain}+${Glow.Seed", manifests), "${D4.Grain}+${Glow.Seed");
    EXPECT_EQ(QVLinkStoredExpressionFromDisplay("sin(t)", manifests), "sin(t)");
}

}  // namespace
}  // namespace vantrel
