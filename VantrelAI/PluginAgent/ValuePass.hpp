#pragma once

#include "VantrelAI/PluginAgent/AIPluginAgentTypes.hpp"
#include "VantrelAI/PluginAgent/AgentModelCall.hpp"

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>
#include <vector>

// The value resolution pass: one structured call per planned lane that fills one value array for
// every new (not preserved) keypose; preserved keyposes keep the lane's existing values in the
// compiler. Keeps nothing between calls; safe to run beside the curve pass of the same lane.
namespace vantrel::AIPluginAgent {

struct ValueRequest {
    std::string prompt;
    std::string productContext;
    std::string laneSchemaText;  // used whole: it describes each lane's coordinate space and default
    TimingOperation operation;
    double clipDurationSeconds = 0;  // accepted for the caller's symmetry; the prompt does not use it
    std::vector<ExistingKeypose> existingKeyposes;
    bool enableThinking = false;
};

// The arrays in reply order; their count and lengths are not checked here. No new keypose: []
// and no call. Throws the call's errors, ReplyError(notJSON) for a reply that is not JSON, and
// ReplyError(nonNumericValue) when an entry is not an array of numbers, so that one bad number
// never turns into a run of blank keyposes reported as a success.
std::vector<std::vector<double>> resolveValues(const AgentModelCall& model, const ValueRequest& request);

// The pass's texts and schema, as sent.
std::string valueInstructionText(std::string_view productContext, std::string_view laneSchemaText);
std::string valueContextText(const TimingOperation& operation, const std::vector<ExistingKeypose>& existingKeyposes);
std::string describeNewKeyposePositions(const TimingOperation& operation);
std::string describeExistingNeighbours(const std::vector<ExistingKeypose>& existingKeyposes);
const nlohmann::json& valueSchema();
inline constexpr std::string_view kValueSchemaName = "resolve_values";
inline constexpr std::string_view kValueSchemaDescription = "Output numeric coordinate values for each keypose of one lane.";

std::vector<std::vector<double>> parseValueReply(std::string_view replyJSON);

}  // namespace vantrel::AIPluginAgent
