/*
 * Connects the tool model with the life of a batch: start picks the clips, builds the batch,
 * stores it in the model and runs it, while apply and dismiss both end by clearing the model's
 * pointer. The model holds one batch at a time.
 */
#include "Vantrel_Quen_FCP/TranscriptEditing/AITransformStart.hpp"

#include "Vantrel_Quen_FCP/Model/AudioModel.hpp"

#include <algorithm>

namespace vantrel::AITransformStart {

std::shared_ptr<AITransformBatch> startAITransform(AudioModel& model, const std::string& instruction,
                                                   const TranscriptionStore& store,
                                                   AITransformBatch::Transform transform) {
    const auto& clips = model.audioClips.get();
    std::set<std::int64_t> indices;
    // Only a missing selection means every clip; a selection that is present but empty yields no
    // clips, and so no batch.
    if (const auto& selection = model.editSelectedClips.get()) {
        indices = *selection;
    } else {
        for (std::size_t i = 0; i < clips.size(); ++i) {
            indices.insert(static_cast<std::int64_t>(i));
        }
    }
    std::vector<AITransformBatch::ClipPair> pairs;
    for (const auto index : indices) {  // a set iterates in ascending order
        if (index >= 0 && static_cast<std::size_t>(index) < clips.size()) {
            pairs.push_back({index, clips[static_cast<std::size_t>(index)]});
        }
    }
    auto batch = std::make_shared<AITransformBatch>(instruction, std::move(pairs), store);
    // Returns before the model is touched, so an earlier batch stays in place and keeps running.
    if (batch->items.get().empty()) {
        return nullptr;
    }
    if (const auto& previous = model.aiTransformBatch.get()) {
        previous->cancel();
    }
    // Stored before run(), so the model already holds the batch when its requests start.
    model.aiTransformBatch = batch;
    batch->run(std::move(transform));
    return batch;
}

void applyAITransform(AudioModel& model, TranscriptionStore& store) {
    if (const auto batch = model.aiTransformBatch.get()) {
        batch->apply(store);
    }
    model.aiTransformBatch = nullptr;
}

void dismissAITransform(AudioModel& model) {
    if (const auto batch = model.aiTransformBatch.get()) {
        batch->cancel();
    }
    model.aiTransformBatch = nullptr;
}

}  // namespace vantrel::AITransformStart
