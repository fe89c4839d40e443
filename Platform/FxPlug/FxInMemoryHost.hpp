#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Platform/FxPlug/FxHostAPI.hpp"

namespace vantrel {

// A host that keeps one effect instance's parameters in memory: custom string parameters, undoable
// actions with an undo stack, and settable timing. It stands in for the editing host wherever code
// needs the host's interfaces without a running host (tests, tools). Writes are accepted only inside
// an open action, as a real host accepts them outside a render call; each outermost action (or
// undo group) that changed something becomes one undo step.
//
// All methods may be called from any thread; one lock guards the state.
class FxInMemoryHost final : public FxAPIManager,
                             public FxParameterRetrievalAPI,
                             public FxParameterSettingAPI,
                             public FxCustomParameterActionAPI,
                             public FxTimingAPI {
public:
    struct Timing {
        FxTime effectStart = FxTime::zero();
        FxTime effectDuration = FxTime::zero();
        FxTime clipStartInProject = FxTime::zero();
        FxTime clipSourceIn = FxTime::zero();
        FxTime frameDuration{};  // invalid until set
        // Added to an input time to give the project time.
        FxTime projectOffset = FxTime::zero();
    };

    FxInMemoryHost();
    ~FxInMemoryHost() override;

    // Declares a custom string parameter with its default text.
    void addCustomStringParameter(FxParameterID parameterID, std::string defaultText = {});
    void setTiming(const Timing& timing);
    // While set, startAction and beginUndoGroup fail, as a host does when it cannot open an action.
    void setRefusesActions(bool refuses);
    // Which interfaces the manager hands out; all are offered by default.
    void setOffersParameterAPIs(bool offers);
    void setOffersActionAPI(bool offers);
    void setOffersTimingAPI(bool offers);

    // Reverts the newest undo step; false when there is none.
    bool undo();
    std::size_t undoStepCount() const;
    // The name of each undo step, oldest first ("" for an unnamed step).
    std::vector<std::string> undoNames() const;
    bool actionOpen() const;

    // FxAPIManager
    FxParameterRetrievalAPI* parameterRetrievalAPI() override;
    FxParameterSettingAPI* parameterSettingAPI() override;
    FxCustomParameterActionAPI* customParameterActionAPI() override;
    FxTimingAPI* timingAPI() override;

    // FxParameterRetrievalAPI
    std::optional<std::string> customStringValue(FxParameterID parameterID, FxTime time) const override;
    // FxParameterSettingAPI
    bool setCustomStringValue(FxParameterID parameterID, std::string_view text, FxTime time) override;
    // FxCustomParameterActionAPI
    bool startAction(const void* owner, std::optional<std::string> undoName) override;
    void endAction(const void* owner) override;
    bool beginUndoGroup(std::optional<std::string> undoName) override;
    void endUndoGroup() override;
    // FxTimingAPI
    FxTime startTimeForEffect() const override;
    FxTime durationTimeForEffect() const override;
    FxTime clipStartInProject() const override;
    FxTime clipSourceIn() const override;
    FxTime frameDuration() const override;
    FxTime timelineTimeFromInputTime(FxTime inputTime) const override;

private:
    struct UndoStep {
        std::string name;
        std::map<FxParameterID, std::string> previousValues;
    };
    void openStepLocked(const std::optional<std::string>& name);
    void closeStepLocked();

    mutable std::mutex mutex_;
    std::map<FxParameterID, std::string> parameters_;
    Timing timing_;
    bool refusesActions_ = false;
    bool offersParameterAPIs_ = true;
    bool offersActionAPI_ = true;
    bool offersTimingAPI_ = true;
    int openScopes_ = 0;  // actions and undo groups together
    std::vector<const void*> actionOwners_;
    std::optional<UndoStep> pendingStep_;
    std::vector<UndoStep> undoStack_;
};

}  // namespace vantrel
