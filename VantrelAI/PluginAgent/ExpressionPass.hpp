#pragma once

#include "VantrelAI/Knowledge/AIKnowledgeRegistry.hpp"
#include "VantrelAI/PluginAgent/AgentModelCall.hpp"

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>
#include <vector>

// The expression authoring pass: one "author_expression" call that writes a formula per lane to
// drive, on whichever provider is active. Its result is the reply text itself, the expression
// operations JSON {"operations": [{"lane": id, "expression": formula}...]}, which the plug-in
// reads and checks; nothing is parsed here. Keeps nothing between calls; blocks for the registry
// and the model call.
namespace vantrel::AIPluginAgent {

struct ExpressionRequest {
    std::string prompt;
    std::string productContext;
    std::string currentTimelineJSON;
    std::string availableSources;  // the plug-in's JSON of referable clips; "" or "[]" for none
    std::vector<std::string> laneLabels;
};

// Throws the model's errors unchanged.
std::string generateExpressionOps(const AgentModelCall& model, const AIKnowledgeRegistry& registry,
                                  const ExpressionRequest& request);
// The same on the process's provider and the shared registry.
std::string generateExpressionOps(const ExpressionRequest& request);

// "EXPRESSION REFERENCE ..." from the topics "expression-functions" and "expressions" (every
// source's, ordered by id), or "" when neither is registered.
std::string expressionDocs(const AIKnowledgeRegistry& registry);

// One line per lane offered to the model: its quoted id, the label it is shown as when that
// differs, its component count from 2 up and its current expression. Lists exactly `laneLabels`
// when given, else every labelled lane of the timeline in its order; "(no lanes available)" when
// there is none.
std::string laneExpressionContext(std::string_view timelineJSON, const std::vector<std::string>& laneLabels);

// The pass's texts and schema, as sent.
std::string expressionInstructionText(std::string_view referenceBlock, std::string_view productContext);
std::string expressionContextText(std::string_view laneContext, std::string_view availableSources);
const nlohmann::json& authorExpressionSchema();
inline constexpr std::string_view kAuthorExpressionSchemaName = "author_expression";
inline constexpr std::string_view kAuthorExpressionSchemaDescription =
    "Emit one formula-driven expression per target property lane.";

}  // namespace vantrel::AIPluginAgent
