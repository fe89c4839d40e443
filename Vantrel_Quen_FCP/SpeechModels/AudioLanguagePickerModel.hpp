#pragma once

#include "Vantrel_Quen_FCP/SpeechModels/AudioModelManager.hpp"

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

// The "Language" panel of the Setup tab apart from its widgets: the languages the speech engines
// take, the search over them, and what the chosen model allows. Parakeet 0.6B v2 locks the panel to
// English, v3 dims what it cannot transcribe, and any Parakeet model hides the translate switch and
// makes automatic detection unavailable. The choice itself lives in the manager, which saves it.
// Main thread, like the manager.
class AudioLanguagePickerModel {
public:
    struct Language {
        std::string name;  // English display name, shown as it stands
        std::string code;  // what the engine receives
    };
    // The 100 languages in display order (ascending by name), built once per process.
    static const std::vector<Language>& languages();

    // The languages whose lower-cased name or code contains the lower-cased search text, in table
    // order; an empty search keeps all. The text is not trimmed, so a lone space matches nothing.
    static std::vector<Language> filtered(std::string_view search);

    struct Row {
        std::string name;
        std::optional<std::string> code;  // none for "Auto-detect"
        bool selected = false;
        bool hasProfanityList = false;
        bool disabled = false;

        // "auto" for the automatic row, else the code: what the list scrolls to.
        std::string id() const { return code.value_or("auto"); }
        bool operator==(const Row&) const = default;
    };

    struct Presentation {
        bool showsTranslateToggle = true;
        bool translateDisabled = false;
        // Parakeet 0.6B v2: the list is covered by the lock and the search field is disabled.
        bool englishOnlyLock = false;
        // "Auto-detect" first, then the filtered languages.
        std::vector<Row> rows;
        // The row to bring to the middle when the list comes on screen.
        std::string scrollTargetID;
    };

    static constexpr const char* kLockMessage = "Parakeet 0.6B v2 is English only.";

    // What the panel shows for the manager's current choice and the search text. `profanityLanguages`
    // holds the codes that have a profanity word list.
    static Presentation present(const AudioModelManager& manager, std::string_view search,
                                const std::set<std::string>& profanityLanguages);

    // A click on a row: sets the manager's language (none for "Auto-detect"), which saves it and,
    // for "en", turns translation off. A disabled row does nothing.
    static void choose(AudioModelManager& manager, const Row& row);
};

}  // namespace vantrel
