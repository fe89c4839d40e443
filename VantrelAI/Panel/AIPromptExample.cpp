/*
 * Supplies the example prompts, either from a built-in list passed through localisation or from a
 * host's raw text lists.
 */
#include "VantrelAI/Panel/AIPromptExample.hpp"

#include "VantrelAI/Localization/AILoc.hpp"

namespace vantrel {

const std::vector<AIPromptExample>& AIPromptExample::dictralDefaults() {
    // Label and value are both localised on the first call; later calls return a reference to the
    // same list, so its texts stay as they were first looked up.
    static const std::vector<AIPromptExample> examples = [] {
        const std::pair<const char*, const char*> english[] = {
            // The first value ends in a blank so that the user types the language straight after it.
            {"Translate to\u2026", "Translate into "},
            {"Fix capitalization", "Fix capitalization and punctuation"},
            {"Strip filler words", "Remove filler words like uh, um, like, you know"},
            {"Make formal", "Rewrite in a formal tone"},
            {"Expand contractions", "Expand all contractions (don't \u2192 do not)"},
        };
        std::vector<AIPromptExample> made;
        for (const auto& [label, value] : english) {
            made.push_back({AILoc(label), AILoc(value)});
        }
        return made;
    }();
    return examples;
}

std::vector<AIPromptExample> AIPromptExample::fromPairs(const std::vector<std::vector<std::string>>& pairs) {
    std::vector<AIPromptExample> examples;
    for (const auto& pair : pairs) {
        // The size check guards the two index reads below: {"A", "B"} becomes an example, {"A"}
        // and {} do not. Empty texts and repeated labels are kept as given.
        if (pair.size() == 2) {
            examples.push_back({pair[0], pair[1]});
        }
    }
    return examples;
}

}  // namespace vantrel
