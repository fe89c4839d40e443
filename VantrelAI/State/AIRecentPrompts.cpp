/*
 * Keeps a list of recent prompts, newest first, in memory and in the user defaults; both change
 * together.
 */
#include "VantrelAI/State/AIRecentPrompts.hpp"

#include "Platform/Text/UnicodeText.hpp"

#include <algorithm>

namespace vantrel {

AIRecentPrompts& AIRecentPrompts::shared() {
    static AIRecentPrompts* recent = new AIRecentPrompts(UserDefaults::standard());
    return *recent;
}

AIRecentPrompts::AIRecentPrompts(UserDefaults& defaults) : defaults_(defaults) {
    if (auto stored = defaults_.stringArray(kDefaultsKey)) {
        prompts.set(std::move(*stored));
    }
}

void AIRecentPrompts::record(const std::string& prompt) {
    const std::string trimmed = trimWhitespaceAndNewlines(prompt);
    if (trimmed.empty()) {
        return;
    }
    // Composed and decomposed forms of "é" compare equal here, so recording a prompt again moves
    // it to the front in its newest spelling.
    const std::string key = normalizedNFC(trimmed);
    std::vector<std::string> list = prompts.get();
    std::erase_if(list, [&](const std::string& entry) { return normalizedNFC(entry) == key; });
    list.insert(list.begin(), trimmed);
    // Trimming after the insert drops the oldest entry, not the new one.
    if (list.size() > kMaxCount) {
        list.resize(kMaxCount);
    }
    prompts.set(list);
    defaults_.set(kDefaultsKey, list);
}

void AIRecentPrompts::clear() {
    prompts.set({});
    defaults_.remove(kDefaultsKey);
}

}  // namespace vantrel
