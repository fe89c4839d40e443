#include "Vantrel_Quen_FCP/FCPXML/FCPXMLParser.hpp"

#include "Platform/Text/CaseFolding.hpp"
#include "Vantrel_Quen_FCP/FCPXML/FCPXMLAudioReaders.hpp"
#include "Vantrel_Quen_FCP/FCPXML/FCPXMLNumbers.hpp"
#include "Vantrel_Quen_FCP/FCPXML/FCPXMLSpineWalk.hpp"

namespace vantrel::FCPXMLParser {

const std::string_view dialogueClipXPath =
    ".//asset-clip[(audio-channel-source[starts-with(@role, 'dialogue') and not(@active='0')] or "
    "(starts-with(@audioRole, 'dialogue') and not(audio-channel-source[@role != '' and not(@active='0')]))) and "
    "not(audio-channel-source[starts-with(@role, 'effects') and not(@active='0')]) and "
    "not(audio-channel-source and not(audio-channel-source[not(@active='0')]))]";

namespace {

std::vector<XMLNode> rootChildren(const XMLDocument& document) {
    const auto root = document.rootElement();
    return root ? root->childElements() : std::vector<XMLNode>{};
}

std::vector<XMLNode> namedAmong(const std::vector<XMLNode>& elements, std::string_view name) {
    std::vector<XMLNode> named;
    for (const XMLNode& element : elements) {
        if (element.name() == name) {
            named.push_back(element);
        }
    }
    return named;
}

// The first "media" resource with this id.
std::optional<XMLNode> mediaWithID(const std::optional<XMLNode>& resources, const std::string& id) {
    if (!resources) {
        return std::nullopt;
    }
    for (const XMLNode& media : resources->childElements("media")) {
        if (media.attribute("id") == id) {
            return media;
        }
    }
    return std::nullopt;
}

// The number of nodes dialogueClipXPath selects below node. The query states the same rule as
// isDialogueClip over every descendant asset-clip, and libxml2 evaluates its nested predicates in
// time that grows with the square of the project, so the count walks the tree instead.
std::int64_t dialogueNodesBelow(const XMLNode& node) {
    std::int64_t count = 0;
    for (const XMLNode& child : node.childElements()) {
        if (child.name() == "asset-clip" && isDialogueClip(child)) {
            ++count;
        }
        count += dialogueNodesBelow(child);
    }
    return count;
}

std::optional<std::string> mediaChildFormat(const std::optional<XMLNode>& resources, const XMLNode& clip,
                                            std::string_view childName) {
    const auto ref = clip.attribute("ref");
    const auto media = ref ? mediaWithID(resources, *ref) : std::nullopt;
    const auto child = media ? media->firstChildElement(childName) : std::nullopt;
    return child ? child->attribute("format") : std::nullopt;
}

}  // namespace

bool containsLibraryOrEvent(const XMLDocument& document) {
    for (const XMLNode& child : rootChildren(document)) {
        const std::string name = child.name();
        if (name == "library" || name == "event") {
            return true;
        }
    }
    return false;
}

std::vector<DropItem> dropItems(const XMLDocument& document) {
    const auto resources = resourcesElement(document);
    std::vector<DropItem> items;
    for (const XMLNode& child : rootChildren(document)) {
        std::string kind = child.name();
        if (kind == "resources") {
            continue;
        }
        if (kind.empty()) {
            kind.push_back('?');
        }
        DropItem item;
        item.name = child.attribute("name").value_or(kind);
        item.kind = kind;
        item.dialogueCount = dialogueCount(child, resources);
        items.push_back(std::move(item));
    }
    return items;
}

std::optional<ProjectFormat> projectFormat(const XMLDocument& document) {
    const auto resources = resourcesElement(document);
    std::optional<XMLNode> sequence;
    try {
        const auto found = document.nodesForXPath("//project/sequence");
        if (!found.empty() && found.front().isElement()) {
            sequence = found.front();
        }
    } catch (const XMLError&) {
        // A failed query finds no sequence.
    }
    const std::vector<XMLNode> children = rootChildren(document);
    std::vector<XMLNode> rootClips;
    for (const XMLNode& child : children) {
        if (isRootClip(child)) {
            rootClips.push_back(child);
        }
    }
    const std::vector<XMLNode> rootRefClips = namedAmong(children, "ref-clip");
    const std::vector<XMLNode> rootMcClips = namedAmong(children, "mc-clip");

    const std::string id = formatID(sequence, resources, rootClips, rootRefClips, rootMcClips);
    if (!resources) {
        return std::nullopt;
    }
    std::optional<XMLNode> format;
    for (const XMLNode& candidate : resources->childElements("format")) {
        if (candidate.attribute("id") == id) {
            format = candidate;
            break;
        }
    }
    if (!format) {
        return std::nullopt;
    }

    ProjectFormat result;
    result.sequenceDuration = sequenceDuration(sequence, rootClips, rootRefClips, rootMcClips);
    result.name = format->attribute("name").value_or("");
    result.width = FCPXMLNumbers::parseInt64(format->attribute("width").value_or("")).value_or(0);
    result.height = FCPXMLNumbers::parseInt64(format->attribute("height").value_or("")).value_or(0);
    if (result.width < 1 || result.height < 1 || caseInsensitiveContains(result.name, "undefined")) {
        result.name = "FFVideoFormat1080p60";
        result.frameDuration = "100/6000s";
        result.width = 1920;
        result.height = 1080;
    } else {
        result.frameDuration = format->attribute("frameDuration").value_or("");
    }
    if (sequence) {
        if (const auto tcStart = sequence->attribute("tcStart")) {
            result.tcStart = parseTime(*tcStart);
        }
    }
    return result;
}

std::vector<AudioClip> audioClips(const XMLDocument& document, bool dialogueOnly) {
    std::vector<AudioClip> result;
    if (!document.rootElement()) {
        return result;
    }
    const auto resources = resourcesElement(document);
    const AssetIndex assets = assetIndex(resources);
    const EffectIndex effects = effectResources(document);
    const MediaMaps media = mediaMaps(resources);
    WalkInputs inputs{assets, media.mediaSequences, media.mediaMulticams, effects, dialogueOnly, result};
    for (const XMLNode& child : rootChildren(document)) {
        if (child.name() != "resources") {
            walkTopLevel(child, inputs);
        }
    }
    return result;
}

bool isRootClip(const XMLNode& element) {
    const std::string name = element.name();
    return name == "asset-clip" || name == "clip";
}

std::string formatID(const std::optional<XMLNode>& sequence, const std::optional<XMLNode>& resources,
                     const std::vector<XMLNode>& rootClips, const std::vector<XMLNode>& rootRefClips,
                     const std::vector<XMLNode>& rootMcClips) {
    if (sequence) {
        if (auto format = sequence->attribute("format")) {
            return *format;
        }
    }
    if (!rootClips.empty()) {
        if (auto format = rootClips.front().attribute("format")) {
            return *format;
        }
    }
    if (!rootRefClips.empty()) {
        if (auto format = mediaChildFormat(resources, rootRefClips.front(), "sequence")) {
            return *format;
        }
    }
    if (!rootMcClips.empty()) {
        if (auto format = mediaChildFormat(resources, rootMcClips.front(), "multicam")) {
            return *format;
        }
    }
    return "r1";
}

double sequenceDuration(const std::optional<XMLNode>& sequence, const std::vector<XMLNode>& rootClips,
                        const std::vector<XMLNode>& rootRefClips, const std::vector<XMLNode>& rootMcClips) {
    if (sequence) {
        return parseTimeAttribute(*sequence, "duration");
    }
    if (!rootClips.empty()) {
        double total = 0;
        for (const XMLNode& clip : rootClips) {
            if (const auto duration = clip.attribute("duration")) {
                total += parseTime(*duration);
            }
        }
        return total;
    }
    if (!rootRefClips.empty()) {
        return parseTimeAttribute(rootRefClips.front(), "duration");
    }
    if (!rootMcClips.empty()) {
        return parseTimeAttribute(rootMcClips.front(), "duration");
    }
    return 0;
}

std::int64_t dialogueCount(const XMLNode& element, const std::optional<XMLNode>& resources) {
    const std::string name = element.name();
    if (name == "project") {
        return projectDialogueCount(element, resources);
    }
    if (name == "asset-clip") {
        return isDialogueClip(element) ? 1 : 0;
    }
    if (name == "ref-clip") {
        const auto media = mediaWithID(resources, element.attribute("ref").value_or(""));
        return media ? dialogueNodesBelow(*media) : 0;
    }
    if (name == "mc-clip") {
        return multicamDialogueCount(element, resources);
    }
    return 0;
}

std::int64_t projectDialogueCount(const XMLNode& project, const std::optional<XMLNode>& resources) {
    std::int64_t count = dialogueNodesBelow(project);
    if (resources) {
        // Every use of a compound counts its dialogue again, as the timeline plays it again.
        for (const XMLNode& ref : nodesOrNone(project, ".//ref-clip/@ref")) {
            if (const auto media = mediaWithID(resources, ref.stringValue())) {
                count += dialogueNodesBelow(*media);
            }
        }
    }
    for (const XMLNode& mcClip : nodesOrNone(project, ".//mc-clip")) {
        if (mcClip.isElement()) {
            count += multicamDialogueCount(mcClip, resources);
        }
    }
    return count;
}

std::int64_t multicamDialogueCount(const XMLNode& mcClip, const std::optional<XMLNode>& resources) {
    const auto media = mediaWithID(resources, mcClip.attribute("ref").value_or(""));
    const auto multicam = media ? media->firstChildElement("multicam") : std::nullopt;
    if (!multicam) {
        return 0;
    }
    const auto angles = activeAudioAngles(mcClip);
    std::int64_t count = 0;
    for (const XMLNode& angle : multicam->childElements("mc-angle")) {
        if (!angles || angles->count(angle.attribute("angleID").value_or("")) > 0) {
            count += dialogueNodesBelow(angle);
        }
    }
    return count;
}

}  // namespace vantrel::FCPXMLParser
