#pragma once

#include "Platform/XML/XMLDocument.hpp"
#include "Vantrel_Quen_FCP/FCPXML/FCPXMLClipModel.hpp"
#include "Vantrel_Quen_FCP/FCPXML/FCPXMLResources.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The FCPXML project reader: the four questions the extension asks of a dropped document. The
// caller parses the dropped bytes with XMLDocument::parse (which refuses unsafe, huge or malformed
// data) and passes the document here. Each operation is stateless, never fails and never throws:
// missing elements and attributes take defaults and a failed query counts as no nodes. Any thread,
// as long as nothing modifies the document meanwhile.
namespace vantrel::FCPXMLParser {

// True when a direct child of the root is a "library" or "event": an export the extension refuses.
bool containsLibraryOrEvent(const XMLDocument& document);

// One item per root child other than "resources" (projects, loose clips), in document order, with
// the number of dialogue clips each holds.
std::vector<DropItem> dropItems(const XMLDocument& document);

// The format of the document's project sequence (or of its loose clips); nothing without resources
// or without a "format" resource of the chosen id. An unusable size or an "undefined" format name
// gives 1080p at 60 frames per second.
std::optional<ProjectFormat> projectFormat(const XMLDocument& document);

// The audio clips on the timeline, in walk order (document order, depth first). With dialogueOnly,
// only clips whose roles make them dialogue.
std::vector<AudioClip> audioClips(const XMLDocument& document, bool dialogueOnly);

// Both lists of audioClips, the dialogue clips and all of them, as the two calls give them, from one
// walk of the document: a clip in both is read once.
struct ClipLists {
    std::vector<AudioClip> dialogue;
    std::vector<AudioClip> all;
    // Compound clips nested deeper than the walk goes were left out of the lists.
    bool deepNestingLeftOut = false;
};
ClipLists audioClipLists(const XMLDocument& document);

// The projects of a library or event export, in document order: their names ("" for a project
// without one). Empty for a document that holds no library or event.
std::vector<std::string> exportedProjectNames(const XMLDocument& document);
// The document a project export of one of those projects would be: the export's resources and
// that project. Nothing when there is no project at that index.
std::optional<XMLDocument> exportedProjectDocument(const XMLDocument& document, std::size_t index);

// --- steps of the operations above, open for review and tests ---

// The selector of dialogue asset clips below a node: the rule of the drop-item counts. The counts
// apply the same rule by walking the tree, which is far faster than libxml2 on this query.
extern const std::string_view dialogueClipXPath;

bool isRootClip(const XMLNode& element);  // "asset-clip" or "clip"
std::string formatID(const std::optional<XMLNode>& sequence, const std::optional<XMLNode>& resources,
                     const std::vector<XMLNode>& rootClips, const std::vector<XMLNode>& rootRefClips,
                     const std::vector<XMLNode>& rootMcClips);
double sequenceDuration(const std::optional<XMLNode>& sequence, const std::vector<XMLNode>& rootClips,
                        const std::vector<XMLNode>& rootRefClips, const std::vector<XMLNode>& rootMcClips);
std::int64_t dialogueCount(const XMLNode& element, const std::optional<XMLNode>& resources);
std::int64_t projectDialogueCount(const XMLNode& project, const std::optional<XMLNode>& resources);
std::int64_t multicamDialogueCount(const XMLNode& mcClip, const std::optional<XMLNode>& resources);

}  // namespace vantrel::FCPXMLParser
