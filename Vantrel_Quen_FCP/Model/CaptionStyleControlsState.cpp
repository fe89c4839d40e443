/*
 * Compares the model's text and caption look with a snapshot of the saved defaults, and moves
 * looks between the model, that snapshot and the two stores. captureDefaults and makeDefault fill
 * the snapshot, while hasStyleChanges and resetStyle read it. Once it is filled, a store changed
 * elsewhere has no effect on them until the next capture. The two static functions at the end
 * touch none of this state.
 */
#include "Vantrel_Quen_FCP/Model/CaptionStyleControlsState.hpp"

#include "Vantrel_Quen_FCP/Model/AudioModel.hpp"
#include "Vantrel_Quen_FCP/Model/CaptionExport.hpp"
#include "Vantrel_Quen_FCP/Templates/TemplatePublishedParamsStore.hpp"

namespace vantrel {

CaptionStyleControlsState::CaptionStyleControlsState(TextStyleDefaults& textDefaults,
                                                     CaptionStyleDefaults& captionDefaults)
    : textDefaults_(textDefaults), captionDefaults_(captionDefaults) {}

void CaptionStyleControlsState::captureDefaults() {
    initialTextStyle_ = textDefaults_.settings;
    initialCaptionStyle_ = captionDefaults_.settings;
}

bool CaptionStyleControlsState::hasStyleChanges(const AudioModel& model) const {
    if (initialTextStyle_ && *initialTextStyle_ != model.textStyle()) {
        return true;
    }
    // Both snapshots are set together, so this is the state before the first capture.
    if (!initialCaptionStyle_) {
        return false;
    }
    return model.captionStyle() != *initialCaptionStyle_;
}

void CaptionStyleControlsState::makeDefault(const AudioModel& model) {
    // A failed write is not reported (the file store logs it); the look in memory is the default
    // for the rest of the run all the same.
    textDefaults_.settings = model.textStyle();
    textDefaults_.save();
    captionDefaults_.settings = model.captionStyle();
    captionDefaults_.save();
    // Without this recapture, Reset would still bring back the look captured before the new
    // default was made.
    initialTextStyle_ = textDefaults_.settings;
    initialCaptionStyle_ = captionDefaults_.settings;
}

void CaptionStyleControlsState::resetStyle(AudioModel& model) const {
    model.setTextStyle(initialTextStyle_.value_or(textDefaults_.settings));
    model.setCaptionStyle(initialCaptionStyle_.value_or(captionDefaults_.settings));
}

void CaptionStyleControlsState::resetSubtitleStyle(TemplatePublishedParamsStore& store) {
    // Works on a copy and assigns it back whole, so the values of other templates are kept; with
    // no entry for the id, the erase does nothing.
    auto values = store.sessionValues.get();
    values.erase(kSubtitleTemplateID);
    store.sessionValues = std::move(values);
}

bool CaptionStyleControlsState::selectionHasImportedSRT(
    const AudioModel& model, const std::function<bool(const FCPXMLParser::AudioClip&)>& hasImportedSRT) {
    const auto& clips = model.audioClips.get();
    for (const auto index : CaptionExport::editSelection(model)) {
        // The sign is checked before the cast, since a negative index would become a huge unsigned
        // position.
        if (index >= 0 && index < static_cast<std::int64_t>(clips.size()) &&
            hasImportedSRT(clips[static_cast<std::size_t>(index)])) {
            return true;
        }
    }
    return false;
}

}  // namespace vantrel
