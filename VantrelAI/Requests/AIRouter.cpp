/*
 * Asks the active model for a reply in one of two shapes and turns it into a transform instruction
 * or an answer. A call takes one snapshot of the AI state, builds the system prompt from fixed
 * rules and reference docs, sends it through AITransform and classifies the complete reply. The
 * streaming variant also shows the answer as it grows, guided by a quick decision on the first
 * visible character. That decision serves the display alone: the returned intent comes from the
 * same classify() as in the plain call.
 */
#include "VantrelAI/Requests/AIRouter.hpp"

#include "Platform/Foundation/DispatchQueue.hpp"
#include "Platform/Text/UnicodeText.hpp"
#include "VantrelAI/Requests/AITransform.hpp"

#include <algorithm>
#include <array>
#include <map>
#include <string_view>

namespace vantrel::AIRouter {

namespace {

// Starts with the full stop that ends the sentence buildPrompt() opens with the product context,
// and ends with the blank line before the docs. The tags spelled out here must match kOpenTag and
// kCloseTag, or a reply that obeys the rules would be taken for an answer.
constexpr std::string_view kShapeRules =
    ".\n"
    "\n"
    "Your output must be in ONE of exactly two shapes - nothing else, no preamble, no labels:\n"
    "\n"
    "Shape A (the user wants to transform the selected items - translate text, rephrase, fix capitalization, "
    "strip filler words, change tone, etc. - this only applies when the tool actually supports transforming a "
    "selection of items):\n"
    "  Output exactly: <TRANSFORM>concise imperative instruction</TRANSFORM>\n"
    "  Example user message: \"can you translate these to german?\"\n"
    "  Example output: <TRANSFORM>translate to german</TRANSFORM>\n"
    "  Nothing before or after the tag. No explanation.\n"
    "\n"
    "Shape B (the user is asking a question about the tool, OR transforms can't run right now, OR anything that "
    "isn't a clear transformation request):\n"
    "  Output the answer text directly. 1-3 sentences.\n"
    "  Do NOT prefix the answer with \"ANSWER\", \"Answer:\", \"Yes,\", \"Sure,\", \"Great question\" or any other "
    "label or filler. Start with the substantive content.\n"
    "  Stick to facts present in the reference docs; if the docs don't cover the question, say so honestly.\n"
    "\n"
    "HARD RULE: If the user's message says 0 items are selected, you MUST use Shape B - there is nothing to "
    "transform. Even if their wording sounds like a transform request, respond in Shape B. If the tool doesn't "
    "support transforms at all (no selection concept), every response uses Shape B.\n"
    "\n"
    "When in Shape B, only use facts present in the REFERENCE DOCS. If the docs don't cover the question, say so "
    "honestly. Never invent features.\n"
    "\n"
    "If unsure between A and B, prefer B.\n"
    "\n";

// Each label ends in a space or a line break, so a reply that merely begins with the word, such as
// "Answers vary", is left whole. Matching is case-sensitive.
constexpr std::array<std::string_view, 7> kLabels = {"ANSWER\n\n", "ANSWER\n", "ANSWER:\n", "ANSWER: ",
                                                     "Answer:\n",  "Answer: ", "Answer\n"};

// The visible start of a streamed reply could still grow into an answer label ("Answ", "ANSWER:"):
// it is held back, so the label never shows before it is complete enough to be removed.
bool mayBecomeAnswerLabel(std::string_view visible) {
    // Only labels longer than the visible text can still be completed. "A" is held back, "A t" is
    // let through, and so is "Answer: 4", whose label is complete and can be stripped. A reply
    // that ends while held back reaches the caller only in the returned intent.
    return std::any_of(kLabels.begin(), kLabels.end(), [visible](std::string_view label) {
        return label.size() > visible.size() && label.starts_with(visible);
    });
}

constexpr std::string_view kOpenTag = "<TRANSFORM>";
constexpr std::string_view kCloseTag = "</TRANSFORM>";

// Hands the text to the caller on the main thread and waits for it to return, so the caller sees
// the answers in order.
void forwardOnMain(const std::function<void(const std::string&)>& onAnswerChunk, const std::string& text) {
    DispatchQueue::main().sync([&] { onAnswerChunk(text); });
}

}  // namespace

std::string renderDocs(const std::vector<AIKnowledgeEntry>& entries) {
    if (entries.empty()) {
        return "REFERENCE DOCS:\n(none registered)";
    }
    // std::map orders the sources by their bytes; each group keeps the entries' order.
    std::map<std::string, std::vector<const AIKnowledgeTopic*>> groups;
    for (const AIKnowledgeEntry& entry : entries) {
        // The pointers refer into `entries`, which outlives the map, so no topic text is copied
        // until the result is built.
        groups[entry.source].push_back(&entry.topic);
    }
    std::string text = "REFERENCE DOCS:\n";
    // Entries from sources B, A, B come out as "# A" with its one topic, then "# B" with its two
    // in their given order.
    for (const auto& [source, topics] : groups) {
        text += "\n# " + source + "\n";
        for (const AIKnowledgeTopic* topic : topics) {
            text += "\n## " + topic->id + " - " + topic->summary + "\n" + topic->content + "\n";
        }
    }
    return text;
}

Prompt buildPrompt(const std::string& prompt, int selectedCount, const std::string& productContext,
                   AIProvider provider, const AIKnowledgeRegistry& registry) {
    // A small local model gets the few best-matching sections; a cloud model the full documents.
    const std::vector<AIKnowledgeEntry> entries = provider == AIProvider::local
                                                      ? registry.relevantEntries(prompt, 4, std::nullopt, 10000)
                                                      : registry.allEntries();
    Prompt result;
    result.system = "You are the assistant inside " + productContext + std::string(kShapeRules) + renderDocs(entries);
    // The count goes where the rules' zero-selection clause looks for it: with nothing selected
    // the message starts "[0 item(s) selected]". This also keeps the system text independent of
    // the selection.
    result.userMessage = "[" + std::to_string(selectedCount) + " item(s) selected]\n\n" + prompt;
    return result;
}

// Takes the text between the first opening tag and the first closing tag after it, ignoring what
// surrounds them: "Sure: <TRANSFORM> translate to german </TRANSFORM>" gives "translate to
// german". A missing tag or a blank instruction gives nothing, and classify() then treats the
// reply as an answer.
std::optional<std::string> extractTransform(const std::string& text) {
    const std::size_t open = text.find(kOpenTag);
    if (open == std::string::npos) {
        return std::nullopt;
    }
    const std::size_t start = open + kOpenTag.size();
    // Searching from `start` passes over a closing tag that stands before the opening one, so
    // close - start can't wrap below zero.
    const std::size_t close = text.find(kCloseTag, start);
    if (close == std::string::npos) {
        return std::nullopt;
    }
    std::string instruction = trimWhitespaceAndNewlines(std::string_view(text).substr(start, close - start));
    if (instruction.empty()) {
        return std::nullopt;
    }
    return instruction;
}

// Expects text whose front is already trimmed, because leading white space would hide a label. At
// most one label goes: "ANSWER: Answer: 5" becomes "Answer: 5".
std::string stripAnswerLabel(const std::string& text) {
    std::string_view rest = text;
    for (std::string_view label : kLabels) {
        if (rest.starts_with(label)) {
            rest.remove_prefix(label.size());
            break;
        }
    }
    return trimWhitespaceAndNewlines(rest);
}

std::optional<bool> firstShapeIsTransform(const std::string& text) {
    // Trimming the front skips exactly the leading white space and line breaks.
    const std::string visible = trimWhitespaceAndNewlines(text);
    if (visible.empty()) {
        return std::nullopt;
    }
    // Comparing one byte is enough, as "<" is ASCII and never occurs inside a longer UTF-8
    // character. Waiting for the full tag would delay the first piece of every answer that opens
    // with "<".
    return visible.front() == '<';
}

AIIntent classify(const std::string& reply) {
    const std::string trimmed = trimWhitespaceAndNewlines(reply);
    if (std::optional<std::string> instruction = extractTransform(trimmed)) {
        return AIIntent::transform(std::move(*instruction));
    }
    return AIIntent::answer(stripAnswerLabel(trimmed));
}

AIIntent route(const std::string& prompt, int selectedCount, const std::string& productContext) {
    // One snapshot serves both the prompt and the request, so a provider switch in between can't
    // pair the short local docs with a cloud model.
    const AIRequestContext context = AIRequestContext::current();
    const Prompt built = buildPrompt(prompt, selectedCount, productContext, context.provider);
    return classify(AITransform::transform(built.userMessage, "", built.system, std::nullopt, context));
}

AIIntent routeStreaming(const std::string& prompt, int selectedCount, const std::string& productContext,
                        const std::function<void(const std::string& answerSoFar)>& onAnswerChunk) {
    const AIRequestContext context = AIRequestContext::current();
    const Prompt built = buildPrompt(prompt, selectedCount, productContext, context.provider);
    // Taken once, from the first visible character, and never revised while the reply streams.
    std::optional<bool> isTransform;
    const std::string reply = AITransform::transformStreaming(
        built.userMessage, "", built.system,
        [&](const std::string& replySoFar) {
            if (!isTransform) {
                // While the reply is only white space this stays undecided, and the next call
                // tries again with the longer text.
                isTransform = firstShapeIsTransform(replySoFar);
                if (!isTransform) {
                    return;
                }
            }
            if (*isTransform) {
                return;
            }
            const std::string visible = trimWhitespaceAndNewlines(replySoFar);
            if (!mayBecomeAnswerLabel(visible)) {
                forwardOnMain(onAnswerChunk, stripAnswerLabel(visible));
            }
        },
        context);
    // The result can differ from what was streamed: "Sure. <TRANSFORM>shorten</TRANSFORM>" is
    // shown as an answer while it arrives, yet returns the transform "shorten". Callers should let
    // the returned intent replace the text shown so far.
    return classify(reply);
}

}  // namespace vantrel::AIRouter
