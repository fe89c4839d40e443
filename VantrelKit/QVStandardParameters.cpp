/*
 * Registers the parameters shared by the kit's plug-ins with the host, one after another, and
 * hands back the same creation interface so the caller can go on adding its own.
 */
#include "VantrelKit/QVStandardParameters.hpp"

#include "VantrelKit/QVCustomParams.hpp"

namespace vantrel {

FxParameterCreationAPI* QVAddStandardParameters(FxAPIManager& apiManager, FxParameterID inspectorUI,
                                                FxParameterID uiState, FxParameterID renderNudge,
                                                const std::optional<std::string>& motionBlurDefaultJSON,
                                                bool usesMotionBlur, FxError* error) {
    // The explicit return type lets this nullptr share the conditional expression at the end with
    // the creation pointer.
    auto fail = [&](const std::string& description) -> FxParameterCreationAPI* {
        if (error) *error = FxError{"FxPlugErrorDomain", FxErrorCode::invalidParameter, description};
        return nullptr;
    };
    FxParameterCreationAPI* creation = apiManager.parameterCreationAPI();
    if (!creation) return fail("The host cannot add parameters.");
    using namespace FxParameterFlags;
    // The chain stops at the first refusal, and parameters added before it are not withdrawn.
    // Without motion blur the last step counts as done and adds nothing. The kit's default
    // replaces only an absent JSON; an empty string is passed on as given.
    const bool added =
        creation->addCustomParameter("", inspectorUI, "", notAnimatable) &&
        creation->addCustomParameter("", uiState, "", notAnimatable | hidden) &&
        creation->addCustomParameter("", renderNudge, "", notAnimatable | hidden) &&
        creation->addCustomParameter("", kQVTimelineParameterID, "", notAnimatable | hidden) &&
        (!usesMotionBlur || creation->addCustomParameter("", kQVMotionBlurParameterID,
                                                         motionBlurDefaultJSON.value_or(kQVDefaultMotionBlurJSON),
                                                         notAnimatable | hidden));
    return added ? creation : fail("The host refused a standard parameter.");
}

}  // namespace vantrel
