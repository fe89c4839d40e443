#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "Platform/FxPlug/FxHostAPI.hpp"

namespace vantrel {

// Parameters the kit owns in every plug-in instance, by fixed ID.
inline constexpr FxParameterID kQVTimelineParameterID = 9931;     // the timeline as JSON
inline constexpr FxParameterID kQVMotionBlurParameterID = 9932;   // the motion-blur settings as JSON

// The text of a custom string parameter; empty when the API is missing or the parameter is unset.
// Any thread the host allows parameter reads on.
std::string QVReadCustomParamString(const FxParameterRetrievalAPI* api, FxParameterID parameterID);

// Writes a custom string parameter; false when the API is missing or the host refused the write
// (a write belongs inside QVPerformUndoable).
bool QVWriteCustomParamString(FxParameterSettingAPI* api, std::string_view text, FxParameterID parameterID);

using QVUndoableStep = std::function<void(FxParameterRetrievalAPI* retrieval, FxParameterSettingAPI* setting)>;

// Runs `step` inside one host parameter action, so that every write it makes forms one undo step
// (named `undoName` when given). The step gets the host's retrieval and setting interfaces (either
// may be null when the host lacks it). `owner` identifies the caller to the host; null means the
// action interface itself. Returns false, without running the step, when there is no API manager,
// no action interface, or the host could not open an action. The action is closed even when the
// step throws; the exception then propagates. Main thread.
bool QVPerformUndoable(FxAPIManager* apiManager, const void* owner, std::optional<std::string> undoName,
                       const QVUndoableStep& step);

// Runs `block`, whose own QVPerformUndoable actions the host then records as one undo step named
// `undoName`. False, without running the block, when the group could not be opened.
bool QVWithHostUndoGroup(FxAPIManager* apiManager, std::optional<std::string> undoName,
                         const std::function<void()>& block);

// Undo names of the layer list's edits.
std::string QVUndoLabelAdjust(std::string_view pluginName);
std::string QVUndoLabelDeleteLayer();
std::string QVUndoLabelDuplicateLayer();
std::string QVUndoLabelGroupLayers();
// `towardFirstRow` is 1 for a move toward the first row, 0 otherwise.
std::string QVUndoLabelMoveLayer(int towardFirstRow);

}  // namespace vantrel
