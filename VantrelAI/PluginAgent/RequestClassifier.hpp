#pragma once

#include "VantrelAI/PluginAgent/AgentModelCall.hpp"
#include "VantrelAI/Providers/LocalLLMRunner.hpp"

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Sorting a request into one kind before any pass runs, and the answer branch. Keeps nothing
// between calls.
namespace vantrel::AIPluginAgent {

struct Classification {
    std::string kind = "answer";
    std::string complexity = "simple";
    std::optional<std::string> clarification;
    std::string templateName = "none";  // "none", "modulate" or "style"
    std::string templateLane;
    std::string templateModulation;

    bool operator==(const Classification&) const = default;
};

// Ends with "?" (after trimming) and its first run of letters, lower-cased, is a question word.
bool looksLikeQuestion(std::string_view text);

struct ClassifierCapabilities {
    bool supportsCreate = false;
    bool supportsCode = false;
    bool supportsExpressions = false;
};

// A plain question costs no model call; anything else is one "classify_intent" call. Throws the
// call's errors and nlohmann's parse error for a reply that is not JSON.
Classification classify(const AgentModelCall& model, const std::string& prompt, std::string_view productContext,
                        const std::vector<std::string>& laneLabels, ClassifierCapabilities capabilities);

std::string classifierSystemPrompt(std::string_view productContext, const std::vector<std::string>& laneLabels,
                                   ClassifierCapabilities capabilities);
nlohmann::json classifierSchema(ClassifierCapabilities capabilities);
Classification parseClassification(std::string_view replyJSON);
inline constexpr std::string_view kClassifySchemaName = "classify_intent";
inline constexpr std::string_view kClassifySchemaDescription =
    "Decide whether the user wants an answer or a mutation, and rate prompt complexity.";

// What the local answer road needs: the process's runner (nothing makes local unavailable), the
// selected model and where the growing answer goes (AIDraftState's pendingAnswer, on the main thread).
struct LocalAnswerRoad {
    std::shared_ptr<LocalLLMRunner> runner;
    std::string modelID;
    std::function<void(std::optional<std::string>)> showPendingAnswer;
};

// One to three sentences from the reference docs: "answer_question" on the cloud providers, a
// streamed plain answer on the local provider (thinking block stripped).
std::string answerQuestion(const AgentModelCall& model, const LocalAnswerRoad& localRoad, const std::string& prompt,
                           std::string_view productContext, const std::string& docs);
std::string answerInstructionText(std::string_view productContext);
const nlohmann::json& answerQuestionSchema();
inline constexpr std::string_view kAnswerSchemaName = "answer_question";
inline constexpr std::string_view kAnswerSchemaDescription = "Reply to the user's question using the reference docs.";

}  // namespace vantrel::AIPluginAgent
