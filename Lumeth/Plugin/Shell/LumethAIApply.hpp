#pragma once

#include "Lumeth/Plugin/Shell/LumethAIPrompt.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

class AIDraftState;
class QVPlugin;

// Writes an agent's edit into the shader plug-in's timeline (parameter 9931) as one undoable host
// action and reports to the AI panel: success clears the answer, marks the run completed and
// empties the prompt; a failure leaves the timeline as it is and shows its message.
//
// An edit is applied to the timeline as it is when the result arrives, not to the copy read when
// the prompt started, so what the user changed meanwhile is kept. When the user (or an earlier
// prompt's result) changed the very lane the edit replaces, the edit is refused with a message
// instead of overwriting that change. Main thread.

// New GLSL for the selected rack entry's code lane, section by section ("// #tab" blocks).
void LumethAIApplyShaderSource(QVPlugin& plugin, const LumethAIPrompt::RequestState& started,
                               std::string_view shaderText, AIDraftState& draft);
// Keyframe operations, merged by the kit into the agent's view of the timeline.
void LumethAIApplyMutation(QVPlugin& plugin, const LumethAIPrompt::RequestState& started,
                           std::string_view mutationJSON, AIDraftState& draft);
// Expressions for lanes ({"operations": [{"lane", "expression"}]}), stored as text. When some
// operations find no lane, the others are applied and the panel says which were left out.
void LumethAIApplyExpressionOps(QVPlugin& plugin, const LumethAIPrompt::RequestState& started,
                                std::string_view expressionOps, AIDraftState& draft);

// The steps, exposed for their tests.
// "Image", then the code lane's tab catalogue of the built-in default shader, each once.
std::vector<std::string> LumethShaderSectionNames();
// Puts the sections of the text into the lane: a text without headers replaces the Image code;
// otherwise each section it holds replaces its tab (or Image) and new tabs go in catalogue order
// among the existing ones; no tab is removed.
void LumethMergeShaderText(QVLane& codeLane, std::string_view shaderText, const std::vector<std::string>& sections);

}  // namespace vantrel
