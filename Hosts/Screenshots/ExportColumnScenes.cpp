// The caption tool's export column: the sidebar for titles, native CEA-608 captions with
// overlapping clips, subtitles and without Accessibility trust, and the frame-rate list; the
// template parameter panels and the published-parameters form.
#include "Hosts/Screenshots/ScreenshotGallery.hpp"
#include "Platform/UI/Popover.hpp"
#include "Vantrel_Quen_FCP/Model/AudioModel.hpp"
#include "Vantrel_Quen_FCP/Templates/TemplatePublishedParamsStore.hpp"
#include "Vantrel_Quen_FCP/Views/AudioExportOptionsSidebar.hpp"
#include "Vantrel_Quen_FCP/Views/AudioExportOptionsView.hpp"
#include "Vantrel_Quen_FCP/Views/FrameratePickerButton.hpp"
#include "Vantrel_Quen_FCP/Views/ProjectSettingsHeader.hpp"
#include "Vantrel_Quen_FCP/Views/Templates/MissingMediaModal.hpp"
#include "Vantrel_Quen_FCP/Views/Templates/PublishedParamsModal.hpp"
#include "Vantrel_Quen_FCP/Views/Templates/SubtitleStylePanel.hpp"
#include "Vantrel_Quen_FCP/Views/Templates/TemplateParamsPanel.hpp"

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

using Kind = PublishedParameter::ParamKind;

PublishedParameter parameter(const std::string& name, const std::string& objectID, const std::string& channel,
                             Kind kind) {
    PublishedParameter made;
    made.name = name;
    made.objectID = objectID;
    made.channel = channel;
    made.kind = kind;
    return made;
}

// One parameter of every kind a template can offer, with a font and the stored text size.
std::vector<PublishedParameter> everyKind() {
    auto font = parameter("Title Font", "10", "83", Kind::font);
    font.defaultFont = "DejaVuSans-Bold";
    auto menu = parameter("Entrance", "11", "2/100", Kind::dropdown);
    menu.options = std::vector<PublishedParameter::DropdownOption>{{"Slide Up", 0}, {"Fade", 1}};
    auto position = parameter("Position", "12", "1/100", Kind::point);
    position.defaultX = 0;
    auto size = parameter("Size", "13", "3", Kind::slider);
    size.isTextSizeStored = true;
    return {font,
            parameter("Text Colour", "14", "14/16", Kind::color),
            parameter("Tracking", "15", "2/353", Kind::slider),
            parameter("Opacity", "16", "2/100", Kind::percent),
            parameter("Drop Shadow", "17", "2/100", Kind::toggle),
            menu,
            position,
            parameter("Tilt", "18", "2/100", Kind::rotation),
            size};
}

void storeParams(const std::string& templateID, std::vector<PublishedParameter> params) {
    auto& store = TemplatePublishedParamsStore::shared();
    auto settings = store.settings.get();
    settings[templateID].allParams = std::move(params);
    store.settings = settings;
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
        {"PublishedParamsModal",
         [] {
             auto params = everyKind();
             params[1].kind = Kind::off;
             return std::unique_ptr<QWidget>(new PublishedParamsModal("Lower Third", params, true, {}, false,
                                                                      [](const auto&, bool) {}, [] {}));
         }},
        {"TemplateParamsPanel",
         [] {
             storeParams("screenshot:every-kind", everyKind());
             auto panel = std::make_unique<TemplateParamsPanel>("screenshot:every-kind",
                                                                TemplatePublishedParamsStore::shared());
             panel->resize(225, 320);
             return std::unique_ptr<QWidget>(std::move(panel));
         }},
        {"SubtitleStylePanel",
         [] {
             auto font = parameter("Font", "3336674848", "./83", Kind::font);
             font.defaultFont = "DejaVuSans";
             auto alignment = parameter("Vertical Alignment", "3336674846", "./2/373/2", Kind::dropdown);
             alignment.options = std::vector<PublishedParameter::DropdownOption>{{"Top", 0}, {"Bottom", 2}};
             auto in = parameter("In", "3336692171", "./2/100", Kind::dropdown);
             in.options = std::vector<PublishedParameter::DropdownOption>{{"Fade In", 0}, {"Pop", 1}};
             auto out = parameter("Out", "3336679301", "./2/100", Kind::dropdown);
             out.options = std::vector<PublishedParameter::DropdownOption>{{"Fade Out", 0}};
             storeParams("builtin-subtitle",
                         {in, out, font, parameter("Size", "3336674848", "./3", Kind::slider),
                          parameter("Text Color", "3336674848", "./14/16", Kind::color),
                          parameter("Background", "3337240802", "./2/353/113/111", Kind::color),
                          parameter("Width", "3336678692", "./2/100", Kind::slider),
                          parameter("Height", "3336678786", "./2/100", Kind::slider),
                          parameter("X", "3337241478", "./2/100", Kind::slider),
                          parameter("Y", "3337241559", "./2/100", Kind::slider), alignment,
                          parameter("Outline", "3337013104", "./2/100", Kind::toggle)});
             auto panel =
                 std::make_unique<SubtitleStylePanel>(TemplatePublishedParamsStore::shared(), "builtin-subtitle", 190);
             panel->resize(400, 300);
             return std::unique_ptr<QWidget>(std::move(panel));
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
