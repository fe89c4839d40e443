#pragma once

#include "Vantrel_Quen_FCP/CaptionData/AudioEditRow.hpp"
#include "Vantrel_Quen_FCP/CaptionData/TemplateFolders.hpp"
#include "Vantrel_Quen_FCP/Captions/FCPPasteSequence.hpp"
#include "Vantrel_Quen_FCP/Model/TemplatePickerModel.hpp"

#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QWidget;

namespace vantrel {

class AudioModel;
class CaptionStyleDefaults;
class ExportDestination;
class FontFavorites;
class HttpClient;
class TemplatePublishedParamsStore;
class TextStyleDefaults;
class TranscriptionStore;

// What the caption export column uses besides the tool model: the shared stores, where exports
// go, the road into the editing host and the tests the platform answers. `standard()` gives the
// program's shared instances; tests replace what they need. The stores outlive every view made
// with the context. Main thread.
struct ExportViewsContext {
    TemplatePublishedParamsStore* parameterStore = nullptr;
    TextStyleDefaults* textStyleDefaults = nullptr;
    CaptionStyleDefaults* captionStyleDefaults = nullptr;
    FontFavorites* fontFavorites = nullptr;
    TranscriptionStore* transcriptionStore = nullptr;
    TemplateFolders folders;
    // The template picker's stores, and the client its community cards load previews with.
    TemplatePickerModel::Environment templatePicker;
    std::shared_ptr<const HttpClient> http;

    // Whether the host's own Subtitle title can be used.
    std::function<bool()> isSubtitleTemplateAvailable;
    // The transcript language (nothing means English).
    std::function<std::optional<std::string>()> language;
    // The save panel and host hand-over of an export started from `parent`.
    std::function<std::unique_ptr<ExportDestination>(QWidget* parent)> makeDestination;
    // The host's native pasteboard payload of the rows' captions, or nothing.
    std::function<std::optional<FCPPasteSequence::Payload>(const AudioModel& model,
                                                           const std::vector<AudioEditRow>& rows)>
        pasteboardData;
    // The paste and drag road into the host.
    FCPPasteSequence::Environment paste;
    // Whether synthesized key presses may be sent (the paste needs them); never prompts.
    std::function<bool()> isAccessibilityTrusted;
    // Opens a link of a hint with the system.
    std::function<void(const QUrl&)> openLink;

    static ExportViewsContext standard();
};

}  // namespace vantrel
