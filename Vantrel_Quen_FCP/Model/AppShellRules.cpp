/*
 * Derives the root view's state from the model on each call and caches nothing, so the answers
 * follow the model's current values. Only startProcessing() changes anything.
 */
#include "Vantrel_Quen_FCP/Model/AppShellRules.hpp"

namespace vantrel::AppShellRules {

const char* const kProductContext =
    "Dictral, the audio transcription and caption tool in the Vantrel Quen workflow extension for Final Cut Pro. "
    "Always refer to yourself / the tool as \"Dictral\", not \"Vantrel Quen\". Detailed feature information is in "
    "the reference docs below.";

bool hasOpenModal(const AudioModel& model) {
    return model.paramsModalTemplate.get() || model.publishModalTemplate.get() || model.updateModalTemplate.get() ||
           model.aiTransformBatch.get() || model.missingMediaModal.get();
}

bool isBlurred(const AudioModel& model) { return model.isDraggingToFCP.get() || hasOpenModal(model); }

bool blocksInput(const AudioModel& model, bool isProcessing) { return isProcessing || hasOpenModal(model); }

std::size_t aiSelectedCount(const AudioModel& model) {
    // An empty selection is not the same as none: an empty set counts 0, while no selection on the
    // Edit stage counts every clip.
    if (const auto& selection = model.editSelectedClips.get()) {
        return selection->size();
    }
    return model.stage.get() == AudioModel::Stage::edit ? model.audioClips.get().size() : 0;
}

std::vector<AudioModel::Stage> disabledStages(const AudioModel& model) {
    if (model.audioClips.get().empty()) {
        return {AudioModel::Stage::edit};
    }
    return {};
}

bool startProcessing(AudioModel& model, Observable<bool>& isProcessing, bool replaceAll,
                     const std::function<void(bool replaceAll)>& process) {
    if (isProcessing.get()) {
        return false;
    }
    if (replaceAll) {
        model.editSelectedClips = std::nullopt;
    }
    // Set before process() runs, so a nested call is refused. Nothing here resets the flag; until
    // it is false again, further runs are refused.
    isProcessing = true;
    process(replaceAll);
    return true;
}

}  // namespace vantrel::AppShellRules
