#pragma once

#include "Platform/Foundation/TextHash.hpp"
#include "Platform/XML/XMLDocument.hpp"
#include "Vantrel_Quen_FCP/FCPXML/FCPXMLClipModel.hpp"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// The shared ground of the FCPXML reader: time texts, the indexes of a document's resources that
// the timeline walk looks things up in, and the audio element that belongs to a clip element.
// Stateless functions of the document, which must outlive the nodes the indexes hold; any thread,
// as long as nothing modifies the document.
namespace vantrel::FCPXMLParser {

// Asset id to asset; looked up by the id as the document holds it, without a copy.
using AssetIndex = std::unordered_map<std::string, AssetResource, TextHash, std::equal_to<>>;
// Media id to that media's first "sequence" (or "multicam") element.
using MediaMap = std::unordered_map<std::string, XMLNode, TextHash, std::equal_to<>>;

// Format id to its frames per second.
using FrameRateIndex = std::unordered_map<std::string, double, TextHash, std::equal_to<>>;

struct MediaMaps {
    MediaMap mediaSequences;
    MediaMap mediaMulticams;
};

// Seconds from an FCPXML time text: "1001/30000s" (numerator over denominator) or "12.5s". One
// trailing "s" is dropped. An unreadable numerator (or whole text) counts as 0, an unreadable
// denominator as 1. Numbers follow FCPXMLNumbers::parseDouble, but one that is not finite ("nan",
// "inf", "1e999") is unreadable, and so is a quotient that is not ("1/0s", "0/0s" give 0): the
// result is always finite.
double parseTime(std::string_view text);

// parseTime of the element's attribute, or of fallback when the attribute is missing.
double parseTimeAttribute(const XMLNode& element, std::string_view name, std::string_view fallback = "0s");

// The first "resources" child of the root; nothing without one.
std::optional<XMLNode> resourcesElement(const XMLDocument& document);

// The "asset" children of resources that have an id, a first "media-rep" and a valid "src" URL. A
// later asset with the same id replaces the earlier one. Empty without resources.
AssetIndex assetIndex(const std::optional<XMLNode>& resources);

// The "format" children of resources that have an id and a frame duration above 0. A later format
// with the same id replaces the earlier one.
FrameRateIndex frameRateIndex(const std::optional<XMLNode>& resources);

// The "media" children of resources that have an id, by their first sequence and first multicam.
MediaMaps mediaMaps(const std::optional<XMLNode>& resources);

// The clip elements a timeline holds.
enum class ClipKind { none, clip, assetClip, refClip, mcClip };

// Which clip element the node is ("clip", "asset-clip", "ref-clip" or "mc-clip"); none for any
// other element or node, a prefixed name such as "x:clip" included. Reads the name once, where a
// chain of name tests would compare it up to four times.
ClipKind clipKind(const XMLNode& node);

// True when no clip element lies between the audio element and the clip (the audio is the clip's
// own, not that of a clip nested inside it).
bool belongsToClip(const XMLNode& audio, const XMLNode& clip);

// True when the audio's "role" starts with "dialogue" and it belongs to the clip.
bool isDialogueAudio(const XMLNode& audio, const XMLNode& clip);

// The clip's own first nested "audio" element, at any depth; nothing when there is none.
std::optional<XMLNode> nestedAudio(const XMLNode& clip);

// The "ref" of the first nested audio that is dialogue audio of this clip; nothing when there is no
// such element or it has no "ref".
std::optional<std::string> dialogueAudioRef(const XMLNode& clip);

// True for a URL reference in the sense of RFC 3986 (percent-encoded, no spaces or other
// characters a URL cannot hold, a well-formed scheme when one is given). Empty text is not a URL.
bool isValidURLString(std::string_view text);

// The nodes an XPath query selects from the node; a query that fails counts as selecting nothing.
std::vector<XMLNode> nodesOrNone(const XMLNode& context, std::string_view expression);

}  // namespace vantrel::FCPXMLParser
