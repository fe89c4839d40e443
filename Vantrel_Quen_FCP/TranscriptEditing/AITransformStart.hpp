#pragma once

#include "Vantrel_Quen_FCP/TranscriptEditing/AITransformBatch.hpp"

#include <memory>
#include <string>

namespace vantrel {

class AudioModel;
class TranscriptionStore;

// The tool model's side of an AI rewrite of the transcript: starting a batch over the Edit stage's
// selection, and the preview's Apply and dismiss. Main thread only.
namespace AITransformStart {

// Builds a batch over the chosen clips (the Edit selection, or every clip when there is none; the
// Timeline-Wide block and indices outside the clip list are left out) in ascending index order.
// A batch with no sentence is dropped and nothing shows; otherwise it replaces the model's batch
// (a replaced batch is cancelled, as its answers would be thrown away) and starts running.
// Returns the started batch.
std::shared_ptr<AITransformBatch> startAITransform(AudioModel& model, const std::string& instruction,
                                                   const TranscriptionStore& store,
                                                   AITransformBatch::Transform transform);

// Apply: writes the batch's kept rewrites, then closes the preview.
void applyAITransform(AudioModel& model, TranscriptionStore& store);
// Cancel or a click beside the preview: the batch's remaining requests are cancelled and the
// preview closes; nothing is written.
void dismissAITransform(AudioModel& model);

}  // namespace AITransformStart

}  // namespace vantrel
