/*
 * Answers questions about a parsed FCPXML document: which projects it exports, what a drop
 * contains, its video format, its dialogue counts and the audio clips on its timeline. Most
 * queries start at the root's children and follow ids into the resources element. The clip lists
 * are built differently: lookup tables are made once, a counting pass sizes the lists, and one
 * walk over the top-level elements fills them all. Missing roots, resources or attributes lead to
 * empty results, defaults or nothing, and no state is kept between calls.
 */
#include "Vantrel_Quen_FCP/FCPXML/FCPXMLParser.hpp"

#include "Platform/Text/CaseFolding.hpp"
#include "Vantrel_Quen_FCP/FCPXML/FCPXMLAudioReaders.hpp"
#include "Vantrel_Quen_FCP/FCPXML/FCPXMLNumbers.hpp"
#include "Vantrel_Quen_FCP/FCPXML/FCPXMLSpineWalk.hpp"

namespace vantrel::FCPXMLParser {

// A source counts as active unless its active attribute is "0". A clip is selected when an active
// source has a role starting with "dialogue", or when its own audioRole does and no active source
// names a role. An active "effects" source rules the clip out, and so does having sources that are
// all inactive. For example, audioRole "dialogue" with one active source of role "music" is not
// selected.
const std::string_view dialogueClipXPath =
    ".//asset-clip[(audio-channel-source[starts-with(@role, 'dialogue') and not(@active='0')] or "
    "(starts-with(@audioRole, 'dialogue') and not(audio-channel-source[@role != '' and not(@active='0')]))) and "
    "not(audio-channel-source[starts-with(@role, 'effects') and not(@active='0')]) and "
    "not(audio-channel-source and not(audio-channel-source[not(@active='0')]))]";

namespace {

// The root's child elements; none without a root.
std::vector<XMLNode> rootChildren(const XMLDocument& document) {
    const auto root = document.rootElement();
    return root ? root->childElements() : std::vector<XMLNode>{};
}

// The first "media" resource with this id.
std::optional<XMLNode> mediaWithID(const std::optional<XMLNode>& resources, std::string_view id) {
    if (!resources) {
        return std::nullopt;
    }
    for (const XMLNode media : resources->elements("media")) {
        if (media.attributeView("id") == id) {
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
    for (const XMLNode child : node.elements()) {
        if (clipKind(child) == ClipKind::assetClip && isDialogueClip(child)) {
            ++count;
        }
        // Descends into counted clips as well, so an asset clip nested inside another is counted
        // in its own right.
        count += dialogueNodesBelow(child);
    }
    return count;
}

// The first "sequence" child of a "project" element at or below node, in document order: what
// "//project/sequence" selects first, found without building XPath node sets of the whole project.
std::optional<XMLNode> firstProjectSequence(const XMLNode& node) {
    // Only a direct child of a project qualifies; a sequence elsewhere, such as inside a media
    // resource, is passed over.
    const bool isProject = node.hasName("project");
    for (const XMLNode child : node.elements()) {
        if (isProject && child.hasName("sequence")) {
            return child;
        }
        if (auto found = firstProjectSequence(child)) {
            return found;
        }
    }
    return std::nullopt;
}

// The project's dialogue count gathered in one walk: the dialogue asset clips below node, and for
// each compound or multicam clip met, the dialogue of the media it plays.
std::int64_t projectDialogueBelow(const XMLNode& node, const std::optional<XMLNode>& resources) {
    std::int64_t count = 0;
    for (const XMLNode child : node.elements()) {
        switch (clipKind(child)) {
        case ClipKind::assetClip: count += isDialogueClip(child) ? 1 : 0; break;
        case ClipKind::refClip: {
            // Every use of a compound counts its dialogue again, as the timeline plays it again.
            const auto ref = child.attributeView("ref");
            if (const auto media = ref ? mediaWithID(resources, *ref) : std::nullopt) {
                // Media are entered one level deep: dialogueNodesBelow counts asset clips and
                // follows no further references, so a media that refers to itself cannot cause a
                // loop.
                count += dialogueNodesBelow(*media);
            }
            break;
        }
        case ClipKind::mcClip: count += multicamDialogueCount(child, resources); break;
        case ClipKind::clip:
        case ClipKind::none: break;
        }
        // Runs for every kind of child, because a compound or multicam clip can have further clips
        // nested in its own element besides the media it refers to.
        count += projectDialogueBelow(child, resources);
    }
    return count;
}

// Follows the clip's ref to its media, then to the named child and its format attribute. A gap at
// any step gives nothing, which lets formatID try its next source.
std::optional<std::string> mediaChildFormat(const std::optional<XMLNode>& resources, const XMLNode& clip,
                                            std::string_view childName) {
    const auto ref = clip.attributeView("ref");
    const auto media = ref ? mediaWithID(resources, *ref) : std::nullopt;
    const auto child = media ? media->firstChildElement(childName) : std::nullopt;
    return child ? child->attribute("format") : std::nullopt;
}

}  // namespace

namespace {

// Both functions below use this query, so a position in exportedProjectNames selects the same
// project in exportedProjectDocument. A project directly under the root is not matched.
std::vector<XMLNode> exportedProjects(const XMLDocument& document) {
    return document.nodesForXPath("/fcpxml/library/event/project | /fcpxml/event/project");
}

}  // namespace

std::vector<std::string> exportedProjectNames(const XMLDocument& document) {
    std::vector<std::string> names;
    for (const XMLNode& project : exportedProjects(document)) {
        // A project without a name still takes a place in the list, which keeps the positions
        // aligned with the indexes.
        names.push_back(project.attribute("name").value_or(""));
    }
    return names;
}

// Builds a standalone document by joining the serialized resources and the chosen project under a
// new root, then parsing that text. The project loses its enclosing library and event. An index
// past the end, or a document without a root, gives nothing.
std::optional<XMLDocument> exportedProjectDocument(const XMLDocument& document, std::size_t index) {
    const auto projects = exportedProjects(document);
    const auto root = document.rootElement();
    if (index >= projects.size() || !root) {
        return std::nullopt;
    }
    const auto resources = resourcesElement(document);
    const std::string version = root->attribute("version").value_or("1.11");
    // A double quote inside the version would end the attribute early and spoil the text, so
    // "1.11" is used then, as it is for a missing version.
    std::string text = "<fcpxml version=\"" + std::string(version.find('"') == std::string::npos ? version : "1.11") + "\">";
    text += resources ? resources->xml() : std::string("<resources/>");
    text += projects[index].xml();
    text += "</fcpxml>";
    return XMLDocument::parse(text);
}

// Checks only the root's direct children; an event inside a library needs no search, as the
// library already answers.
bool containsLibraryOrEvent(const XMLDocument& document) {
    for (const XMLNode& child : rootChildren(document)) {
        if (child.hasName("library") || child.hasName("event")) {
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
        // Done before the name is read, because the kind also serves as the name of an element
        // without one.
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

// Finds the format id through formatID and looks it up among the resources. The first project's
// sequence takes precedence; without one, clips lying directly under the root supply the format
// and duration. Gives nothing without resources or when no format element has the id.
std::optional<ProjectFormat> projectFormat(const XMLDocument& document) {
    const auto resources = resourcesElement(document);
    const auto root = document.rootElement();
    const std::optional<XMLNode> sequence = root ? firstProjectSequence(*root) : std::nullopt;
    const std::vector<XMLNode> children = rootChildren(document);
    std::vector<XMLNode> rootClips;
    for (const XMLNode& child : children) {
        if (isRootClip(child)) {
            rootClips.push_back(child);
        }
    }
    std::vector<XMLNode> rootRefClips;
    std::vector<XMLNode> rootMcClips;
    for (const XMLNode& child : children) {
        if (child.hasName("ref-clip")) {
            rootRefClips.push_back(child);
        } else if (child.hasName("mc-clip")) {
            rootMcClips.push_back(child);
        }
    }

    const std::string id = formatID(sequence, resources, rootClips, rootRefClips, rootMcClips);
    if (!resources) {
        return std::nullopt;
    }
    std::optional<XMLNode> format;
    for (const XMLNode candidate : resources->elements("format")) {
        if (candidate.attributeView("id") == id) {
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
    // Missing or unreadable sizes were read as 0 and land here, as does any name containing
    // "undefined", even with a good size. All four values are replaced together, so name, size and
    // rate stay consistent: "100/6000s" is 1/60 second per frame, or 60 fps.
    if (result.width < 1 || result.height < 1 || caseInsensitiveContains(result.name, "undefined")) {
        result.name = "FFVideoFormat1080p60";
        result.frameDuration = "100/6000s";
        result.width = 1920;
        result.height = 1080;
    } else {
        result.frameDuration = format->attribute("frameDuration").value_or("");
    }
    // Timecode comes from a sequence only; for loose clips both fields stay absent.
    if (sequence) {
        if (const auto tcStart = sequence->attribute("tcStart")) {
            result.tcStart = parseTime(*tcStart);
        }
        result.tcFormat = sequence->attribute("tcFormat");
    }
    return result;
}

namespace {

// How many clips the walk can yield from the element: the asset clips and clips at or below it,
// and for each compound or multicam clip those of the media it shows. Each media is counted once
// and its count reused (a compound used a thousand times is counted once); a media refers to
// itself or nests deeper than the walk goes counts nothing more. Saturates at kMaxWalkedClips.
class ClipCounter {
public:
    // Keeps a reference, so the media maps must outlive the counter.
    explicit ClipCounter(const MediaMaps& media) : media_(media) {}

    // mediaDepth grows only on entering a media, not with ordinary element nesting. If a
    // compound's media holds 4 clips and three ref-clips use it, the result is 12, though the
    // media is walked once.
    std::size_t count(const XMLNode& element, std::size_t mediaDepth = 0) {
        std::size_t total = element.hasName("asset-clip") || element.hasName("clip") ? 1 : 0;
        if (element.hasName("ref-clip")) {
            total = add(total, mediaCount(media_.mediaSequences, element.attributeView("ref"), mediaDepth));
        } else if (element.hasName("mc-clip")) {
            total = add(total, mediaCount(media_.mediaMulticams, element.attributeView("ref"), mediaDepth));
        }
        for (const XMLNode child : element.elements()) {
            total = add(total, count(child, mediaDepth));
        }
        return total;
    }

private:
    // Clamped at each addition, because compounds within compounds multiply their counts and the
    // total is used to reserve memory.
    static std::size_t add(std::size_t a, std::size_t b) { return std::min(a + b, kMaxWalkedClips); }

    std::size_t mediaCount(const MediaMap& map, const std::optional<std::string_view>& ref, std::size_t mediaDepth) {
        if (!ref || mediaDepth >= kMaxMediaNesting) {
            return 0;
        }
        const auto media = map.find(*ref);
        if (media == map.end()) {
            return 0;
        }
        // The entry is stored as 0 before counting begins, so a media met again inside itself
        // finds it and adds 0 instead of recursing.
        const auto [known, added] = counted_.try_emplace(std::string(*ref), 0);
        if (!added) {
            return known->second;  // counted, or being counted (a media inside itself)
        }
        const std::size_t inside = count(media->second, mediaDepth + 1);
        // Looked up afresh rather than written through known: the recursive count may have added
        // entries, and a rehash invalidates iterators.
        counted_[std::string(*ref)] = inside;
        return inside;
    }

    const MediaMaps& media_;
    std::unordered_map<std::string, std::size_t, TextHash, std::equal_to<>> counted_;
};

// Walks the document once, filling one list of clips per rule given (dialogue only or not).
std::vector<WalkList> walkDocument(const XMLDocument& document, std::vector<bool> dialogueOnly) {
    // There is one list per rule, in the order given, even for a document without a root. The
    // callers rely on this when they take the lists by position.
    std::vector<WalkList> lists;
    for (const bool rule : dialogueOnly) {
        lists.push_back(WalkList{rule});
    }
    if (document.rootElement()) {
        const auto resources = resourcesElement(document);
        const AssetIndex assets = assetIndex(resources);
        const EffectIndex effects = effectResources(document);
        const MediaMaps media = mediaMaps(resources);
        // A list sized once for the most clips the document can yield is filled in place; one that
        // grows copies its large records into ever new memory. Room reserved and never filled is
        // never touched.
        const std::size_t expected = ClipCounter(media).count(*document.rootElement());
        // The count covers the whole document, resources included, and ignores the dialogue rule,
        // so it can exceed what a list receives. It sets capacity only and does not limit or fill
        // the lists.
        for (WalkList& list : lists) {
            list.result.reserve(expected);
        }
        const FrameRateIndex frameRates = frameRateIndex(resources);
        // The lists move into the inputs with their reserved storage, so reserving has to come
        // first. The walk fills them there, and they must be moved back before returning.
        WalkInputs inputs{assets, media.mediaSequences, media.mediaMulticams, effects, frameRates, std::move(lists)};
        for (const XMLNode& child : rootChildren(document)) {
            // Resources hold definitions, not items placed on the timeline, so their contents are
            // not walked as top-level clips.
            if (!child.hasName("resources")) {
                walkTopLevel(child, inputs);
            }
        }
        lists = std::move(inputs.lists);
    }
    return lists;
}

}  // namespace

std::vector<AudioClip> audioClips(const XMLDocument& document, bool dialogueOnly) {
    return std::move(walkDocument(document, {dialogueOnly}).front().result);
}

// Fills both lists in a single walk, which spares a second pass over the document: position 0
// holds dialogue clips only, position 1 all clips. The nesting flag is set when either list
// stopped at the depth limit.
ClipLists audioClipLists(const XMLDocument& document) {
    auto lists = walkDocument(document, {true, false});
    const bool deepNestingLeftOut = lists[0].stoppedNesting || lists[1].stoppedNesting;
    return ClipLists{std::move(lists[0].result), std::move(lists[1].result), deepNestingLeftOut};
}

// Compound and multicam clips are left out because projectFormat gathers them separately: their
// format lies in the referenced media, not on the clip.
bool isRootClip(const XMLNode& element) {
    return element.hasName("asset-clip") || element.hasName("clip");
}

// Tries the sequence, then the first root clip, the first compound and the first multicam clip,
// moving on whenever one lacks a format. Only the first clip of each group is asked. The closing
// "r1" is merely an id to look up; projectFormat still gives nothing if no format has it.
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

// The first source present decides alone, even if its duration is missing. Root clips are summed,
// so 2, 3 and 4.5 seconds give 9.5, while for compound or multicam clips only the first one's
// duration is used.
double sequenceDuration(const std::optional<XMLNode>& sequence, const std::vector<XMLNode>& rootClips,
                        const std::vector<XMLNode>& rootRefClips, const std::vector<XMLNode>& rootMcClips) {
    if (sequence) {
        return parseTimeAttribute(*sequence, "duration");
    }
    if (!rootClips.empty()) {
        double total = 0;
        for (const XMLNode& clip : rootClips) {
            if (const auto duration = clip.attributeView("duration")) {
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

// Counts for one top-level item, by its kind. An asset clip answers for itself alone, without
// clips nested in it, and a kind not handled here, such as an event or a plain clip, gives 0.
std::int64_t dialogueCount(const XMLNode& element, const std::optional<XMLNode>& resources) {
    if (element.hasName("project")) {
        return projectDialogueCount(element, resources);
    }
    if (element.hasName("asset-clip")) {
        return isDialogueClip(element) ? 1 : 0;
    }
    if (element.hasName("ref-clip")) {
        const auto media = mediaWithID(resources, element.attributeView("ref").value_or(""));
        return media ? dialogueNodesBelow(*media) : 0;
    }
    if (element.hasName("mc-clip")) {
        return multicamDialogueCount(element, resources);
    }
    return 0;
}

std::int64_t projectDialogueCount(const XMLNode& project, const std::optional<XMLNode>& resources) {
    return projectDialogueBelow(project, resources);
}

std::int64_t multicamDialogueCount(const XMLNode& mcClip, const std::optional<XMLNode>& resources) {
    const auto media = mediaWithID(resources, mcClip.attributeView("ref").value_or(""));
    const auto multicam = media ? media->firstChildElement("multicam") : std::nullopt;
    if (!multicam) {
        return 0;
    }
    // Absent angles mean no selection, so every angle counts; an empty set would count none.
    const auto angles = activeAudioAngles(mcClip);
    std::int64_t count = 0;
    for (const XMLNode angle : multicam->elements("mc-angle")) {
        // With angles holding 4, 5 and 6 dialogue clips and only the second one active, the result
        // is 5.
        if (!angles || angles->count(angle.attribute("angleID").value_or("")) > 0) {
            count += dialogueNodesBelow(angle);
        }
    }
    return count;
}

}  // namespace vantrel::FCPXMLParser
