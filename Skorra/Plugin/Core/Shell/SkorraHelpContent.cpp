/*
 * Builds what the help panel lists: reference sections, shortcut lines, guides, and the settings
 * for the kit's timing tours. Section tips come from the knowledge documents in a bundle, and
 * titles pass through localisation. The guides reach the inspector only through the caller's
 * hooks, which they share and keep alive. The shared guide bridge ties the rest together: it names
 * the refresh notification, decides whether guides can start, and supplies the viewer's rectangle.
 */
#include "Skorra/Plugin/Core/Shell/SkorraHelpContent.hpp"

#include <memory>

#include "Skorra/Plugin/Core/SkorraGuideBridge.hpp"
#include "Skorra/Plugin/Core/SkorraLocalization.hpp"
#include "VantrelAI/Knowledge/AIKnowledgeHelpTip.hpp"

namespace vantrel::SkorraHelpContent {

std::string headerIcon() { return "pencil.and.outline"; }

const char* guideRefreshNotificationName() { return SkorraSharedOSCGuideBridge().guidePositionNotificationName(); }

// Without a bundle the section is still returned, with an empty tip, so the panel keeps its full
// list of titles and symbols.
QVHelpSection sectionFromKnowledgeTopic(const std::optional<std::filesystem::path>& bundle, const std::string& topicID,
                                        const std::string& title, const std::string& symbol) {
    const auto localizer = [](const std::string& key) { return SkorraLocalized(key); };
    const std::string tip = bundle ? AIKnowledgeHelpTip("Skorra", *bundle, "AIKnowledge", topicID, localizer) : "";
    QVHelpSection section = QVHelpSection::sectionWithTitle(title, tip, {});
    section.setIcon(symbol);
    return section;
}

std::vector<QVHelpShortcut> shortcuts() {
    // The first keys are key caps as they stand; the later ones read as words and are localised.
    const std::pair<const char*, const char*> keyCaps[] = {
        {"<kbd>Meta+V</kbd> / <kbd>Meta+X</kbd> / <kbd>Meta+B</kbd> / <kbd>Meta+G</kbd>",
         "Cursor / pen / rectangle / ellipse tool"},
        {"<kbd>Delete</kbd>", "Delete the selected layers, or anchors of an edited path"},
        {"<kbd>Ctrl+G</kbd>", "Group the selected layers"},
        {"<kbd>Ctrl+D</kbd>", "Duplicate the selected layers"},
        {"<kbd>Ctrl+]</kbd> / <kbd>Ctrl+[</kbd>", "Bring the selected layers forward / send them backward"},
        {"<kbd>Ctrl+Z</kbd> / <kbd>Ctrl+Shift+Z</kbd>", "Undo / redo"},
        {"<kbd>Enter</kbd> / <kbd>Esc</kbd>", "Finish / cancel the path you're drawing with the pen"},
    };
    const std::pair<const char*, const char*> phrases[] = {
        {"Double-click a point", "Toggle a smooth curve or a sharp corner"},
        {"<kbd>Shift</kbd> + drag a point or handle", "Lock the move to horizontal / vertical"},
        {"<kbd>Ctrl</kbd> + drag a point or handle", "Snap a point to align with others, or a handle to 45\u00B0"},
        {"<kbd>Meta</kbd> + drag a handle", "Break the curve handle's symmetry"},
        {"Drag the Position handle", "Move the selected layer on the canvas"},
        {"Drag the Scale box", "Resize the selected layer"},
        {"Drag a Rotation ring", "Spin the selected layer"},
    };
    std::vector<QVHelpShortcut> lines;
    for (const auto& [keys, description] : keyCaps) {
        lines.push_back(QVHelpShortcut::shortcutWithKeysMarkup(keys, SkorraLocalized(description)));
    }
    for (const auto& [keys, description] : phrases) {
        lines.push_back(QVHelpShortcut::shortcutWithKeysMarkup(SkorraLocalized(keys), SkorraLocalized(description)));
    }
    // The kit's shared lines for on-screen controls follow the plug-in's own fourteen.
    for (QVHelpShortcut& shared : QVSharedOnScreenControlShortcuts()) lines.push_back(std::move(shared));
    return lines;
}

// The first string of each entry is the document's topic ID and is passed on unlocalised; the
// title beside it is localised. The order here is the order of the sections returned, with the
// shortcuts last.
std::vector<QVHelpSection> sections(const std::optional<std::filesystem::path>& bundle) {
    const std::pair<const char*, std::pair<const char*, const char*>> topics[] = {
        {"skorra", {"Skorra", "pencil.and.outline"}},
        {"core", {"Core", "point.topleft.down.to.point.bottomright.curvepath"}},
        {"transform", {"Transform", "arrow.up.and.down.and.arrow.left.and.right"}},
        {"stroke", {"Stroke", "scribble"}},
        {"fill", {"Fill", "drop.fill"}},
        {"sketch", {"Sketch", "pencil.and.scribble"}},
        {"grid", {"Grid", "grid"}},
    };
    std::vector<QVHelpSection> all;
    for (const auto& [topic, look] : topics) {
        all.push_back(sectionFromKnowledgeTopic(bundle, topic, SkorraLocalized(look.first), look.second));
    }
    QVHelpSection keys = QVHelpSection::sectionWithTitle(SkorraLocalized("Shortcuts"), "", shortcuts());
    keys.setIcon("keyboard");
    all.push_back(std::move(keys));
    return all;
}

std::vector<QVHelpSection> sections() { return sections(SkorraLocalizationBundle()); }

// Handed to the guides as a function rather than as a value, so guides built before the viewer has
// reported can become available later without being rebuilt.
bool guidesEnabled() { return SkorraSharedOSCGuideBridge().hasCanvasReference(); }

// The hooks move into one shared constant object that the closures hold, so they live as long as
// any guide that uses them, and the caller need not keep its own copy. Either hook may be empty;
// starting its guide then does nothing.
std::vector<QVHelpGuide> guides(GuideHooks hooks) {
    auto shared = std::make_shared<const GuideHooks>(std::move(hooks));
    // The kit receives a plain pointer from the first closure; that closure's own share keeps the
    // object behind it alive.
    std::vector<QVHelpGuide> all = QVStandardTimingHelpGuides<const GuideHooks>(
        [shared] { return shared.get(); }, guidesEnabled,
        [](const GuideHooks& h, QVTimingGuideKind kind) {
            if (h.restartKitGuide) h.restartKitGuide(kind);
        });
    QVHelpGuide arrow = QVHelpGuide::guideWithTitle(
        SkorraLocalized("Animating an Arrow"), SkorraLocalized("Draw a path, add an arrow, and animate it drawing on"),
        [shared] {
            if (shared->runArrowGuide) shared->runArrowGuide();
        });
    arrow.setIdentifier(kArrowGuideIdentifier);
    // The same test as for the kit's guides above, so all of them become available together.
    arrow.setEnabledProvider(guidesEnabled);
    arrow.setDisabledSubtitle(
        SkorraLocalized("Guides are disabled. Click the effect's header on a clip to select it, then move your mouse "
                        "over the viewer to enable them."));
    all.push_back(std::move(arrow));
    return all;
}

// The label, component count and value type describe one lane and have to agree: Position has two
// components, so its seed and target lists hold two values each.
QVTimingGuideConfig timingGuideConfig() {
    QVTimingGuideConfig config;
    config.primaryLabel = "Position";
    config.primaryComponentCount = 2;
    config.primaryValueType = kQVValueTypePosition;
    config.primaryCategory = "Transform";
    config.primarySeedValues = {0.5, 0.5};
    // Both targets differ from the seed of (0.5, 0.5), on opposite sides of it, so each calls for
    // a visible move: (0.7, 0.35) is +0.2 and -0.15 away, (0.3, 0.62) is -0.2 and +0.12.
    config.primaryTargetValues = {0.7, 0.35};
    config.keyposeTargetValues = {0.3, 0.62};
    config.oscKeepLabels = {"Position"};
    config.secondaryLabel = "Scale";
    config.secondaryValueType = kQVValueTypeNumber;
    config.secondaryCategory = "Transform";
    config.secondarySeedValues = {100, 100};
    config.oscDisableLabel = "Scale";
    // The corners of a square with side 0.4, from 0.3 to 0.7 on both axes, centred on the Position
    // seed.
    config.miniViewerSeedValues = {{0.3, 0.3}, {0.7, 0.3}, {0.7, 0.7}, {0.3, 0.7}};
    // Both closures ask the shared bridge when they are called, so a tour gets the viewer's
    // rectangle of that moment, not the one from when the settings were made.
    config.viewerScreenRect = [] { return SkorraSharedOSCGuideBridge().estimatedViewerScreenRect(); };
    config.oscGuideBridge = [] { return &SkorraSharedOSCGuideBridge(); };
    return config;
}

}  // namespace vantrel::SkorraHelpContent
