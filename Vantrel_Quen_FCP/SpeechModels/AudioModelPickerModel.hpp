#pragma once

#include "Vantrel_Quen_FCP/SpeechModels/AudioModelManager.hpp"

#include <optional>
#include <string>
#include <vector>

namespace vantrel {

// The "Model" panel of the Setup tab apart from its widgets: the catalogue grouped by engine family,
// each row's state, badges and control, and what a click or the context menu does. Every value comes
// from the manager on each change; downloads, installation and the repair of the selection are the
// manager's. Main thread, like the manager.
class AudioModelPickerModel {
public:
    struct Group {
        std::string title;  // "Whisper" or "Parakeet", shown as it stands
        std::vector<AudioModelManager::ModelInfo> models;
    };
    // The catalogue in its order, a new group each time the family changes.
    static std::vector<Group> groups(const std::vector<AudioModelManager::ModelInfo>& catalogue);

    enum class RowState { available, downloading, installed, selected };
    enum class Trailing { none, downloadButton, progress };
    enum class MenuItem { downloadTermsEngine, uninstall };

    struct Row {
        AudioModelManager::ModelInfo model;
        RowState state = RowState::available;
        bool downloaded = false;
        bool selected = false;
        // The badge column: hidden while the row downloads.
        bool showsBadges = true;
        bool recommended = false;
        std::string memoryBadge;  // "16 GB"
        Trailing trailing = Trailing::none;
        bool downloadButtonDisabled = false;
        std::string progressText;  // while downloading: "50%"
        struct Menu {
            MenuItem item;
            bool disabled = false;
            bool operator==(const Menu&) const = default;
        };
        // Empty unless downloaded.
        std::vector<Menu> menu;
    };

    // One row as the manager's published values show it; `recommendedModelID` marks the
    // hardware's recommendation.
    static Row row(const AudioModelManager& manager, const AudioModelManager::ModelInfo& model,
                   const std::string& recommendedModelID);

    // The whole part of the fraction as a percentage, truncated, not rounded: 0.999 is "99%".
    // Values outside 0 to 1 show as the nearer end; a value that is not a number as "0%".
    static std::string percentText(double fraction);

    // A click selects a downloaded row (the manager saves it and applies the model's rules); a row
    // that is not installed ignores it.
    static void click(AudioModelManager& manager, const Row& row);

    // The hint under the list on machines without the larger models.
    static bool showsIntelNote(const AudioModelManager& manager);
};

}  // namespace vantrel
