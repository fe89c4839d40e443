#pragma once

#include "Vantrel_Quen_FCP/CaptionData/AudioEditRow.hpp"
#include "Vantrel_Quen_FCP/CaptionData/CaptionFormat.hpp"
#include "Vantrel_Quen_FCP/Captions/Framerate.hpp"

#include <optional>
#include <string>
#include <vector>

namespace vantrel {

class AudioModel;
class TemplatePublishedParamsStore;
struct TemplateFolders;

// The rules of the caption tool's export column apart from its widgets: when the export actions
// take input and what the line of guidance above them says, the one-time export frame defaults, the
// caption types offered, and the project settings row's comparison with the loaded project.
// Everything is read afresh from the model on each call. Main thread, like the model.
namespace ExportOptions {

// True when a row of a selected clip (the edit selection, or every clip without one) is a
// transcribed sentence; an empty selection gives false.
bool hasTranscribedSelection(const AudioModel& model, const std::vector<AudioEditRow>& rows);

// Native captions cannot be pasted or imported while captions of the selected clips overlap.
bool captionsBlockedByOverlaps(CaptionImportType type, bool srtHasOverlaps);

// What the export actions show and whether they take input. A control that does not take input
// stays visible, dimmed (the paste button shows its own disabled look).
struct ActionStates {
    bool showsDragZone = false;  // titles and subtitles only
    bool dragZoneTakesInput = false;
    bool pasteEnabled = false;
    bool fcpxmlImportTakesInput = false;
    bool srtExportTakesInput = false;
};
ActionStates actionStates(CaptionImportType type, bool hasTranscribedSelection, bool srtHasOverlaps,
                          bool hasAccessibility);

// The line of guidance above the export actions.
struct Hint {
    enum class Kind {
        none,
        accessibilityNeeded,  // the text carries a link to the system's settings
        enableCaptionRole,
        captionsOverlap,
        pasteForOverlaps,
        dragOrPaste,
    };
    Kind kind = Kind::none;
    std::string text;    // English; a localisation key
    std::string symbol;  // empty for the accessibility text and for none
    bool isWarning = false;
};
// The first case that applies: missing Accessibility trust, no transcribed selection (no hint),
// then by import type and overlaps.
Hint hint(CaptionImportType type, bool hasTranscribedSelection, bool srtHasOverlaps, bool hasAccessibility);

// The accessibility hint's link: the system's Accessibility settings page.
inline constexpr const char* kAccessibilitySettingsAddress =
    "x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility";

// The first showing of the export options takes the frame size and rate from the project (1920 by
// 1080 at "100/6000s" without one); later showings keep what the user or an import set. Every
// showing then registers the host's Subtitle title parameters (nothing without that title).
void initializeExportSettings(AudioModel& model, TemplatePublishedParamsStore& store, const TemplateFolders& folders);

// The caption types the selector offers, in order; Subtitles only when the host's Subtitle title
// is available.
std::vector<CaptionImportType> importTypeOptions(bool subtitleTemplateAvailable);
// A saved Subtitles choice becomes Title when the host's Subtitle title is not available.
void dropUnavailableSubtitles(AudioModel& model, bool subtitleTemplateAvailable);

// The loaded project's frame size (as decimal texts) and rate: the reference of the project
// settings row. Without a project, "1920", "1080" and 60 fps.
struct ProjectValues {
    std::string width;
    std::string height;
    Framerate framerate = Framerate::fps60;
};
ProjectValues projectValues(const AudioModel& model);
// True when the export width, height (compared as typed text) or rate differs from the project's.
bool differsFromProject(const AudioModel& model);
// Writes the project's values into the export width, height and rate, in that order.
void resetToProject(AudioModel& model);

}  // namespace ExportOptions

}  // namespace vantrel
