#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Platform/FxPlug/FxCommandAPI.hpp"
#include "Platform/FxPlug/FxHostAPI.hpp"
#include "Platform/FxPlug/FxPlayheadAPI.hpp"

namespace vantrel {

// A host that keeps one effect instance's parameters in memory: every parameter kind a plug-in can
// declare (through the creation interface, or addCustomStringParameter), values that may be
// animated with keyframes (numbers, colours and points interpolate linearly between keyframes;
// other kinds hold until the next one), undoable actions with an undo stack, and settable timing. It stands in for the editing host wherever code
// needs the host's interfaces without a running host (tests, tools). Writes are accepted only inside
// an open action, as a real host accepts them outside a render call; each outermost action (or
// undo group) that changed something becomes one undo step.
//
// All methods may be called from any thread; one lock guards the state.
class FxInMemoryHost final : public FxAPIManager,
                             public FxParameterCreationAPI,
                             public FxParameterRetrievalAPI,
                             public FxParameterSettingAPI,
                             public FxCustomParameterActionAPI,
                             public FxTimingAPI,
                             public FxCommandAPI,
                             public FxPlayheadAPI {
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

    // Every declared parameter, in declaration order.
    std::vector<FxParameterDefinition> definitions() const;
    std::optional<FxParameterDefinition> definition(FxParameterID parameterID) const;
    // The host's own writes (a project file, a command line): no action needed, not undoable.
    // Numbers are clamped to the parameter's range. With a time, the value becomes a keyframe there
    // and the parameter is animated from then on. False when the parameter does not exist or the
    // value is of another kind (an int is accepted for a float and the other way round).
    bool hostSetValue(FxParameterID parameterID, const FxParameterValue& value,
                      std::optional<FxTime> keyframeTime = std::nullopt);
    // The value at a time, whatever its kind; nullopt for an unknown parameter.
    std::optional<FxParameterValue> valueAt(FxParameterID parameterID, FxTime time) const;
    void setTiming(const Timing& timing);
    // Where the host's playhead stands (see FxPlayheadAPI); nothing at first.
    void setPlayheadTime(std::optional<FxTime> time);
    // While set, startAction and beginUndoGroup fail, as a host does when it cannot open an action.
    void setRefusesActions(bool refuses);
    // Which interfaces the manager hands out; all are offered by default.
    void setOffersParameterAPIs(bool offers);
    void setOffersActionAPI(bool offers);
    void setOffersTimingAPI(bool offers);

    // Reverts the newest undo step; false when there is none or an action is open.
    bool undo();
    // Applies again the step the last undo reverted; false when there is none or an action is
    // open. A new step clears what could be redone.
    bool redo();
    // The host's undo and redo commands (kFxCommandUndo, kFxCommandRedo) run undo() and redo().
    bool performCommand(int command) override;
    std::size_t undoStepCount() const;
    std::size_t redoStepCount() const;
    // The name of each undo step, oldest first ("" for an unnamed step).
    std::vector<std::string> undoNames() const;
    bool actionOpen() const;

    // Called with the parameters a closed outermost step, an undo or a redo changed, on the thread
    // that closed it, after the host's lock is released; the way a host tells a plug-in that
    // parameters changed. Values written by the host itself (hostSetValue) are not reported.
    using ChangeObserver = std::function<void(const std::vector<FxParameterID>& changed)>;
    void setChangeObserver(ChangeObserver observer);

    // The on-screen-control interface the manager hands out (a viewer's); none by default. Not
    // owned.
    void setOnScreenControlAPI(FxOnScreenControlAPI* api);

    // FxAPIManager
    FxParameterCreationAPI* parameterCreationAPI() override;
    FxOnScreenControlAPI* onScreenControlAPI() override;
    FxParameterRetrievalAPI* parameterRetrievalAPI() override;
    FxParameterSettingAPI* parameterSettingAPI() override;
    FxCustomParameterActionAPI* customParameterActionAPI() override;
    FxTimingAPI* timingAPI() override;

    // FxParameterCreationAPI
    bool addFloatSlider(const std::string& name, FxParameterID parameterID, double defaultValue, double minimum,
                        double maximum, double sliderMinimum, double sliderMaximum, double delta,
                        std::uint32_t flags) override;
    bool addIntSlider(const std::string& name, FxParameterID parameterID, std::int64_t defaultValue,
                      std::int64_t minimum, std::int64_t maximum, std::int64_t sliderMinimum,
                      std::int64_t sliderMaximum, std::int64_t delta, std::uint32_t flags) override;
    bool addAngleSlider(const std::string& name, FxParameterID parameterID, double defaultDegrees, double minimum,
                        double maximum, std::uint32_t flags) override;
    bool addPercentSlider(const std::string& name, FxParameterID parameterID, double defaultValue, double minimum,
                          double maximum, double sliderMinimum, double sliderMaximum, double delta,
                          std::uint32_t flags) override;
    bool addToggleButton(const std::string& name, FxParameterID parameterID, bool defaultValue,
                         std::uint32_t flags) override;
    bool addPopupMenu(const std::string& name, FxParameterID parameterID, std::int64_t defaultIndex,
                      const std::vector<std::string>& entries, std::uint32_t flags) override;
    bool addColorParameter(const std::string& name, FxParameterID parameterID, FxColor defaultValue,
                           std::uint32_t flags) override;
    bool addPointParameter(const std::string& name, FxParameterID parameterID, FxPoint defaultValue,
                           std::uint32_t flags) override;
    bool addStringParameter(const std::string& name, FxParameterID parameterID, const std::string& defaultValue,
                            std::uint32_t flags) override;
    bool addCustomParameter(const std::string& name, FxParameterID parameterID, const std::string& defaultValue,
                            std::uint32_t flags) override;
    bool addImageReference(const std::string& name, FxParameterID parameterID, std::uint32_t flags) override;
    bool startParameterSubGroup(const std::string& name, FxParameterID parameterID, std::uint32_t flags) override;
    bool endParameterSubGroup() override;

    // FxParameterRetrievalAPI
    std::optional<std::string> customStringValue(FxParameterID parameterID, FxTime time) const override;
    std::optional<double> floatValue(FxParameterID parameterID, FxTime time) const override;
    std::optional<std::int64_t> intValue(FxParameterID parameterID, FxTime time) const override;
    std::optional<bool> boolValue(FxParameterID parameterID, FxTime time) const override;
    std::optional<FxColor> colorValue(FxParameterID parameterID, FxTime time) const override;
    std::optional<FxPoint> pointValue(FxParameterID parameterID, FxTime time) const override;
    std::optional<std::uint32_t> parameterFlags(FxParameterID parameterID) const override;
    // FxParameterSettingAPI
    bool setCustomStringValue(FxParameterID parameterID, std::string_view text, FxTime time) override;
    bool setFloatValue(FxParameterID parameterID, double value, FxTime time) override;
    bool setIntValue(FxParameterID parameterID, std::int64_t value, FxTime time) override;
    bool setBoolValue(FxParameterID parameterID, bool value, FxTime time) override;
    bool setColorValue(FxParameterID parameterID, FxColor value, FxTime time) override;
    bool setPointValue(FxParameterID parameterID, FxPoint value, FxTime time) override;
    bool setParameterFlags(FxParameterID parameterID, std::uint32_t flags) override;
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
    // FxPlayheadAPI
    std::optional<FxTime> playheadTime() const override;

private:
    struct Parameter {
        FxParameterDefinition definition;
        FxParameterValue value;
        std::map<double, FxParameterValue> keyframes;  // by seconds; empty when not animated
    };
    struct SavedValue {
        FxParameterValue value;
        std::map<double, FxParameterValue> keyframes;
    };
    struct UndoStep {
        std::string name;
        std::map<FxParameterID, SavedValue> previousValues;
    };
    void openStepLocked(const std::optional<std::string>& name);
    // The parameters of a step that just became an undo step, for the change observer.
    std::vector<FxParameterID> closeStepLocked();
    bool moveStepLocked(std::vector<UndoStep>& from, std::vector<UndoStep>& to, std::vector<FxParameterID>& changed);
    void notify(const std::vector<FxParameterID>& changed);
    bool addLocked(FxParameterDefinition definition);
    bool add(FxParameterDefinition definition);
    std::optional<FxParameterValue> valueAtLocked(FxParameterID parameterID, FxTime time) const;
    bool storeLocked(Parameter& parameter, FxParameterValue value, std::optional<FxTime> keyframeTime);
    bool pluginSet(FxParameterID parameterID, FxParameterValue value, FxTime time);

    mutable std::mutex mutex_;
    std::map<FxParameterID, Parameter> parameters_;
    std::vector<FxParameterID> order_;
    std::vector<FxParameterID> openGroups_;
    Timing timing_;
    std::optional<FxTime> playheadTime_;
    bool refusesActions_ = false;
    bool offersParameterAPIs_ = true;
    bool offersActionAPI_ = true;
    bool offersTimingAPI_ = true;
    int openScopes_ = 0;  // actions and undo groups together
    std::vector<const void*> actionOwners_;
    std::optional<UndoStep> pendingStep_;
    std::vector<UndoStep> undoStack_;
    std::vector<UndoStep> redoStack_;
    ChangeObserver changeObserver_;
    FxOnScreenControlAPI* onScreenControlAPI_ = nullptr;
};

}  // namespace vantrel
