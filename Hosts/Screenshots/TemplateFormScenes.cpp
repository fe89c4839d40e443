// The template forms: the publish modal with its parameters and the files it would send, and the
// update modal with its parameter rows and word timing.
#include "Hosts/Screenshots/ScreenshotGallery.hpp"
#include "Vantrel_Quen_FCP/Views/Templates/TemplatePublishModal.hpp"
#include "Vantrel_Quen_FCP/Views/Templates/TemplateUpdateModal.hpp"

#include <QTemporaryDir>

#include <fstream>

namespace vantrel {

namespace {

PublishedParameter parameter(std::string name, PublishedParameter::ParamKind kind, std::string objectID) {
    PublishedParameter made;
    made.name = std::move(name);
    made.objectID = std::move(objectID);
    made.channel = "./1";
    made.kind = kind;
    return made;
}

// A template among other work, referring to a picture beside it and to one that is gone; it stays
// for the program's run.
std::filesystem::path sampleTemplate() {
    static QTemporaryDir folder;
    const std::filesystem::path root = folder.path().toStdString();
    std::filesystem::create_directories(root / "Lower Third" / "Media");
    std::ofstream(root / "Lower Third" / "Media" / "background.png") << "png";
    std::ofstream(root / "Lower Third" / "notes.txt") << "not sent";
    const auto moti = root / "Lower Third" / "Lower Third.moti";
    std::ofstream(moti) << "<ozml><clip><relativeURL>Media/background.png</relativeURL></clip>"
                           "<clip><relativeURL>Media/gone.png</relativeURL></clip></ozml>";
    return moti;
}

// Panels answer nothing, nothing is sent and no preview is fetched.
TemplateFormEnvironment quietEnvironment() {
    TemplateFormEnvironment environment;
    environment.submitter.runInBackground = [](std::function<void()>, std::function<void()>) {};
    return environment;
}

}  // namespace

std::vector<ScreenshotScene> templateFormScenes() {
    using Kind = PublishedParameter::ParamKind;
    return {
        {"TemplatePublishModal",
         [] {
             CaptionTemplate lower;
             lower.id = "custom:/Users/me/Titles/Lower Third.moti";
             lower.name = "Lower Third";
             return std::unique_ptr<QWidget>(new TemplatePublishModal(
                 lower,
                 {parameter("Text Colour", Kind::color, "1"), parameter("Size", Kind::slider, "2"),
                  parameter("Shadow", Kind::toggle, "3"), parameter("Motion", Kind::animation, "4")},
                 true, sampleTemplate(), false, [] {}, quietEnvironment()));
         }},
        {"TemplateUpdateModal",
         [] {
             CommunityTemplate entry;
             entry.id = "bold-title";
             entry.name = "Bold Title";
             entry.author = "Ana";
             entry.version = 3;
             entry.params = {{{"name", "Text Colour"}, {"kind", "color"}}, {{"name", "Title Font"}, {"kind", "font"}}};
             PublishedParameter font = parameter("Title Font", Kind::font, "5");
             font.defaultFont = "Inter";
             PublishedParameter style = parameter("Style", Kind::dropdown, "6");
             style.options = std::vector<PublishedParameter::DropdownOption>{{"Flat", 0}, {"Outline", 1}};
             return std::unique_ptr<QWidget>(new TemplateUpdateModal(
                 CaptionTemplate::basicTitle(), entry,
                 {parameter("Text Colour", Kind::color, "1"), parameter("Size", Kind::slider, "2"), style, font}, true,
                 [] {}, quietEnvironment()));
         }},
    };
}

}  // namespace vantrel
