/*
 * Opens, edits and rewrites a pasteboard payload: a property list that holds, as data, a second
 * one, a keyed archive whose objects sit in one flat list and refer to each other by index.
 * loadTemplate reads a file and openPayload moves the object list out of the archive; a caller
 * edits that list, and writePayload puts it back and serialises the inner list before the outer.
 * In between, the index functions follow, collect and rewrite references. Objects are added at the
 * end and never removed, so existing indices stay valid. The time functions turn seconds into
 * whole frames, bounded so that later products stay within 64 bits. Failures are reported as
 * PasteboardArchiveError.
 */
#include "Vantrel_Quen_FCP/Captions/FCPNativePasteboardBuilder.hpp"

#include "Platform/Foundation/FileLocations.hpp"
#include "Platform/PropertyList/PropertyListSerialization.hpp"
#include "VantrelKit/QVUUID.hpp"
#include "Vantrel_Quen_FCP/FCPXML/FCPXMLBuilder.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <fstream>
#include <iterator>
#include <limits>

namespace vantrel::FCPNativePasteboardBuilder {

namespace {

using Kind = PasteboardArchiveError::Kind;

constexpr const char* kArchiveKey = "ffpasteboardobject";
constexpr const char* kObjectsKey = "$objects";

// Builds the error without throwing it; both forms of object() throw it.
PasteboardArchiveError outOfRange(ObjectIndex index, std::size_t count) {
    return PasteboardArchiveError(Kind::indexOutOfRange, "object " + std::to_string(index) + " of an archive of " +
                                                             std::to_string(count) + " objects");
}

// Parse errors are turned into templateDamaged, so callers need to handle one error type. `what`
// names the layer that failed, as the same function reads the outer payload and the archive inside
// it.
PlistDictionary dictionaryFrom(std::span<const std::uint8_t> data, const char* what) {
    PlistValue root;
    try {
        root = PropertyListSerialization::read(data);
    } catch (const PropertyListError& e) {
        throw PasteboardArchiveError(Kind::templateDamaged, std::string(what) + ": " + e.detail());
    }
    auto* dictionary = root.get<PlistDictionary>();
    if (dictionary == nullptr) {
        throw PasteboardArchiveError(Kind::templateDamaged, std::string(what) + " is not a dictionary");
    }
    // `root` is local and about to go, so its dictionary is moved out rather than copied.
    return std::move(*dictionary);
}

std::vector<std::uint8_t> serialise(const PlistValue& value, const char* what) {
    try {
        return PropertyListSerialization::write(value, PropertyListSerialization::Format::binary);
    } catch (const PropertyListError& e) {
        throw PasteboardArchiveError(Kind::unwritable, std::string(what) + ": " + e.detail());
    }
}

// Checks the shape alone: 36 characters, hyphens at 8, 13, 18 and 23, hex digits of either case
// elsewhere.
bool isUUIDText(const std::string& text) {
    if (text.size() != 36) {
        return false;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool hyphenPosition = i == 8 || i == 13 || i == 18 || i == 23;
        // The cast is needed because isxdigit is undefined for negative values, which a plain char
        // beyond ASCII can have.
        if (hyphenPosition ? text[i] != '-' : !std::isxdigit(static_cast<unsigned char>(text[i]))) {
            return false;
        }
    }
    return true;
}

// The largest frame count whose product with the numerator leaves room for adding a few such
// products (start, length, offset) without leaving the 64-bit range.
std::int64_t frameLimit(std::int64_t numerator) {
    // For a numerator of 1001 the limit is about 2.3e15 frames. The inner max keeps a numerator of
    // zero or less from being used as the divisor.
    return std::numeric_limits<std::int64_t>::max() / 4 / std::max<std::int64_t>(numerator, 1);
}

std::int64_t saturatedFrames(std::int64_t frames, std::int64_t numerator) {
    const std::int64_t limit = frameLimit(numerator);
    return std::clamp(frames, -limit, limit);
}

}  // namespace

Payload openPayload(std::span<const std::uint8_t> data) {
    Payload payload;
    payload.outer = dictionaryFrom(data, "the payload");
    if (payload.outer.empty()) {
        throw PasteboardArchiveError(Kind::templateDamaged, "the payload is an empty dictionary");
    }
    const auto* archiveData = payload.outer.find(kArchiveKey);
    if (archiveData == nullptr || !archiveData->is<PlistData>()) {
        throw PasteboardArchiveError(Kind::templateDamaged, "the payload holds no archive data");
    }
    payload.archive = dictionaryFrom(*archiveData->get<PlistData>(), "the archive");
    // Points into payload.archive, so the archive must not be changed before the list has been
    // moved out and the empty one put in its place.
    auto* objects = payload.archive.find(kObjectsKey);
    if (objects == nullptr || !objects->is<PlistArray>()) {
        throw PasteboardArchiveError(Kind::templateDamaged, "the archive holds no object list");
    }
    payload.objects = std::move(*objects->get<PlistArray>());
    // The list lives in `objects` while it is edited; writePayload puts it back.
    *objects = PlistValue(PlistArray{});
    return payload;
}

Payload loadTemplate(const std::optional<std::filesystem::path>& bundle, const std::string& resourceName) {
    if (!bundle) {
        throw PasteboardArchiveError(Kind::templateMissing, "no resource bundle for " + resourceName);
    }
    const auto file = *bundle / (resourceName + ".plist");
    std::ifstream stream(file, std::ios::binary);
    if (!stream) {
        throw PasteboardArchiveError(Kind::templateMissing, "cannot open " + file.string());
    }
    // A read error ends the iterators just as the end of the file does, so the check below is
    // needed to tell a file cut short from a complete one.
    const std::vector<std::uint8_t> data{std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
    if (stream.bad()) {
        throw PasteboardArchiveError(Kind::templateMissing, "cannot read " + file.string());
    }
    // Rethrown with the same kind, adding the resource name to the detail so the message tells
    // which template was damaged.
    try {
        return openPayload(data);
    } catch (const PasteboardArchiveError& e) {
        throw PasteboardArchiveError(e.kind(), resourceName + ": " + e.detail());
    }
}

std::optional<std::filesystem::path> extensionBundle() {
    return resourceBundleDirectory(kResourceBundleName);
}

// Takes the payload by value and moves it apart, so a caller that moves its own in avoids copying
// the object list. The archive must be complete before it becomes data in the outer dictionary,
// hence the order.
std::vector<std::uint8_t> writePayload(Payload payload) {
    payload.archive.set(kObjectsKey, PlistValue(std::move(payload.objects)));
    auto archiveData = serialise(PlistValue(std::move(payload.archive)), "the archive");
    payload.outer.set(kArchiveKey, PlistValue(PlistData(std::move(archiveData))));
    return serialise(PlistValue(std::move(payload.outer)), "the payload");
}

// Nothing for a value that is no reference, and also for an index too large for ObjectIndex, so
// the cast below cannot wrap to a wrong object.
std::optional<ObjectIndex> uidIndex(const PlistValue& value) {
    const auto* uid = value.get<PlistUID>();
    if (uid == nullptr || uid->index > static_cast<std::uint64_t>(std::numeric_limits<ObjectIndex>::max())) {
        return std::nullopt;
    }
    return static_cast<ObjectIndex>(uid->index);
}

// A negative index becomes 0, the place a keyed archive reserves for its null object.
PlistValue makeUID(ObjectIndex index) {
    return PlistValue(PlistUID{static_cast<std::uint64_t>(std::max<ObjectIndex>(index, 0))});
}

// Returns a rewritten copy and leaves the input as it was. With a map of 5 to 40, a reference to 5
// becomes 40 at any depth, while one to 7 stays 7 and so still leads to the original object.
PlistValue remapUIDs(const PlistValue& value, const IndexMap& map) {
    if (const auto* dictionary = value.get<PlistDictionary>()) {
        PlistDictionary remapped;
        for (const auto& [key, element] : *dictionary) {
            remapped.set(key, remapUIDs(element, map));
        }
        return PlistValue(std::move(remapped));
    }
    if (const auto* array = value.get<PlistArray>()) {
        PlistArray remapped;
        remapped.reserve(array->size());
        for (const auto& element : *array) {
            remapped.push_back(remapUIDs(element, map));
        }
        return PlistValue(std::move(remapped));
    }
    if (const auto index = uidIndex(value)) {
        const auto mapped = map.find(*index);
        return makeUID(mapped != map.end() ? mapped->second : *index);
    }
    return value;
}

// Gathers the references written inside this value, repeats included, without following them;
// reachableObjects does the following.
void collectUIDs(const PlistValue& value, std::vector<ObjectIndex>& into) {
    if (const auto* dictionary = value.get<PlistDictionary>()) {
        for (const auto& entry : *dictionary) {
            collectUIDs(entry.second, into);
        }
    } else if (const auto* array = value.get<PlistArray>()) {
        for (const auto& element : *array) {
            collectUIDs(element, into);
        }
    } else if (const auto index = uidIndex(value)) {
        into.push_back(*index);
    }
}

// Includes the start objects themselves. The visited set also ends cycles, which occur when
// objects refer back to each other.
std::set<ObjectIndex> reachableObjects(const std::vector<ObjectIndex>& start, const PlistArray& objects) {
    std::vector<ObjectIndex> work = start;
    std::set<ObjectIndex> visited;
    while (!work.empty()) {
        const ObjectIndex index = work.back();
        work.pop_back();
        // Negative starts are skipped, but an index past the end throws in object() below.
        if (index < 0 || visited.contains(index)) {
            continue;
        }
        const PlistValue& value = object(objects, index);
        visited.insert(index);
        collectUIDs(value, work);
    }
    return visited;
}

// An object without an "NS.objects" list gives an empty result, whereas an index outside the list
// throws. The result is a copy and stays valid when the list grows.
std::vector<ObjectIndex> elementUIDs(const PlistArray& objects, ObjectIndex index) {
    std::vector<ObjectIndex> elements;
    const auto* dictionary = object(objects, index).get<PlistDictionary>();
    const PlistValue* list = dictionary != nullptr ? dictionary->find("NS.objects") : nullptr;
    const auto* array = list != nullptr ? list->get<PlistArray>() : nullptr;
    if (array == nullptr) {
        return elements;
    }
    for (const auto& element : *array) {
        if (const auto reference = uidIndex(element)) {
            elements.push_back(*reference);
        }
    }
    return elements;
}

// Appends a copy of each object and returns the old-to-new index map. With 10 objects, cloning {3,
// 7} gives 3 to 10 and 7 to 11, and a reference to 7 inside the copy of 3 becomes 11. Appending
// can move the elements, so pointers into `objects` must not be used afterwards.
IndexMap cloneObjects(PlistArray& objects, const std::vector<ObjectIndex>& indices) {
    // Checks all indices first, so a bad one throws before the list has been changed.
    for (const ObjectIndex index : indices) {
        object(objects, index);
    }
    const auto base = static_cast<ObjectIndex>(objects.size());
    IndexMap map;
    // The map must be complete before the first copy is made, because an object may refer to one
    // that is copied after it.
    for (std::size_t j = 0; j < indices.size(); ++j) {
        map[indices[j]] = base + static_cast<ObjectIndex>(j);
    }
    objects.reserve(objects.size() + indices.size());
    for (const ObjectIndex index : indices) {
        PlistValue copy = remapUIDs(objects[static_cast<std::size_t>(index)], map);
        objects.push_back(std::move(copy));
    }
    return map;
}

// Goes by the look of the text, not by the key that refers to it: any listed string shaped like a
// UUID is replaced. Indices outside the list are skipped here rather than thrown. The new text
// keeps its index, so all its holders see the same identifier.
void refreshPersistentIDs(PlistArray& objects, const std::vector<ObjectIndex>& indices) {
    for (const ObjectIndex index : indices) {
        if (index < 0 || static_cast<std::size_t>(index) >= objects.size()) {
            continue;
        }
        auto& value = objects[static_cast<std::size_t>(index)];
        if (const auto* text = value.get<std::string>(); text != nullptr && isUUIDText(*text)) {
            value = PlistValue(newPersistentID());
        }
    }
}

std::string newPersistentID() {
    return QVMakeUUIDString();
}

PlistValue& object(PlistArray& objects, ObjectIndex index) {
    if (index < 0 || static_cast<std::size_t>(index) >= objects.size()) {
        throw outOfRange(index, objects.size());
    }
    return objects[static_cast<std::size_t>(index)];
}

const PlistValue& object(const PlistArray& objects, ObjectIndex index) {
    if (index < 0 || static_cast<std::size_t>(index) >= objects.size()) {
        throw outOfRange(index, objects.size());
    }
    return objects[static_cast<std::size_t>(index)];
}

// Null when there is no value or it is no reference; a reference beyond the list throws. This
// separates an absent key from a damaged archive.
PlistValue* referencedObject(PlistArray& objects, const PlistValue* value) {
    const auto index = value != nullptr ? uidIndex(*value) : std::nullopt;
    return index ? &object(objects, *index) : nullptr;
}

const PlistValue* referencedObject(const PlistArray& objects, const PlistValue* value) {
    const auto index = value != nullptr ? uidIndex(*value) : std::nullopt;
    return index ? &object(objects, *index) : nullptr;
}

// Rounds to the nearest frame, halves away from zero. At 1001/24000, 2 seconds are 47.95 frames
// and give 48.
std::int64_t frameCount(std::int64_t numerator, std::int64_t denominator, double seconds) {
    if (!std::isfinite(seconds)) {
        throw PasteboardArchiveError(Kind::invalidTime, "a time of " + std::to_string(seconds) + " seconds");
    }
    const double frames = std::round(seconds * static_cast<double>(denominator) / static_cast<double>(numerator));
    const std::int64_t limit = frameLimit(numerator);
    // The bounds are tested while the number is still a double, because converting one that does
    // not fit to a 64-bit integer is undefined.
    if (frames >= static_cast<double>(limit)) {
        return limit;
    }
    if (frames <= -static_cast<double>(limit)) {
        return -limit;
    }
    return static_cast<std::int64_t>(frames);
}

// Gives the time in units of 1/denominator first, then the frame count: 2 seconds at 1001/24000
// give {48048, 48}. The limit in frameCount keeps the product in range.
std::pair<std::int64_t, std::int64_t> frameAlignedValue(std::int64_t numerator, std::int64_t denominator,
                                                        double seconds) {
    const std::int64_t frames = frameCount(numerator, denominator, seconds);
    return {frames * numerator, frames};
}

std::string timePairText(std::int64_t durationFrames, std::int64_t numerator, std::int64_t denominator,
                         double startSeconds) {
    const std::string den = std::to_string(denominator);
    const std::int64_t start = frameAlignedValue(numerator, denominator, startSeconds).first;
    // The duration arrives as a bare frame count that has not been through frameCount, so it is
    // limited here before multiplying. 100 frames at 1001/24000 from second 2 give
    // "{(48048/24000),(100100/24000)}".
    const std::int64_t duration = saturatedFrames(durationFrames, numerator) * numerator;
    return "{(" + std::to_string(start) + "/" + den + "),(" + std::to_string(duration) + "/" + den + ")}";
}

std::pair<std::int64_t, std::int64_t> parseFrameDuration(const std::string& frameDuration) {
    return FCPXMLBuilder::parseFrameDuration(frameDuration);
}

}  // namespace vantrel::FCPNativePasteboardBuilder
