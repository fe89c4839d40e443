#pragma once

#include "VantrelAI/Knowledge/AIKnowledgeRegistry.hpp"
#include "VantrelAI/Requests/AIRequestContext.hpp"
#include "VantrelAI/Requests/AITransformError.hpp"

#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace vantrel {

// What a prompt typed into a selection-based AI box asks for: run an instruction as a text
// transform on the selected items, or show an answer about the tool.
struct AIIntent {
    enum class Kind { transform, answer };
    Kind kind = Kind::answer;
    std::string text;  // the instruction of a transform, or the reply of an answer

    static AIIntent transform(std::string instruction) { return {Kind::transform, std::move(instruction)}; }
    static AIIntent answer(std::string reply) { return {Kind::answer, std::move(reply)}; }
    bool operator==(const AIIntent&) const = default;
};

// Decides between the two with one plain-text request to the active provider (through
// AITransform), whose system prompt asks for either "<TRANSFORM>instruction</TRANSFORM>" or a short
// answer from the reference documents of the knowledge registry. Stateless.
//
// Blocking, any thread; the provider is read on the main thread (AIRequestContext). Failures are
// those of AITransform, unchanged; the router adds none of its own.
namespace AIRouter {

AIIntent route(const std::string& prompt, int selectedCount, const std::string& productContext);

// Like route, and while the reply arrives, hands the cleaned answer so far (whole, not a delta) to
// `onAnswerChunk` on the main thread, waiting for it each time. Nothing is handed on once the first
// visible character of the reply shows a transform ("<"); that first decision is never revised,
// while the returned intent is decided afresh from the whole reply.
AIIntent routeStreaming(const std::string& prompt, int selectedCount, const std::string& productContext,
                        const std::function<void(const std::string& answerSoFar)>& onAnswerChunk);

// The steps, exposed for their tests.
struct Prompt {
    std::string system;
    std::string userMessage;
};
// The local provider gets the 4 sections that match the prompt best within 10000 characters; the
// cloud providers every registered topic whole.
Prompt buildPrompt(const std::string& prompt, int selectedCount, const std::string& productContext,
                   AIProvider provider, const AIKnowledgeRegistry& registry = AIKnowledgeRegistry::shared());
std::string renderDocs(const std::vector<AIKnowledgeEntry>& entries);
std::optional<std::string> extractTransform(const std::string& text);
std::string stripAnswerLabel(const std::string& text);
std::optional<bool> firstShapeIsTransform(const std::string& text);
AIIntent classify(const std::string& reply);

}  // namespace AIRouter

}  // namespace vantrel
