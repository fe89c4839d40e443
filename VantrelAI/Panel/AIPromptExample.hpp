#pragma once

#include <string>
#include <vector>

namespace vantrel {

// One example prompt a host offers in the AI panel: the short chip text and the full prompt that
// choosing the chip puts into the prompt field. The chips of one list are told apart by label.
struct AIPromptExample {
    std::string label;
    std::string value;

    auto operator<=>(const AIPromptExample&) const = default;

    // The caption tool's five examples, localised, built once per process. Any thread.
    static const std::vector<AIPromptExample>& dictralDefaults();

    // Examples from a plug-in's pairs: each inner list of exactly two texts is one example (label,
    // value), in order; any other inner list is skipped.
    static std::vector<AIPromptExample> fromPairs(const std::vector<std::vector<std::string>>& pairs);
};

}  // namespace vantrel
