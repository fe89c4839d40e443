// The caption tool's export column: the sidebar for titles, native CEA-608 captions with
// overlapping clips, subtitles and without Accessibility trust, and the frame-rate list.
#include "Hosts/Screenshots/ScreenshotGallery.hpp"
#include "Platform/UI/Popover.hpp"
#include "Vantrel_Quen_FCP/Model/AudioModel.hpp"
#include "Vantrel_Quen_FCP/Views/AudioExportOptionsSidebar.hpp"
#include "Vantrel_Quen_FCP/Views/AudioExportOptionsView.hpp"
#include "Vantrel_Quen_FCP/Views/FrameratePickerButton.hpp"
#include "Vantrel_Quen_FCP/Views/ProjectSettingsHeader.hpp"
#include "Vantrel_Quen_FCP/Views/Templates/MissingMediaModal.hpp"

namespace vantrel {

namespace {

AudioEditRow transcribedRow() {
    AudioEditRow row;
    row.text = "The quick brown fox";
    row.isTranscribed = true;
    return row;
}

std::unique_ptr<QWidget> sidebarWith(const std::function<void(AudioModel&)>& prepare, bool overlaps = false,
                                     bool trusted = true) {
    auto model = std::make_shared<AudioModel>();
    FCPXMLParser::AudioClip clip;
    clip.name = "Opening";
    clip.end = 9;
    model->audioClips = std::vector{clip};
    CaptionTemplate lower;
    lower.id = lower.uid = "~/Titles.localized/Vantrel/Lower Third/Lower Third.moti";
    lower.name = "Lower Third";
    lower.supportsPerWordAnimation = true;
    lower.author = "Ana";
    CaptionTemplate custom;
    custom.id = "custom:/tmp/Bold.moti";
    custom.name = "Bold";
    custom.isCustom = true;
    model->captionTemplates = std::vector{CaptionTemplate::basicTitle(), lower, custom};
    model->selectedTemplate = CaptionTemplate::basicTitle();
    prepare(*model);
    auto context = ExportViewsContext::standard();
    context.isSubtitleTemplateAvailable = [] { return true; };
    context.isAccessibilityTrusted = [trusted] { return trusted; };
    auto sidebar = std::make_unique<AudioExportOptionsSidebar>(model, context, std::vector{transcribedRow()}, overlaps,
                                                               trusted);
    sidebar->resize(440, 820);
    return sidebar;
}

}  // namespace

std::vector<ScreenshotScene> exportColumnScenes() {
    return {
        {"ExportSidebarTitles", [] { return sidebarWith([](AudioModel& model) { model.exportWidth = "1280"; }); }},
        {"ExportSidebarCaptions",
         [] {
             return sidebarWith(
                 [](AudioModel& model) {
                     model.captionImportType = CaptionImportType::caption;
                     model.captionFormat = CaptionFormat::cea608;
                 },
                 true);
         }},
        {"ExportSidebarSubtitles",
         [] { return sidebarWith([](AudioModel& model) { model.captionImportType = CaptionImportType::subtitles; }); }},
        {"ExportSidebarNoAccessibility", [] { return sidebarWith([](AudioModel&) {}, false, false); }},
        {"MissingMediaModal",
         [] {
             return std::unique_ptr<QWidget>(new MissingMediaModal(
                 {"id", "/Users/me/Downloads/Lower Third.moti", "Lower Third",
                  {"Media/background photo.png", "Media/a very long folder name/with a nested picture file.png"}},
                 [] {}, [] {}));
         }},
        {"FrameratePickerList",
         [] { return sidebarWith([](AudioModel&) {}); },
         [](QWidget& shown) -> QWidget* {
             auto* picker = static_cast<AudioExportOptionsSidebar&>(shown).options()->projectSettings()->frameratePicker();
             clickWidget(*picker, picker->rect().center());
             return picker->list();
         }},
    };
}

}  // namespace vantrel
