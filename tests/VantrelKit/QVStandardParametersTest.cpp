/*
 * Declares the kit's shared parameters on an in-memory host, then reads back their order, flags
 * and stored default. Success returns the host's own creation interface so that a plugin can go on
 * adding parameters; failure returns null and fills the error. Each case has its own host, since
 * an id can be taken only once.
 */
#include "VantrelKit/QVStandardParameters.hpp"

#include <gtest/gtest.h>

#include "Platform/FxPlug/FxInMemoryHost.hpp"

namespace vantrel {
namespace {

TEST(QVStandardParameters, DeclaresTheKitParametersInOrder) {
    struct Case {
        const char* name;
        std::optional<std::string> motionBlurDefault;
        bool usesMotionBlur;
        std::vector<FxParameterID> ids;
        std::optional<std::string> motionBlurValue;
    };
    const std::string skorraDefault = R"({"enabled":true,"shutterAngle":180,"samples":6,"technique":0})";
    // The first three ids are the ones passed in; 9931 and 9932 are fixed by the kit. Without
    // motion blur 9932 is not declared, so reading it gives no value.
    const Case cases[] = {
        {"kit default", std::nullopt, true, {200, 201, 202, 9931, 9932}, std::string(kQVDefaultMotionBlurJSON)},
        {"own default", skorraDefault, true, {200, 201, 202, 9931, 9932}, skorraDefault},
        {"no motion blur", std::nullopt, false, {200, 201, 202, 9931}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FxInMemoryHost host;
        FxError error;
        ASSERT_EQ(QVAddStandardParameters(host, 200, 201, 202, c.motionBlurDefault, c.usesMotionBlur, &error),
                  static_cast<FxParameterCreationAPI*>(&host));
        std::vector<FxParameterID> ids;
        for (const auto& d : host.definitions()) ids.push_back(d.parameterID);
        EXPECT_EQ(ids, c.ids);
        EXPECT_EQ(host.customStringValue(9932, FxTime::zero()), c.motionBlurValue);
        EXPECT_EQ(host.parameterFlags(9931), FxParameterFlags::notAnimatable | FxParameterFlags::hidden);
    }
}

TEST(QVStandardParameters, FailsWhenTheHostOffersNoCreationOrRefuses) {
    FxInMemoryHost host;
    FxError error;
    host.setOffersParameterAPIs(false);
    EXPECT_EQ(QVAddStandardParameters(host, 200, 201, 202, std::nullopt, true, &error), nullptr);
    EXPECT_FALSE(error.description.empty());
    host.setOffersParameterAPIs(true);
    // Taking a kit id beforehand makes the host refuse that declaration. The error is cleared
    // next, so that its code can only come from the second call.
    host.addCustomStringParameter(9931);  // already taken
    error = {};
    EXPECT_EQ(QVAddStandardParameters(host, 200, 201, 202, std::nullopt, true, &error), nullptr);
    EXPECT_EQ(error.code, FxErrorCode::invalidParameter);
}

}  // namespace
}  // namespace vantrel
