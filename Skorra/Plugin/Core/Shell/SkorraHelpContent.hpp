#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "VantrelKit/QVHelpContent.hpp"
#include "VantrelKit/QVTimingGuide.hpp"

namespace vantrel {

// What the drawing plug-in's help panel shows: its header symbol, seven sections from its
// reference documents and one of keyboard shortcuts, the kit's timing guides and its own
// "Animating an Arrow" guide. Guides are enabled once a viewer has told the shared guide bridge
// where it shows the frame. Main thread.
namespace SkorraHelpContent {

std::string headerIcon();  // "pencil.and.outline"
// Posted when the viewer's geometry changes: the panel then asks again which guides can start.
const char* guideRefreshNotificationName();

// A section from the reference document `topicID` of the plug-in's "AIKnowledge" folder: the title
// and symbol as given, the document's first paragraph as the tip.
QVHelpSection sectionFromKnowledgeTopic(const std::optional<std::filesystem::path>& bundle, const std::string& topicID,
                                        const std::string& title, const std::string& symbol);
std::vector<QVHelpShortcut> shortcuts();
std::vector<QVHelpSection> sections(const std::optional<std::filesystem::path>& bundle);
std::vector<QVHelpSection> sections();

// What starting a guide does to the open inspector; each does nothing without one.
struct GuideHooks {
    // Stages the guide's scene and runs the kit's tour of that kind.
    std::function<void(QVTimingGuideKind)> restartKitGuide;
    // Stages the empty scene and runs the arrow guide.
    std::function<void()> runArrowGuide;
};
// The identifier of "Animating an Arrow" among the guides.
inline constexpr const char* kArrowGuideIdentifier = "skorra.arrow";
// Whether guides can start: a viewer has told the shared guide bridge where it shows the frame.
bool guidesEnabled();
std::vector<QVHelpGuide> guides(GuideHooks hooks);

// The kit's timing tours as the drawing plug-in runs them: the Position of the demo square, its
// Scale as the second control, targets in the frame, and the shared guide bridge for the viewer.
QVTimingGuideConfig timingGuideConfig();

}  // namespace SkorraHelpContent

}  // namespace vantrel
