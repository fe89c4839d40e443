#pragma once

#include "VantrelAI/Knowledge/AIKnowledgeRegistry.hpp"
#include "VantrelAI/PluginAgent/AIPluginAgentTypes.hpp"
#include "VantrelAI/Providers/AIProvider.hpp"

#include <nlohmann/json.hpp>

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Read-only views of the plug-in's timeline JSON for the agent's prompts and compiler, and the
// reference-docs block for questions. Each view parses its text afresh and keeps nothing; none
// throws: unreadable text gives an empty result (the compactor returns its input unchanged), and
// malformed lanes or keyposes are skipped one by one. Lanes are keyed by their whole label, a
// U+001F suffix included. The views are pure and run on any thread.
namespace vantrel::AIPluginAgent {

// The root's "lanes" when the text is a JSON object whose "lanes" is an array of objects.
std::optional<std::vector<nlohmann::json>> decodeLanes(std::string_view timelineJSON);

// {"lanes": [...]} keeping per lane only "label" and "keyposes" (lanes without a label dropped),
// or the input unchanged when it has no readable lanes.
std::string compactTimelineForAI(std::string_view timelineJSON);

// Each lane's keyposes with a numeric time and numeric values; a later lane with the same label
// replaces an earlier one.
std::map<std::string, std::vector<ExistingKeypose>> extractLanes(std::string_view timelineJSON);

// Each lane's intervals between consecutive keyposes whose first has an "outgoing" object.
std::map<std::string, std::vector<ExistingInterval>> extractIntervals(std::string_view timelineJSON);

// The text of a lane label before its first U+001F, the name shown to people and models.
std::string laneDisplayName(std::string_view label);

// "REFERENCE DOCS:" followed by the registry's documents grouped by source (sources in ascending
// order): the two entries most relevant to the prompt within 10000 characters for the local
// provider, every entry for a cloud provider. Blocks while the providers read their documents.
std::string renderDocs(std::string_view prompt, AIProvider activeProvider, const AIKnowledgeRegistry& registry);
// The same for the process: the active provider (read on the main thread, so off it the main
// thread must be pumping) and the shared registry.
std::string renderDocs(std::string_view prompt);

}  // namespace vantrel::AIPluginAgent
