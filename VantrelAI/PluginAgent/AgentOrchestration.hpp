#pragma once

#include "VantrelAI/PluginAgent/AIPluginResult.hpp"
#include "VantrelAI/PluginAgent/AgentModelCall.hpp"
#include "VantrelAI/PluginAgent/RequestClassifier.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// The one orchestration behind the general entry points: classify once, take one branch, run its
// passes and return one result. Blocking: it runs on a run's worker thread, never on the main
// thread, and reaches main-thread state only through the sinks of AgentRunServices.
namespace vantrel::AIPluginAgent {

struct GeneratedLayers {
    std::string svg;
    std::optional<std::string> animatePrompt;
};

// The passes whose texts live beside the keypose passes, behind one seam so that a run can be
// given them whole (the process's passes, or recorded ones in tests).
struct AgentPasses {
    std::function<std::string(const std::string& prompt, const std::string& productContext,
                              const std::string& currentShaderSource)>
        generateShaderCode;
    std::function<std::string(const std::string& prompt, const std::string& productContext,
                              const std::string& currentTimelineJSON, const std::string& availableSources,
                              const std::vector<std::string>& laneLabels)>
        generateExpressionOps;
    std::function<GeneratedLayers(const std::string& prompt, const std::string& productContext)> generateLayers;
    std::function<std::optional<std::string>(const std::string& prompt, const std::string& productContext,
                                             const std::string& typeCatalog, std::int64_t maxColors,
                                             bool enableThinking)>
        resolveGeneratorStyle;
    // The "REFERENCE DOCS:" block for a prompt; never fails.
    std::function<std::string(const std::string& prompt)> renderDocs;
};

// Everything a run reaches outside its arguments.
struct AgentRunServices {
    AgentModelCall model;
    LocalAnswerRoad localAnswer;
    AgentPasses passes;
    // Shows a status text, already localised. Called on the run's thread.
    std::function<void(const std::string& text)> showStatus;
};

struct AgentRunRequest {
    std::string prompt;
    std::string productContext;
    std::string laneSchemaText;
    std::string currentTimelineJSON;
    double clipDurationSeconds = 0;
    std::string currentInspectorMode;
    bool supportsCreate = false;
    bool supportsCode = false;
    std::string currentShaderSource;
    bool supportsExpressions = false;
    std::string availableSources;
    std::optional<std::string> generatorTypeCatalog;
    std::int64_t generatorMaxColors = 0;
};

// Throws the first error of the classification or of any pass, unchanged; no partial result.
AIPluginResult runAsync(const AgentRunServices& services, const AgentRunRequest& request);

// The answer to a "vague" request: its clarification trimmed, or the fixed question when that is
// absent or blank.
std::string vagueAnswer(const Classification& classification);

// "Resolving <name>" plus " (i/n)" when there are two or more operations, localised as one text.
std::string resolvingStatus(const std::string& laneKey, std::size_t index, std::size_t count);

// A status text through the AI library's string table.
std::string localisedStatus(const std::string& english);

}  // namespace vantrel::AIPluginAgent
