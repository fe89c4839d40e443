#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/FxPlug/FxParameter.hpp"
#include "Platform/FxPlug/FxTime.hpp"

namespace vantrel {

// The effect host's interfaces as a plug-in sees them: reading and writing parameters, grouping
// writes into undoable actions, and the timing of the effect. A host hands a plug-in instance one
// FxAPIManager; each accessor answers nullptr when the host lacks that interface, the way a real
// host may decline a protocol. Parameter IDs are the plug-in's own numbers.
//
// Threads: the host decides. Retrieval and timing calls come from render threads and the main
// thread; actions and writes from the main thread, inside an action.

// Declares a plug-in's parameters, in the order they show in the inspector. Each call answers
// false when the host refuses the parameter (a repeated ID, a default outside the range). Only
// from the plug-in's addParameters.
class FxParameterCreationAPI {
public:
    virtual ~FxParameterCreationAPI() = default;
    virtual bool addFloatSlider(const std::string& name, FxParameterID parameterID, double defaultValue,
                                double minimum, double maximum, double sliderMinimum, double sliderMaximum,
                                double delta, std::uint32_t flags) = 0;
    virtual bool addIntSlider(const std::string& name, FxParameterID parameterID, std::int64_t defaultValue,
                              std::int64_t minimum, std::int64_t maximum, std::int64_t sliderMinimum,
                              std::int64_t sliderMaximum, std::int64_t delta, std::uint32_t flags) = 0;
    virtual bool addAngleSlider(const std::string& name, FxParameterID parameterID, double defaultDegrees,
                                double minimum, double maximum, std::uint32_t flags) = 0;
    virtual bool addPercentSlider(const std::string& name, FxParameterID parameterID, double defaultValue,
                                  double minimum, double maximum, double sliderMinimum, double sliderMaximum,
                                  double delta, std::uint32_t flags) = 0;
    virtual bool addToggleButton(const std::string& name, FxParameterID parameterID, bool defaultValue,
                                 std::uint32_t flags) = 0;
    virtual bool addPopupMenu(const std::string& name, FxParameterID parameterID, std::int64_t defaultIndex,
                              const std::vector<std::string>& entries, std::uint32_t flags) = 0;
    virtual bool addColorParameter(const std::string& name, FxParameterID parameterID, FxColor defaultValue,
                                   std::uint32_t flags) = 0;
    virtual bool addPointParameter(const std::string& name, FxParameterID parameterID, FxPoint defaultValue,
                                   std::uint32_t flags) = 0;
    virtual bool addStringParameter(const std::string& name, FxParameterID parameterID,
                                    const std::string& defaultValue, std::uint32_t flags) = 0;
    // A parameter whose value only the plug-in understands, kept as text.
    virtual bool addCustomParameter(const std::string& name, FxParameterID parameterID,
                                    const std::string& defaultValue, std::uint32_t flags) = 0;
    virtual bool addImageReference(const std::string& name, FxParameterID parameterID, std::uint32_t flags) = 0;
    // Parameters added until the matching end belong to the group.
    virtual bool startParameterSubGroup(const std::string& name, FxParameterID parameterID, std::uint32_t flags) = 0;
    virtual bool endParameterSubGroup() = 0;
};

// Reads parameter values at a time; animated parameters give their value at that time. Each getter
// answers nullopt when the parameter does not exist or holds another kind of value.
class FxParameterRetrievalAPI {
public:
    virtual ~FxParameterRetrievalAPI() = default;
    // The text of a custom or string parameter at a time.
    virtual std::optional<std::string> customStringValue(FxParameterID parameterID, FxTime time) const = 0;
    virtual std::optional<double> floatValue(FxParameterID, FxTime) const { return std::nullopt; }
    virtual std::optional<std::int64_t> intValue(FxParameterID, FxTime) const { return std::nullopt; }
    virtual std::optional<bool> boolValue(FxParameterID, FxTime) const { return std::nullopt; }
    virtual std::optional<FxColor> colorValue(FxParameterID, FxTime) const { return std::nullopt; }
    virtual std::optional<FxPoint> pointValue(FxParameterID, FxTime) const { return std::nullopt; }
    virtual std::optional<std::string> stringValue(FxParameterID parameterID, FxTime time) const {
        return customStringValue(parameterID, time);
    }
    virtual std::optional<std::uint32_t> parameterFlags(FxParameterID) const { return std::nullopt; }
};

// Writes parameter values at a time (a keyframe there when the parameter is animated, else its
// value). Each setter answers false when the parameter does not exist, holds another kind, or the
// host refuses the write (outside an action, for instance).
class FxParameterSettingAPI {
public:
    virtual ~FxParameterSettingAPI() = default;
    virtual bool setCustomStringValue(FxParameterID parameterID, std::string_view text, FxTime time) = 0;
    virtual bool setFloatValue(FxParameterID, double, FxTime) { return false; }
    virtual bool setIntValue(FxParameterID, std::int64_t, FxTime) { return false; }
    virtual bool setBoolValue(FxParameterID, bool, FxTime) { return false; }
    virtual bool setColorValue(FxParameterID, FxColor, FxTime) { return false; }
    virtual bool setPointValue(FxParameterID, FxPoint, FxTime) { return false; }
    virtual bool setStringValue(FxParameterID parameterID, std::string_view text, FxTime time) {
        return setCustomStringValue(parameterID, text, time);
    }
    // Shows, hides or disables a parameter; not an undoable change.
    virtual bool setParameterFlags(FxParameterID, std::uint32_t) { return false; }
};

// Undoable actions: every parameter write between startAction and endAction forms one undo step.
// `owner` identifies who opened the action; the same owner must end it.
class FxCustomParameterActionAPI {
public:
    virtual ~FxCustomParameterActionAPI() = default;
    // False when no action could be opened (the host is busy, or refuses).
    virtual bool startAction(const void* owner, std::optional<std::string> undoName) = 0;
    virtual void endAction(const void* owner) = 0;
    // Nested actions recorded as one named undo step; false when the group could not be opened.
    virtual bool beginUndoGroup(std::optional<std::string> undoName) = 0;
    virtual void endUndoGroup() = 0;
};

// Timing of the effect on the host's time line, all in host time.
class FxTimingAPI {
public:
    virtual ~FxTimingAPI() = default;
    virtual FxTime startTimeForEffect() const = 0;
    virtual FxTime durationTimeForEffect() const = 0;
    // The clip's start on the project's time line.
    virtual FxTime clipStartInProject() const = 0;
    // The clip's in-point in its source media.
    virtual FxTime clipSourceIn() const = 0;
    // One frame of the project; invalid when the host does not know it.
    virtual FxTime frameDuration() const = 0;
    // Converts a render (input) time into time on the project's time line.
    virtual FxTime timelineTimeFromInputTime(FxTime inputTime) const = 0;
};

class FxOnScreenControlAPI;

class FxAPIManager {
public:
    virtual ~FxAPIManager() = default;
    // Only while the plug-in adds its parameters; nullptr at other times.
    virtual FxParameterCreationAPI* parameterCreationAPI() { return nullptr; }
    virtual FxOnScreenControlAPI* onScreenControlAPI() { return nullptr; }
    virtual FxParameterRetrievalAPI* parameterRetrievalAPI() = 0;
    virtual FxParameterSettingAPI* parameterSettingAPI() = 0;
    virtual FxCustomParameterActionAPI* customParameterActionAPI() = 0;
    virtual FxTimingAPI* timingAPI() = 0;
};

}  // namespace vantrel
