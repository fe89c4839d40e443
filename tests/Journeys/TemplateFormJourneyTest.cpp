// The caption tool's template picker, used with the mouse and keyboard: a title template dropped
// from a file window becomes a custom template, and its publish form is opened from the card and
// met with the keys and clicks a user tries on a sheet. Return and Escape in its name field, and a
// click on the dimmed backdrop, leave the form and its text as they are (a stray click throws away
// nothing typed); its Cancel closes it.
#include "tests/Journeys/CaptionJourney.hpp"

#include "tests/Vantrel_Quen_FCP/OzmlFixtures.hpp"

#include <fstream>

namespace vantrel {
namespace {

using namespace testing;

// A point of the window's dimmed backdrop, away from the sheet on it.
ScreenPoint backdrop(ProgramApp& window) {
    const UiWidget root = window.waitForWidget({.className = "Vantrel_Quen_FCPViewController"});
    return root.rect.offset(40, root.rect.height - 40);
}

// The picker's section headed "Custom" once it is laid out, scrolled into view down to its drop
// cell (the picker lies low in the export options, which scroll), and the template's card in it.
UiWidget customSection(ProgramApp& window) {
    window.scrollIntoView({.className = "MotiDropTarget"});
    UiWidget section;
    window.waitUntil("the Custom section", [&] {
        const UiSnapshot shown = window.widgets();
        const UiWidget* header =
            shown.find({.className = "QLabel", .text = "Custom", .insideClass = "TemplateSection"});
        if (header == nullptr)
            return false;
        section = shown.widgets[static_cast<std::size_t>(header->parent)];
        return section.visibleRect.height > 60;
    });
    return section;
}

UiWidget customCard(ProgramApp& window) {
    const UiWidget section = customSection(window);
    UiWidget card;
    window.waitUntil("the template's card", [&] {
        const UiSnapshot shown = window.widgets();
        for (const UiWidget* each : shown.all({.className = "CaptionTemplateCard"})) {
            if (section.rect.contains(each->rect.center()) && !each->visibleRect.empty()) {
                card = *each;
                return true;
            }
        }
        return false;
    });
    return card;
}

TEST(TemplateFormJourney, ThePublishFormKeepsItsTextThroughReturnEscapeAndABackdropClick) {
    UserFolders folders;
    const CaptionProject project = writeCaptionProject(folders.root(), "Interview", 1);
    seedTranscripts(folders, project, {{"Hello there friend."}});
    const auto downloaded = folders.root() / "downloads" / "Lower Third.moti";
    std::filesystem::create_directories(downloaded.parent_path());
    std::ofstream(downloaded) << titleTemplate();
    auto window = startCaptionWindow(folders, project);
    window->click({.text = "Edit"});

    // Dropped on the custom section, the file becomes a card there; its parameters sheet opens
    // first, and its Cancel closes it.
    const UiWidget dropCell = window->scrollIntoView({.className = "MotiDropTarget"});
    ASSERT_EQ(dropFilesOn(*window, {downloaded}, dropCell.center()), Qt::CopyAction);
    window->waitForWidget({.className = "PublishedParamsModal"});
    window->click({.text = "Cancel", .insideClass = "PublishedParamsModal"});
    window->waitForNoWidget({.className = "PublishedParamsModal"});

    // The card's publish button (its bottom-trailing corner) shows while the pointer is over it.
    window->moveTo(customCard(*window).center());
    const UiWidget card = customCard(*window);
    const UiSnapshot hovered = window->widgets();
    const UiWidget* publish = nullptr;
    for (const UiWidget* button : hovered.all({.className = "SymbolTextButton"})) {
        const bool further = publish == nullptr || button->rect.x + button->rect.y > publish->rect.x + publish->rect.y;
        if (card.rect.contains(button->center()) && further)
            publish = button;
    }
    ASSERT_NE(publish, nullptr) << hovered.summary();
    window->click(publish->center());
    window->waitForWidget({.className = "TemplatePublishModal"});

    const UiWidget name =
        window->waitForWidget({.className = "PublishTextField", .insideClass = "TemplatePublishModal"});
    window->click(name.center());
    window->key("a", {.control = true});
    window->type("My Lower Third");
    window->key("Return");
    window->key("Escape");
    const auto field = window->widget({.className = "PublishTextField", .insideClass = "TemplatePublishModal"});
    ASSERT_TRUE(field.has_value()) << "the publish form closed on Return or Escape";
    EXPECT_EQ(field->shownText(), "My Lower Third");

    window->click(backdrop(*window));
    const auto afterBackdrop = window->widget({.className = "PublishTextField", .insideClass = "TemplatePublishModal"});
    ASSERT_TRUE(afterBackdrop.has_value()) << "a click on the backdrop threw the form away";
    EXPECT_EQ(afterBackdrop->shownText(), "My Lower Third");

    window->click({.text = "Cancel", .insideClass = "TemplatePublishModal"});
    window->waitForNoWidget({.className = "TemplatePublishModal"});
}

}  // namespace
}  // namespace vantrel
