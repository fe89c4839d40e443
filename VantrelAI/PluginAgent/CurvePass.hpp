#pragma once

#include "VantrelAI/PluginAgent/AIPluginAgentTypes.hpp"
#include "VantrelAI/PluginAgent/AgentModelCall.hpp"

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>
#include <vector>

// The curve and modulation pass: one structured call per planned lane that picks an easing curve
// for each transition and a modulation for each hold. Keeps nothing between calls; safe to run
// beside the value pass of the same lane.
namespace vantrel::AIPluginAgent {

// One StyleChoice per interval, in interval order, as the model wrote them (not checked against
// the lists: the compiler maps unknown names to defaults). Fewer than 2 keyposes: [] and no call.
// Throws the call's errors, and ReplyError(notJSON) when the reply is not JSON.
std::vector<StyleChoice> planCurves(const AgentModelCall& model, std::string_view prompt, std::string_view productContext,
                                    const TimingOperation& operation,
                                    const std::vector<ExistingInterval>& existingIntervals);

// The pass's texts and schema, as sent.
std::string curveInstructionText(std::string_view productContext);
std::string curveContextText(const TimingOperation& operation, const std::vector<ExistingInterval>& existingIntervals);
std::string describeExistingIntervals(const std::vector<ExistingInterval>& existingIntervals);
const nlohmann::json& curveSchema();
inline constexpr std::string_view kCurveSchemaName = "plan_curves";
inline constexpr std::string_view kCurveSchemaDescription =
    "Pick the easing curve (for transitions) and modulation (for holds) per interval.";

// Reads a reply: elements lacking a string "curve" or "modulation" are skipped.
std::vector<StyleChoice> parseCurveReply(std::string_view replyJSON);

}  // namespace vantrel::AIPluginAgent
