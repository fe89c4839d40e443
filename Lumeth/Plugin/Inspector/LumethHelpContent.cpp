/*
 * Assembles the help panel's content from localised titles, tips drawn from the plug-in's
 * knowledge documents, and shortcuts and timing guides supplied by the kit. The sections are plain
 * data, built on the spot. The guides instead carry functions that look up the current inspector
 * when they are used, so they follow a replaced view and cope with a vanished plug-in.
 */
#include "Lumeth/Plugin/Inspector/LumethHelpContent.hpp"

#include "Lumeth/Plugin/Inspector/LumethCustomUI.hpp"
#include "Lumeth/Plugin/Inspector/LumethInspectorView.hpp"
#include "Lumeth/Plugin/OSC/LumethOSCGuide.hpp"
#include "Lumeth/Plugin/ShaderLanguage/LumethLocalization.hpp"
#include "Lumeth/Plugin/Shell/LumethPlugin.hpp"
#include "VantrelAI/Knowledge/AIKnowledgeHelpTip.hpp"
#include "VantrelKit/QVTimingGuide.hpp"

namespace vantrel::LumethHelpContent {

std::string headerTitle() { return LumethLocalized("Lumeth"); }
std::string headerIcon() { return "square.dotted"; }
const char* guideRefreshNotificationName() { return kLumethOSCPositionNotification; }

QVHelpSection sectionFromKnowledgeTopic(const std::optional<std::filesystem::path>& bundle, const std::string& topicID,
                                        const std::string& title, const std::string& symbol, const Localizer& localizer) {
    // Without a bundle the tip is an empty string, and the section still gets its title and
    // symbol.
    const std::string tip = bundle ? AIKnowledgeHelpTip("Lumeth", *bundle, "AIKnowledge", topicID, localizer) : "";
    QVHelpSection section = QVHelpSection::sectionWithTitle(title, tip, {});
    section.setIcon(symbol);
    return section;
}

std::vector<QVHelpSection> sections(const std::optional<std::filesystem::path>& bundle) {
    const Localizer localizer = [](const std::string& key) { return LumethLocalized(key); };
    std::vector<QVHelpSection> all = {
        sectionFromKnowledgeTopic(bundle, "shader", LumethLocalized("Lumeth"), "square.dotted", localizer),
        sectionFromKnowledgeTopic(bundle, "custom-shader", LumethLocalized("Writing a shader"),
                                  "chevron.left.forwardslash.chevron.right", localizer),
        sectionFromKnowledgeTopic(bundle, "directives", LumethLocalized("Controls (directives)"),
                                  "slider.horizontal.3", localizer),
    };
    // Takes its content from the kit's shared shortcut list, so it has no tip and doesn't depend
    // on the bundle.
    QVHelpSection shortcuts = QVHelpSection::sectionWithTitle(LumethLocalized("On-screen control shortcuts"), "",
                                                              QVSharedOnScreenControlShortcuts());
    shortcuts.setIcon("hand.point.up.left");
    all.push_back(std::move(shortcuts));
    return all;
}

std::vector<QVHelpSection> sections() { return sections(LumethLocalizationBundle()); }

std::vector<QVHelpGuide> guides(LumethPlugin& plugin) {
    // The token is tested before owner is dereferenced. Asking inspectorView each time gives the
    // newest view, where a captured pointer could be left dangling after the inspector is rebuilt.
    std::function<LumethInspectorView*()> inspector = [owner = &plugin, alive = plugin.lifetimeToken()] {
        return alive.expired() ? nullptr : LumethCustomUI::inspectorView(*owner);
    };
    // The viewer check is passed as a function, so its answer can change after the guides are
    // made.
    return QVStandardTimingHelpGuides<LumethInspectorView>(
        std::move(inspector), [] { return LumethHasViewerReference(); },
        [](LumethInspectorView& view, QVTimingGuideKind kind) { view.startTimingGuide(kind); });
}

}  // namespace vantrel::LumethHelpContent
