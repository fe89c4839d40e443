/*
 * Decides what the export column shows and permits, and keeps the export frame settings in step
 * with the loaded project. actionStates and hint receive the selection, overlap and access facts
 * as arguments, so the caller works them out first and must pass both the same values for the
 * guidance to match the controls. projectValues is the shared reference of differsFromProject and
 * resetToProject, which gives both the same fallbacks. initializeExportSettings relies on a flag
 * in the model to run that reset once.
 */
#include "Vantrel_Quen_FCP/Model/ExportOptions.hpp"

#include "Vantrel_Quen_FCP/Model/AudioModel.hpp"
#include "Vantrel_Quen_FCP/Model/CaptionExport.hpp"
#include "Vantrel_Quen_FCP/Model/TitleParameters.hpp"

#include <algorithm>

namespace vantrel::ExportOptions {

namespace {

constexpr const char* kDefaultFrameDuration = "100/6000s";

}  // namespace

bool hasTranscribedSelection(const AudioModel& model, const std::vector<AudioEditRow>& rows) {
    const auto selection = CaptionExport::editSelection(model);
    return std::any_of(rows.begin(), rows.end(), [&](const AudioEditRow& row) {
        // A header row does not count, even if it is marked as transcribed.
        return !row.isHeader && row.isTranscribed && selection.contains(row.clipIndex);
    });
}

bool captionsBlockedByOverlaps(CaptionImportType type, bool srtHasOverlaps) {
    return type == CaptionImportType::caption && srtHasOverlaps;
}

ActionStates actionStates(CaptionImportType type, bool hasTranscribedSelection, bool srtHasOverlaps,
                          bool hasAccessibility) {
    const bool blocked = captionsBlockedByOverlaps(type, srtHasOverlaps);
    ActionStates states;
    states.showsDragZone = type != CaptionImportType::caption;
    // Overlaps stop the drag for every import type, whereas paste and FCPXML import stay open for
    // titles and subtitles.
    states.dragZoneTakesInput = hasTranscribedSelection && !srtHasOverlaps;
    // Only paste depends on Accessibility access; import and SRT export can take input without it.
    states.pasteEnabled = hasTranscribedSelection && hasAccessibility && !blocked;
    states.fcpxmlImportTakesInput = hasTranscribedSelection && !blocked;
    states.srtExportTakesInput = hasTranscribedSelection;
    return states;
}

Hint hint(CaptionImportType type, bool hasTranscribedSelection, bool srtHasOverlaps, bool hasAccessibility) {
    using Kind = Hint::Kind;
    // Tested first, so missing access is reported even when nothing is selected, and it hides an
    // overlap warning that would also apply.
    if (!hasAccessibility) {
        return {Kind::accessibilityNeeded,
                std::string("Paste requires Accessibility access. [Open Settings](") + kAccessibilitySettingsAddress +
                    ")",
                "", false};
    }
    if (!hasTranscribedSelection) {
        return {};
    }
    if (type == CaptionImportType::caption) {
        if (srtHasOverlaps) {
            return {Kind::captionsOverlap, "Captions cannot be pasted with overlapping clips",
                    "exclamationmark.triangle.fill", true};
        }
        return {Kind::enableCaptionRole, "When pasting you will need to enable the role in FCP's Timeline Index",
                "exclamationmark.triangle", false};
    }
    if (srtHasOverlaps) {
        return {Kind::pasteForOverlaps, "Use paste for overlapping clips", "info.circle", false};
    }
    return {Kind::dragOrPaste, "Drag for single clip, paste for multiple", "info.circle", false};
}

void initializeExportSettings(AudioModel& model, TemplatePublishedParamsStore& store, const TemplateFolders& folders) {
    // The flag lives in the model, so building the controls again over the same model does not
    // overwrite a typed size.
    if (!model.exportSettingsInitialized.get()) {
        resetToProject(model);
        model.exportSettingsInitialized = true;
    }
    TitleParameters::registerBuiltinSubtitleParameters(store, folders);
}

std::vector<CaptionImportType> importTypeOptions(bool subtitleTemplateAvailable) {
    std::vector<CaptionImportType> options;
    // Filtering the full list keeps its order, so the remaining types do not change places when
    // Subtitles is left out.
    for (const auto type : kAllCaptionImportTypes) {
        if (type != CaptionImportType::subtitles || subtitleTemplateAvailable) {
            options.push_back(type);
        }
    }
    return options;
}

void dropUnavailableSubtitles(AudioModel& model, bool subtitleTemplateAvailable) {
    // Every other choice is left alone, and the model is written only when the choice has to
    // change.
    if (model.captionImportType.get() == CaptionImportType::subtitles && !subtitleTemplateAvailable) {
        model.captionImportType = CaptionImportType::title;
    }
}

ProjectValues projectValues(const AudioModel& model) {
    // The three values come either all from the project or all from the fallbacks, never mixed.
    const auto& format = model.projectFormat.get();
    return {std::to_string(format ? format->width : 1920), std::to_string(format ? format->height : 1080),
            framerateForFrameDuration(format ? format->frameDuration : kDefaultFrameDuration)};
}

bool differsFromProject(const AudioModel& model) {
    const auto project = projectValues(model);
    // Sizes are compared as text, so "01920" differs from "1920" although the number is the same.
    return model.exportWidth.get() != project.width || model.exportHeight.get() != project.height ||
           model.exportFramerate.get() != project.framerate;
}

void resetToProject(AudioModel& model) {
    // Copied out before the first write, so all three values belong to the same project even if a
    // write sets off other changes in the model.
    const auto project = projectValues(model);
    model.exportWidth = project.width;
    model.exportHeight = project.height;
    model.exportFramerate = project.framerate;
}

}  // namespace vantrel::ExportOptions
