#pragma once

#include "Vantrel_Quen_FCP/Captions/CaptionStyleSettings.hpp"
#include "Vantrel_Quen_FCP/FCPXML/FCPXMLClipModel.hpp"

#include <functional>
#include <optional>

namespace vantrel {

class AudioModel;
class TemplatePublishedParamsStore;

// The caption style controls apart from their widgets: the look the user saved as default (taken
// each time the controls come on screen), whether the model's look differs from it, and the
// "Make Default" and "Reset" actions. The saved defaults live in the two defaults stores, which
// the caller hands in and which outlive this object. Main thread.
class CaptionStyleControlsState {
public:
    CaptionStyleControlsState(TextStyleDefaults& textDefaults, CaptionStyleDefaults& captionDefaults);

    // Takes the saved defaults as the look Reset returns to.
    void captureDefaults();
    // True while the model's text style or caption style differs from the captured look; false
    // before anything was captured.
    bool hasStyleChanges(const AudioModel& model) const;
    // Saves the model's look as the defaults (memory and files) and captures it.
    void makeDefault(const AudioModel& model);
    // Puts the captured look (the saved defaults when nothing was captured) back into the model.
    void resetStyle(AudioModel& model) const;

    const std::optional<TextStyleSettings>& initialTextStyle() const { return initialTextStyle_; }
    const std::optional<CaptionStyleSettings>& initialCaptionStyle() const { return initialCaptionStyle_; }

    // The template id of the host's Subtitle title, whose parameters the subtitle panel edits.
    static constexpr const char* kSubtitleTemplateID = "builtin-subtitle";
    // Drops the subtitle parameters changed this session, so every one shows its default again.
    static void resetSubtitleStyle(TemplatePublishedParamsStore& store);
    // True when a selected clip (indices outside the clip list are ignored) carries imported SRT
    // cues, which have no word timings; `hasImportedSRT` answers for one clip.
    static bool selectionHasImportedSRT(const AudioModel& model,
                                        const std::function<bool(const FCPXMLParser::AudioClip&)>& hasImportedSRT);

private:
    TextStyleDefaults& textDefaults_;
    CaptionStyleDefaults& captionDefaults_;
    std::optional<TextStyleSettings> initialTextStyle_;
    std::optional<CaptionStyleSettings> initialCaptionStyle_;
};

}  // namespace vantrel
