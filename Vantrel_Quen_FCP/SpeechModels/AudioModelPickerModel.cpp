/*
 * Turns the manager's published values into plain row data for display, and passes a click back as
 * an assignment to its selection. No state is kept here: a row is a snapshot, so it has to be
 * built again after the manager changes. The catalogue is grouped first, and each model in a group
 * then gets its own row.
 */
#include "Vantrel_Quen_FCP/SpeechModels/AudioModelPickerModel.hpp"

#include <algorithm>
#include <cmath>

namespace vantrel {

namespace {

std::string groupTitle(AudioModelManager::Engine engine) {
    return engine == AudioModelManager::Engine::parakeet ? "Parakeet" : "Whisper";
}

}  // namespace

std::vector<AudioModelPickerModel::Group> AudioModelPickerModel::groups(
    const std::vector<AudioModelManager::ModelInfo>& catalogue) {
    std::vector<Group> formed;
    for (const auto& model : catalogue) {
        const std::string title = groupTitle(model.engine);
        // Only the last group is compared, so catalogue order is kept: Whisper, Parakeet, Whisper
        // gives three groups. Both Whisper engines share one title and so one group.
        if (formed.empty() || formed.back().title != title) {
            formed.push_back(Group{title, {}});
        }
        formed.back().models.push_back(model);
    }
    return formed;
}

AudioModelPickerModel::Row AudioModelPickerModel::row(const AudioModelManager& manager,
                                                      const AudioModelManager::ModelInfo& model,
                                                      const std::string& recommendedModelID) {
    Row shown;
    shown.model = model;
    shown.downloaded = manager.downloadedModels.get().contains(model.id);
    const bool downloading = manager.downloadingModel.get() == model.id;
    shown.selected = manager.selectedModel.get() == model.id;
    // Downloading is tested before installed because an installed model can also be the
    // downloading one, as while its terms engine is fetched.
    if (downloading) {
        shown.state = RowState::downloading;
    } else if (!shown.downloaded) {
        shown.state = RowState::available;
    } else {
        shown.state = shown.selected ? RowState::selected : RowState::installed;
    }
    shown.showsBadges = !downloading;
    shown.recommended = model.id == recommendedModelID;
    shown.memoryBadge = std::to_string(model.minRAMGB) + " GB";
    if (downloading) {
        shown.trailing = Trailing::progress;
        shown.progressText = percentText(manager.downloadProgress.get());
    } else if (!shown.downloaded) {
        shown.trailing = Trailing::downloadButton;
        // One download runs at a time, so another model's download disables this button.
        shown.downloadButtonDisabled = manager.downloadingModel.get().has_value();
    }
    if (shown.downloaded) {
        const bool anyDownload = manager.downloadingModel.get().has_value();
        if (model.engine == AudioModelManager::Engine::parakeet && !manager.hasCtcModel.get()) {
            shown.menu.push_back({MenuItem::downloadTermsEngine, anyDownload});
        }
        shown.menu.push_back({MenuItem::uninstall, false});
    }
    return shown;
}

std::string AudioModelPickerModel::percentText(double fraction) {
    // NaN must be caught first: clamp would let it through, and converting it to int is undefined.
    const double clamped = std::isnan(fraction) ? 0.0 : std::clamp(fraction, 0.0, 1.0);
    return std::to_string(static_cast<int>(std::trunc(clamped * 100))) + "%";
}

void AudioModelPickerModel::click(AudioModelManager& manager, const Row& row) {
    // Tests the snapshot's flag, not the manager's current set.
    if (!row.downloaded) {
        return;
    }
    manager.selectedModel = row.model.id;
}

bool AudioModelPickerModel::showsIntelNote(const AudioModelManager& manager) {
    return manager.processorFamily() != AudioModelManager::ProcessorFamily::appleSilicon;
}

}  // namespace vantrel
