#pragma once

#include "Vantrel_Quen_FCP/SpeechModels/AudioModelManager.hpp"

#include <memory>
#include <optional>
#include <string>

namespace vantrel {

// The "Terms" panel of the Setup tab apart from its widgets: the text being typed, its validation,
// the counter and the add and remove steps over the manager's list of custom terms (which the
// manager saves). Lengths count user-perceived characters. With a Parakeet model the terms need the
// CTC terms engine; while it is missing the panel is locked and offers its download.
// Lives as long as the panel; main thread, like the manager.
class AudioTermsEditor {
public:
    static constexpr std::size_t kMaximumTermLength = 30;
    static constexpr std::size_t kInputCap = 35;
    static constexpr std::size_t kMaximumTermCount = 15;
    static constexpr std::size_t kWarningTermCount = 12;

    explicit AudioTermsEditor(std::shared_ptr<AudioModelManager> manager);

    const std::string& input() const { return input_; }
    // Keeps at most the first 35 characters of the typed text; returns what the field keeps.
    const std::string& setInput(std::string_view text);

    // "Max 30 characters" for a trimmed input longer than 30, "Already added" for one that equals a
    // term in any letter case, else none (an empty input has none).
    std::optional<std::string> validationMessage() const;
    bool canAdd() const;
    // Appends the trimmed input and empties the field, when it can be added; else changes nothing.
    void addTerm();
    // Removes every term that equals this one exactly (letter case included), keeping the order.
    void removeTerm(const std::string& term);

    enum class Tone { dim, warning, error };
    // "3/15": dim below 12 terms, the warning colour from 12, the error colour at 15.
    std::string counterText() const;
    Tone counterTone() const;

    // A Parakeet model is chosen and the terms engine is missing.
    bool isLocked() const;
    // The lock's button shows "Downloading…" and is disabled while any download runs.
    bool isDownloading() const { return manager_->downloadingModel.get().has_value(); }
    // The lock's button: fetches the terms engine for the chosen model (the manager refuses while
    // another download runs).
    void downloadTermsEngine();

private:
    std::string trimmedInput() const;

    std::shared_ptr<AudioModelManager> manager_;
    std::string input_;
};

}  // namespace vantrel
