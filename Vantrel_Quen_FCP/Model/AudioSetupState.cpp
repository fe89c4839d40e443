/*
 * Keeps the outcome of the last drop on the Setup tab and turns it into what the tab shows. An
 * accepted drop loads the model first and then records its state, while a refused one records its
 * state and then clears the model; both end the hover. The three static functions read nothing but
 * their arguments, so a caller must pass current values each time.
 */
#include "Vantrel_Quen_FCP/Model/AudioSetupState.hpp"

#include "Platform/Foundation/UUID.hpp"
#include "Vantrel_Quen_FCP/Model/AudioModel.hpp"

#include <algorithm>

namespace vantrel {

AudioSetupState::AudioSetupState() : timelineLoadID(newUUIDString()) {}

void AudioSetupState::drop(AudioModel& model, const XMLDocument& document,
                           const ProjectImport::PendingRepublishClips& pendingRepublishClips) {
    // Loading comes first: if it throws, the state, the hover flag and the timeline ID keep their
    // old values.
    ProjectImport::loadProject(model, document, pendingRepublishClips);
    dropState = DropState::dropped;
    isTargeted = false;
    timelineLoadID = newUUIDString();
}

void AudioSetupState::deny(AudioModel& model, DropState refusal) {
    // `idle` or `dropped` passed in here becomes `denied`, so this call cannot leave the tab
    // without a refusal.
    dropState = isRefusal(refusal) ? refusal : DropState::denied;
    ProjectImport::refuseDrop(model);
    isTargeted = false;
}

bool AudioSetupState::processDisabled(bool isProcessing, const std::set<std::int64_t>& selectedClips,
                                      const std::set<std::int64_t>& loadingWaveformIndices,
                                      const std::optional<std::string>& selectedModel,
                                      const std::optional<std::string>& downloadingModel) {
    // Only selected clips count: with {0, 2} selected, {1} loading gives false and {2} loading
    // gives true.
    const bool waveformLoading = std::any_of(selectedClips.begin(), selectedClips.end(), [&](std::int64_t index) {
        return loadingWaveformIndices.contains(index);
    });
    // The two optionals are tested for presence alone, not for their text.
    return isProcessing || waveformLoading || selectedClips.empty() || !selectedModel || downloadingModel;
}

AudioSetupState::EmptyState AudioSetupState::emptyState(DropState state, bool deepNestingLeftOut) {
    switch (state) {
        case DropState::denied:
            return {"Cannot drop library or event", "xmark.circle", Tone::error};
        case DropState::unreadable:
            return {"Cannot read this as an FCP project", "xmark.circle", Tone::error};
        case DropState::dropped:
            if (deepNestingLeftOut) {
                return {"Compound clips nested too deeply were left out", "exclamationmark.triangle", Tone::warning};
            }
            return {"No dialogue found", "exclamationmark.triangle", Tone::warning};
        case DropState::idle:
            break;
    }
    return {"Drop FCP project (or clips) here", "arrow.down.doc", Tone::secondary};
}

AudioSetupState::Tone AudioSetupState::borderTone(bool isTargeted, DropState state, bool hasClips) {
    // The hover is tested first, so a new drag shows the accent even over an earlier refusal.
    if (isTargeted) {
        return Tone::accent;
    }
    if (isRefusal(state)) {
        return Tone::error;
    }
    if (state == DropState::dropped && !hasClips) {
        return Tone::warning;
    }
    return Tone::secondary;
}

}  // namespace vantrel
