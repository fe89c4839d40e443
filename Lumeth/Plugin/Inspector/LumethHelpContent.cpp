#include "Lumeth/Plugin/Inspector/LumethHelpContent.hpp"

#include <sstream>

#include "Lumeth/Plugin/Core/Shell/LumethPlugin.hpp"
#include "Lumeth/Plugin/Inspector/LumethCustomUI.hpp"
#include "Lumeth/Plugin/Inspector/LumethInspectorView.hpp"
#include "Lumeth/Plugin/OSC/LumethOSCGuide.hpp"
#include "Lumeth/Plugin/ShaderModel/Language/LumethLocalization.hpp"
#include "VantrelAI/Knowledge/AIKnowledgeBridge.hpp"
#include "VantrelKit/QVTimingGuide.hpp"

namespace vantrel::LumethHelpContent {

namespace {

// The first paragraph of a markdown text that is not a heading, its lines joined by spaces.
std::string firstParagraph(const std::string& markdown) {
    std::istringstream lines(markdown);
    std::string line, paragraph;
    while (std::getline(lines, line)) {
        const bool blank = line.find_first_not_of(" \t") == std::string::npos;
        if (blank || line.rfind('#', 0) == 0) {
            if (!paragraph.empty()) break;
            continue;
        }
        if (!paragraph.empty()) paragraph += ' ';
        paragraph += line;
    }
    return paragraph;
}

// Document text shown as help markup: markdown's code and emphasis marks are dropped, and its own
// "<", ">" and "&" stay characters.
std::string escapedMarkup(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '`' || c == '*') continue;
        if (c == '<') out += "&lt;";
        else if (c == '>') out += "&gt;";
        else if (c == '&') out += "&amp;";
        else out += c;
    }
    return out;
}

}  // namespace

std::string headerTitle() { return LumethLocalized("Lumeth"); }
std::string headerIcon() { return "square.dotted"; }
const char* guideRefreshNotificationName() { return kLumethOSCPositionNotification; }

QVHelpSection sectionFromKnowledgeTopic(const std::optional<std::filesystem::path>& bundle, const std::string& topicID,
                                        const std::string& title, const std::string& symbol, const Localizer& localizer) {
    std::string tip;
    if (bundle) {
        const auto topics =
            BundleMarkdownKnowledgeProvider("Lumeth", *bundle, "AIKnowledge", std::set<std::string>{topicID}).topics();
        if (!topics.empty()) tip = escapedMarkup(localizer(firstParagraph(topics.front().content)));
    }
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
    QVHelpSection shortcuts = QVHelpSection::sectionWithTitle(LumethLocalized("On-screen control shortcuts"), "",
                                                              QVSharedOnScreenControlShortcuts());
    shortcuts.setIcon("hand.point.up.left");
    all.push_back(std::move(shortcuts));
    return all;
}

std::vector<QVHelpSection> sections() { return sections(LumethLocalizationBundle()); }

std::vector<QVHelpGuide> guides(LumethPlugin& plugin) {
    std::function<LumethInspectorView*()> inspector = [owner = &plugin, alive = plugin.lifetimeToken()] {
        return alive.expired() ? nullptr : LumethCustomUI::inspectorView(*owner);
    };
    return QVStandardTimingHelpGuides<LumethInspectorView>(
        std::move(inspector), [] { return LumethHasViewerReference(); },
        [](LumethInspectorView& view, QVTimingGuideKind kind) { view.startTimingGuide(kind); });
}

}  // namespace vantrel::LumethHelpContent
