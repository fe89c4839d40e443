#pragma once

#include "Platform/PropertyList/PlistValue.hpp"
#include "Vantrel_Quen_FCP/Captions/PasteboardArchiveError.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

// Editing the editing host's native pasteboard payload: a property list whose "ffpasteboardobject"
// holds a keyed archive of the host's model objects. The builders never compose an archive from
// nothing; they open a template payload the host produced, edit its flat object list in place
// (replace values at known positions, append objects, copy groups of objects with their internal
// references re-pointed) and write it back. An object is addressed by its position in "$objects";
// a reference is a UID holding that position.
//
// Every index is checked against the object list: a template that is shorter than, or shaped
// differently from, what a builder addresses raises PasteboardArchiveError instead of reading past
// the list. Stateless functions; any thread, each build on its own copy of the list.
namespace vantrel::FCPNativePasteboardBuilder {

// The pasteboard type under which the host reads and writes this payload.
inline constexpr const char* kPasteboardType = "com.apple.flexo.proFFPasteboardUTI";
// The extension's resource bundle, which holds the template payloads.
inline constexpr const char* kResourceBundleName = "Vantrel_Quen_FCP.bundle";

// A position in the object list. Signed, so a walk may be handed a negative start and skip it.
using ObjectIndex = std::int64_t;
using IndexMap = std::unordered_map<ObjectIndex, ObjectIndex>;

// The three layers of a payload, taken apart for editing: the outer dictionary and the archive
// dictionary keep every key they came with; `objects` is the archive's "$objects".
struct Payload {
    PlistDictionary outer;
    PlistDictionary archive;
    PlistArray objects;
};

// Takes payload data apart. Throws PasteboardArchiveError(templateDamaged) when the data is not a
// property list, its root is not a non-empty dictionary, "ffpasteboardobject" is not data holding
// a dictionary, or that dictionary's "$objects" is not an array.
Payload openPayload(std::span<const std::uint8_t> data);

// Opens "<resourceName>.plist" in the bundle folder. Throws PasteboardArchiveError: templateMissing
// when there is no bundle or no such file, templateDamaged as openPayload does.
Payload loadTemplate(const std::optional<std::filesystem::path>& bundle, const std::string& resourceName);

// The extension's resource bundle beside the program, where the templates are looked for.
std::optional<std::filesystem::path> extensionBundle();

// Puts the edited object list back into the archive, the archive (as a binary property list) into
// the outer dictionary, and returns the outer dictionary as a binary property list. Throws
// PasteboardArchiveError(unwritable) when either cannot be serialised.
std::vector<std::uint8_t> writePayload(Payload payload);

// The index a reference holds. Nothing for any other value, a dictionary or array included, and for
// a UID beyond the signed 64-bit range; a non-reference never reads as index 0.
std::optional<ObjectIndex> uidIndex(const PlistValue& value);

// A reference to the index. The index must not be negative (our own indices only).
PlistValue makeUID(ObjectIndex index);

// A copy of the value in which every reference to an index in the map points to its mapped index,
// through nested dictionaries and arrays; other references and values are unchanged.
PlistValue remapUIDs(const PlistValue& value, const IndexMap& map);

// Appends to `into` every index the value references, through nested dictionaries (values only)
// and arrays, in order. References are not followed.
void collectUIDs(const PlistValue& value, std::vector<ObjectIndex>& into);

// The indices reachable from the start indices by following references, the start indices
// included; negative starts are skipped and cycles end. Throws indexOutOfRange when a reachable
// index lies beyond the list.
std::set<ObjectIndex> reachableObjects(const std::vector<ObjectIndex>& start, const PlistArray& objects);

// The indices an archived array's "NS.objects" references, in order; elements that are not
// references are skipped. Empty when the object is not a dictionary or has no such array. Throws
// indexOutOfRange when the index lies beyond the list.
std::vector<ObjectIndex> elementUIDs(const PlistArray& objects, ObjectIndex index);

// Appends a copy of each listed object, in list order, with references among the listed objects
// re-pointed to the copies and all other references kept (so copies share them with their
// sources). Returns the map from each listed index to its copy's index. Throws indexOutOfRange,
// before appending anything, when a listed index lies beyond the list.
IndexMap cloneObjects(PlistArray& objects, const std::vector<ObjectIndex>& indices);

// Replaces each listed object that is a UUID text (36 characters, 8-4-4-4-12 hexadecimal digits,
// either case) with a new random upper-case UUID. Indices outside the list and other objects are
// left alone.
void refreshPersistentIDs(PlistArray& objects, const std::vector<ObjectIndex>& indices);

// A new random UUID in upper-case canonical text, the form of the archive's persistent identifiers.
std::string newPersistentID();

// The object at the index. Throws indexOutOfRange when the index lies outside the list.
PlistValue& object(PlistArray& objects, ObjectIndex index);
const PlistValue& object(const PlistArray& objects, ObjectIndex index);

// The object a value references: nullptr when the value is missing or not a reference. Throws
// indexOutOfRange when the reference points beyond the list.
PlistValue* referencedObject(PlistArray& objects, const PlistValue* value);
const PlistValue* referencedObject(const PlistArray& objects, const PlistValue* value);

// The frame-aligned time of `seconds` at a frame duration of numerator/denominator seconds:
// (frames × numerator, frames), frames rounded half away from zero. Frame counts saturate where
// frames × numerator would leave the range that sums of a few such values can use; a time that is
// infinite or not a number throws PasteboardArchiveError(invalidTime).
std::pair<std::int64_t, std::int64_t> frameAlignedValue(std::int64_t numerator, std::int64_t denominator,
                                                        double seconds);

// The frame count of frameAlignedValue.
std::int64_t frameCount(std::int64_t numerator, std::int64_t denominator, double seconds);

// "{(A/den),(B/den)}": A the start rounded to whole frames times the numerator, B the duration in
// frames times the numerator. Throws invalidTime as frameAlignedValue does.
std::string timePairText(std::int64_t durationFrames, std::int64_t numerator, std::int64_t denominator,
                         double startSeconds);

// (numerator, denominator) of a frame duration such as "1001/24000s", each at least 1.
std::pair<std::int64_t, std::int64_t> parseFrameDuration(const std::string& frameDuration);

}  // namespace vantrel::FCPNativePasteboardBuilder
