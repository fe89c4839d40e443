#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "Platform/FxPlug/FxTime.hpp"

namespace vantrel {

// The effect host's interfaces as a plug-in sees them: reading and writing parameters, grouping
// writes into undoable actions, and the timing of the effect. A host hands a plug-in instance one
// FxAPIManager; each accessor answers nullptr when the host lacks that interface, the way a real
// host may decline a protocol. Parameter IDs are the plug-in's own numbers.
//
// Threads: the host decides. Retrieval and timing calls come from render threads and the main
// thread; actions and writes from the main thread, inside an action.

using FxParameterID = std::uint32_t;

class FxParameterRetrievalAPI {
public:
    virtual ~FxParameterRetrievalAPI() = default;
    // The text of a custom string parameter at a time; nullopt when the parameter does not exist.
    virtual std::optional<std::string> customStringValue(FxParameterID parameterID, FxTime time) const = 0;
};

class FxParameterSettingAPI {
public:
    virtual ~FxParameterSettingAPI() = default;
    // Sets a custom string parameter. False when the parameter does not exist or the host refuses
    // the write (outside an action, for instance).
    virtual bool setCustomStringValue(FxParameterID parameterID, std::string_view text, FxTime time) = 0;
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

class FxAPIManager {
public:
    virtual ~FxAPIManager() = default;
    virtual FxParameterRetrievalAPI* parameterRetrievalAPI() = 0;
    virtual FxParameterSettingAPI* parameterSettingAPI() = 0;
    virtual FxCustomParameterActionAPI* customParameterActionAPI() = 0;
    virtual FxTimingAPI* timingAPI() = 0;
};

}  // namespace vantrel
