/*
 * Holds the text being typed and checks it against the manager's list of terms, which it reads
 * afresh on each call and never caches. The trimmed input is what gets validated and stored, while
 * the untrimmed text stays in the field. Adding and removing copy the list, change the copy and
 * assign it back whole.
 */
#include "Vantrel_Quen_FCP/SpeechModels/AudioTermsEditor.hpp"

#include "Platform/Text/CaseFolding.hpp"
#include "Platform/Text/UnicodeCharacters.hpp"
#include "Platform/Text/UnicodeText.hpp"

#include <algorithm>

namespace vantrel {

AudioTermsEditor::AudioTermsEditor(std::shared_ptr<AudioModelManager> manager) : manager_(std::move(manager)) {}

// The cap of 35 lies above the term limit of 30, so a text of 33 characters is kept as typed and
// validationMessage() can say that it is too long. Cutting happens between grapheme clusters,
// never inside one, so an emoji built from several code points is kept or dropped whole.
const std::string& AudioTermsEditor::setInput(std::string_view text) {
    if (graphemeCount(text) <= kInputCap) {
        input_ = std::string(text);
        return input_;
    }
    const auto characters = graphemeClusters(text);
    input_.clear();
    for (std::size_t i = 0; i < kInputCap; ++i) {
        input_ += characters[i];
    }
    return input_;
}

std::string AudioTermsEditor::trimmedInput() const { return trimSpacesAndTabs(input_); }

std::optional<std::string> AudioTermsEditor::validationMessage() const {
    const std::string term = trimmedInput();
    if (term.empty()) {
        return std::nullopt;
    }
    if (graphemeCount(term) > kMaximumTermLength) {
        return "Max " + std::to_string(kMaximumTermLength) + " characters";
    }
    const std::string folded = foldedCase(term);
    const auto& terms = manager_->terms.get();
    if (std::any_of(terms.begin(), terms.end(), [&](const std::string& existing) { return foldedCase(existing) == folded; })) {
        return "Already added";
    }
    return std::nullopt;
}

bool AudioTermsEditor::canAdd() const {
    // Emptiness is tested separately because an empty input gives no validation message. A full
    // list gives none either: with 15 terms a new word shows no message and still cannot be added.
    return !trimmedInput().empty() && !validationMessage() && manager_->terms.get().size() < kMaximumTermCount;
}

void AudioTermsEditor::addTerm() {
    if (!canAdd()) {
        return;
    }
    auto terms = manager_->terms.get();
    terms.push_back(trimmedInput());
    manager_->terms = std::move(terms);
    input_.clear();
}

void AudioTermsEditor::removeTerm(const std::string& term) {
    auto terms = manager_->terms.get();
    // The comparison is exact, unlike the case-insensitive duplicate check. The list is assigned
    // back even when nothing matched.
    std::erase(terms, term);
    manager_->terms = std::move(terms);
}

std::string AudioTermsEditor::counterText() const {
    return std::to_string(manager_->terms.get().size()) + "/" + std::to_string(kMaximumTermCount);
}

AudioTermsEditor::Tone AudioTermsEditor::counterTone() const {
    const std::size_t count = manager_->terms.get().size();
    // The higher limit is tested first because 15 also passes the warning test: 11 is dim, 12 to
    // 14 warn, 15 is an error.
    if (count >= kMaximumTermCount) {
        return Tone::error;
    }
    return count >= kWarningTermCount ? Tone::warning : Tone::dim;
}

bool AudioTermsEditor::isLocked() const {
    const auto& selected = manager_->selectedModel.get();
    // With no model chosen the panel is not locked; this test also guards the dereference that
    // follows.
    return selected &&
           AudioModelManager::engine(*selected, manager_->processorFamily()) == AudioModelManager::Engine::parakeet &&
           !manager_->hasCtcModel.get();
}

void AudioTermsEditor::downloadTermsEngine() {
    if (const auto& selected = manager_->selectedModel.get()) {
        manager_->downloadCtcModel(*selected);
    }
}

}  // namespace vantrel
