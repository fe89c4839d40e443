#pragma once

#include "VantrelAI/PluginAgent/AIPluginAgentTypes.hpp"
#include "VantrelAI/PluginAgent/AgentModelCall.hpp"

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>
#include <vector>

// The timing plan: the first model pass of the keypose road. It decides which lanes change, where
// their keyposes go and whether each interval is a hold or a transition; curves and values come
// from later passes. The model answers with per-lane operations, or with phases that
// deriveOperationsFromPhases turns into operations. Keeps nothing between calls.
namespace vantrel::AIPluginAgent {

struct TimingPlanRequest {
    std::string prompt;
    std::string productContext;
    std::string laneSchemaText;
    std::string currentTimelineJSON;  // the compact timeline (compactTimelineForAI)
    double clipDurationSeconds = 0;
    std::string currentInspectorMode;  // "Basic" or "Advanced"
    bool enableThinking = false;
};

// One structured call ("plan_timing"), then parseTimingPlan of the reply. The call's errors
// propagate unchanged; a reply that cannot be read gives an empty plan.
TimingPlan planTiming(const AgentModelCall& model, const TimingPlanRequest& request);

// The pass's texts and schema, as sent.
std::string timingInstructionText(std::string_view productContext, std::string_view laneSchemaText);
std::string timingContextText(double clipDurationSeconds, std::string_view currentInspectorMode,
                              std::string_view currentTimelineJSON);
const nlohmann::json& timingPlanSchema();
inline constexpr std::string_view kTimingSchemaName = "plan_timing";
inline constexpr std::string_view kTimingSchemaDescription =
    "Lay out lane keypose times and whether each interval is a hold or a transition.";

// Reads a reply leniently: malformed elements are dropped one by one, text that is not a JSON
// object gives an empty plan. Each operation's keyposes come back in ascending time (equal times
// keep their order), so every later pass and the compiler see one consistent order.
TimingPlan parseTimingPlan(std::string_view replyJSON);

// Per-lane operations from phases: each lane's segments in start order, touching boundaries
// collapsed into one keypose, gaps held; operations sorted by lane, keyposes by time.
std::vector<TimingOperation> deriveOperationsFromPhases(const std::vector<Phase>& phases);

}  // namespace vantrel::AIPluginAgent
