#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Lumeth/Plugin/OSC/LumethOSCCompare.hpp"
#include "VantrelKit/QVHelpContent.hpp"

namespace vantrel {

class LumethInspectorView;
class LumethPlugin;

// What the shader plug-in's help panel shows: its header, three sections from its reference
// documents and one of the shared on-screen-control shortcuts, and the kit's timing guides. Each
// call builds the content anew. Main thread.
namespace LumethHelpContent {

// The guide-position notification makes the panel ask again which guides can start.
using vantrel::kLumethOSCPositionNotification;

std::string headerTitle();  // "Lumeth", localised
std::string headerIcon();   // the symbol "square.dotted"
const char* guideRefreshNotificationName();

using Localizer = std::function<std::string(const std::string& key)>;
// A section built from one reference document of the plug-in ("AIKnowledge/<topic>.md" in its
// resource folder): the title and symbol as given, the document's first paragraph as the tip
// (through the localizer). A missing document gives a section without a tip.
QVHelpSection sectionFromKnowledgeTopic(const std::optional<std::filesystem::path>& bundle, const std::string& topicID,
                                        const std::string& title, const std::string& symbol, const Localizer& localizer);

// The four sections: "Lumeth", "Writing a shader", "Controls (directives)" and "On-screen control
// shortcuts".
std::vector<QVHelpSection> sections(const std::optional<std::filesystem::path>& bundle);
std::vector<QVHelpSection> sections();

// The kit's timing guides over the plug-in's inspector (none once the plug-in or its view is gone),
// enabled once the host viewer's geometry is known.
std::vector<QVHelpGuide> guides(LumethPlugin& plugin);

}  // namespace LumethHelpContent

}  // namespace vantrel
