/*
 * Builds the payload by editing a loaded template's flat object list, in which objects refer to
 * each other by index. build() first surveys the untouched template for a pattern caption, a
 * container and a sequence, then works out which of the pattern's objects to copy and which to
 * share. It takes the entries by start time: the first fills the pattern itself, each later one a
 * fresh copy, through fillCaption, fillItemArray and setItemText. Copying appends to the list, so
 * the functions pass indices around; a pointer into the list must not be kept across a copy. The
 * anchored list and both ranges are written last, once the total length is known.
 */
#include "Vantrel_Quen_FCP/Captions/FCPCaptionPasteboardBuilder.hpp"

#include "Platform/Text/RegularExpression.hpp"
#include "Vantrel_Quen_FCP/Captions/FCPNativePasteboardBuilder.hpp"

#include <algorithm>
#include <map>

namespace vantrel::FCPCaptionPasteboardBuilder {

namespace {

using namespace FCPNativePasteboardBuilder;
using Kind = PasteboardArchiveError::Kind;

// The bottom caption row of a CEA-608 screen, and the column budget a line is centred in.
constexpr std::int64_t kBottomRow = 15;
constexpr std::int64_t kRowColumns = 30;

// Indices rather than pointers, because the object list grows while captions are copied and its
// elements may move.
struct TemplateLandmarks {
    std::map<std::string, ObjectIndex> captionsByRole;  // the first caption of each role
    std::optional<ObjectIndex> container;               // the last object with "anchoredItems" and "displayName"
    std::optional<ObjectIndex> sequence;                // the last object with "containedItems"
};

// Null when the object is no dictionary; an index outside the list throws indexOutOfRange instead.
// The pointer is good only until the list next grows.
const PlistDictionary* dictionaryAt(const PlistArray& objects, ObjectIndex index) {
    return object(objects, index).get<PlistDictionary>();
}

PlistDictionary* dictionaryAt(PlistArray& objects, ObjectIndex index) {
    return object(objects, index).get<PlistDictionary>();
}

// The index a dictionary's key references; nothing when the object is no dictionary, the key is
// missing or its value is no reference.
std::optional<ObjectIndex> referenceUnder(const PlistArray& objects, ObjectIndex index, const char* key) {
    const auto* dictionary = dictionaryAt(objects, index);
    const PlistValue* value = dictionary != nullptr ? dictionary->find(key) : nullptr;
    return value != nullptr ? uidIndex(*value) : std::nullopt;
}

// Replaces the object a key of the dictionary at `index` references, when it references one.
void replaceReferenced(PlistArray& objects, ObjectIndex index, const char* key, PlistValue replacement) {
    // The object itself is overwritten and the key keeps its index, so every other holder of that
    // index sees the new value too. Captions stay independent here because their copies hold
    // indices of their own; an object from the shared set must not be replaced this way.
    if (const auto target = referenceUnder(objects, index, key)) {
        object(objects, *target) = std::move(replacement);
    }
}

// Sets a key of the dictionary at `index`; nothing when the object is no dictionary.
void setKey(PlistArray& objects, ObjectIndex index, const char* key, PlistValue value) {
    if (auto* dictionary = dictionaryAt(objects, index)) {
        dictionary->set(key, std::move(value));
    }
}

// Lets the fill functions write the cell keys only on items that already carry them, so no item
// gains a position the template did not give it.
bool hasKey(const PlistArray& objects, ObjectIndex index, const char* key) {
    const auto* dictionary = dictionaryAt(objects, index);
    return dictionary != nullptr && dictionary->contains(key);
}

PlistArray references(const std::vector<ObjectIndex>& indices) {
    PlistArray list;
    list.reserve(indices.size());
    for (const ObjectIndex index : indices) {
        list.push_back(makeUID(index));
    }
    return list;
}

// The references of an archived collection's list under `key`, in order.
std::vector<ObjectIndex> referenceList(const PlistArray& objects, ObjectIndex index, const char* key) {
    std::vector<ObjectIndex> indices;
    const auto* dictionary = dictionaryAt(objects, index);
    const PlistValue* value = dictionary != nullptr ? dictionary->find(key) : nullptr;
    // Elements that are no references are left out, so a position in the result equals the
    // position in the archived list only when the list holds nothing but references.
    if (const auto* list = value != nullptr ? value->get<PlistArray>() : nullptr) {
        for (const auto& element : *list) {
            if (const auto reference = uidIndex(element)) {
                indices.push_back(*reference);
            }
        }
    }
    return indices;
}

// One pass over the whole list. Landmarks that are not found stay empty, and build() turns that
// into templateDamaged.
TemplateLandmarks surveyTemplate(const PlistArray& objects) {
    TemplateLandmarks landmarks;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        const auto* dictionary = objects[i].get<PlistDictionary>();
        if (dictionary == nullptr) {
            continue;
        }
        const auto index = static_cast<ObjectIndex>(i);
        if (dictionary->contains("captionTextBlocks")) {
            // A caption whose role does not resolve to a plain string is not recorded. A role
            // reference beyond the list throws indexOutOfRange.
            const PlistValue* role = referencedObject(objects, dictionary->find("roleUID"));
            if (const auto* text = role != nullptr ? role->get<std::string>() : nullptr) {
                // emplace leaves an existing entry alone, which is what makes the first caption of
                // a role win; the two assignments below overwrite, so there the last object wins.
                landmarks.captionsByRole.emplace(*text, index);
            }
        }
        if (dictionary->contains("anchoredItems") && dictionary->contains("displayName")) {
            landmarks.container = index;
        }
        if (dictionary->contains("containedItems")) {
            landmarks.sequence = index;
        }
    }
    return landmarks;
}

// The objects every caption shares with the pattern caption and which are therefore never
// copied: what attributes and time ranges reach, class descriptions, region strings and the
// pattern's role.
std::set<ObjectIndex> sharedObjects(const PlistArray& objects, ObjectIndex patternCaption) {
    // `starts` are followed to everything they reach, while the objects in `single` are shared by
    // themselves, without what they refer to. The scan covers the whole list, so objects of the
    // other formats' captions land in the set as well; build() uses it only to filter what the
    // pattern reaches.
    std::vector<ObjectIndex> starts;
    std::set<ObjectIndex> single;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        const auto* dictionary = objects[i].get<PlistDictionary>();
        if (dictionary == nullptr) {
            continue;
        }
        if (const PlistValue* attributes = dictionary->find("NSAttributes")) {
            if (const auto index = uidIndex(*attributes)) {
                starts.push_back(*index);
            }
        }
        if (dictionary->contains("attributedString")) {
            if (const PlistValue* timeRange = dictionary->find("timeRange")) {
                if (const auto index = uidIndex(*timeRange)) {
                    starts.push_back(*index);
                }
            }
            if (const PlistValue* region = dictionary->find("regionString")) {
                if (const auto index = uidIndex(*region)) {
                    // Called for its bounds check alone: an index outside the list throws here.
                    // The `starts` get the same check inside reachableObjects.
                    object(objects, *index);
                    single.insert(*index);
                }
            }
        }
        if (dictionary->contains("$classname")) {
            single.insert(static_cast<ObjectIndex>(i));
        }
    }
    std::set<ObjectIndex> shared = reachableObjects(starts, objects);
    shared.merge(single);
    // Only the role object itself joins the set. Each copied caption then keeps the pattern's
    // reference to it, and with it the format.
    if (const auto role = referenceUnder(objects, patternCaption, "roleUID")) {
        shared.insert(*role);
    }
    return shared;
}

// Copies a caption item for another line: the item, its attributed string with the string itself,
// its time range with the range's elements, and its ruby list, so every line keeps a ruby list of
// its own. Attributes and the region string stay shared. Returns the copy's index.
ObjectIndex copyItem(PlistArray& objects, ObjectIndex item) {
    // An index is collected once even if two keys lead to it. cloneObjects would otherwise append
    // two copies and map the index to the second, leaving the first without a reference.
    std::vector<ObjectIndex> collected{item};
    auto collect = [&](std::optional<ObjectIndex> index) {
        if (index && std::find(collected.begin(), collected.end(), *index) == collected.end()) {
            collected.push_back(*index);
        }
    };
    if (const auto attributed = referenceUnder(objects, item, "attributedString")) {
        collect(attributed);
        collect(referenceUnder(objects, *attributed, "NSString"));
    }
    if (const auto timeRange = referenceUnder(objects, item, "timeRange")) {
        collect(timeRange);
        for (const ObjectIndex element : elementUIDs(objects, *timeRange)) {
            collect(element);
        }
    }
    // The ruby list is copied but not its elements. That is enough, since setItemText replaces the
    // element list as a whole and does not edit the elements.
    collect(referenceUnder(objects, item, "rubyText"));
    // References inside the copies to other collected objects now lead to the copies, and all
    // others still lead to the originals. The item is the first index collected, so the lookup
    // finds it.
    return cloneObjects(objects, collected).at(item);
}

// Counts UTF-16 units, as NSString does, not bytes or visible characters: "é" as one code point
// counts 1 although it takes two bytes in UTF-8, and an emoji outside the basic plane counts 2.
std::size_t utf16Length(const std::string& text) {
    return utf16FromUTF8(text).size();
}

// Writes the text and brings what depends on its length, the ruby list and the column, into line
// with it. A part the item lacks is skipped without an error.
void setItemText(PlistArray& objects, ObjectIndex item, const std::string& text) {
    const auto length = static_cast<std::int64_t>(utf16Length(text));
    if (const auto attributed = referenceUnder(objects, item, "attributedString")) {
        if (const auto stringIndex = referenceUnder(objects, *attributed, "NSString")) {
            PlistValue& string = object(objects, *stringIndex);
            // The string object can be a bare string or an archived dictionary that holds its text
            // under "NS.string"; the form found is kept.
            if (string.is<std::string>()) {
                string = PlistValue(text);
            } else if (auto* archived = string.get<PlistDictionary>()) {
                archived->set("NS.string", PlistValue(text));
            }
        }
    }
    // The ruby list gets one element per UTF-16 unit, each a copy of its present first element. A
    // five-unit text gives five equal elements, an empty text an empty list. A list that is
    // already empty stays so, as there is no element to repeat.
    if (const auto ruby = referenceUnder(objects, item, "rubyText")) {
        auto* rubyArray = dictionaryAt(objects, *ruby);
        PlistValue* list = rubyArray != nullptr ? rubyArray->find("NS.objects") : nullptr;
        if (auto* elements = list != nullptr ? list->get<PlistArray>() : nullptr;
            elements != nullptr && !elements->empty()) {
            *elements = PlistArray(static_cast<std::size_t>(length), PlistValue(elements->front()));
        }
    }
    // A text of 12 units gives column 18; at 30 units or more the column stays at 0 rather than
    // going negative.
    if (hasKey(objects, item, "cellX")) {
        setKey(objects, item, "cellX", PlistValue(std::max<std::int64_t>(0, kRowColumns - length)));
    }
}

void fillItemArray(PlistArray& objects, ObjectIndex itemArray, const std::string& text,
                   const std::vector<std::string>& lines) {
    // A copy of the references, so it stays usable while copyItem grows the object list below.
    const std::vector<ObjectIndex> items = elementUIDs(objects, itemArray);
    if (items.empty()) {
        return;
    }
    // No lines means one item with the whole text, line breaks included.
    if (lines.empty()) {
        setItemText(objects, items.front(), text);
        // The list must be cut to its first item. Besides items of the template itself, a caption
        // copied after the first entry was split into lines still lists that entry's extra line
        // items, which were not copied along.
        if (items.size() > 1) {
            setKey(objects, itemArray, "NS.objects", PlistValue(references({items.front()})));
        }
        // The row is reset for the same reason: if the first entry had two lines, the pattern's
        // first item was moved to row 14, and a copy of it starts out there.
        if (hasKey(objects, items.front(), "cellY")) {
            setKey(objects, items.front(), "cellY", PlistValue(kBottomRow));
        }
        return;
    }
    // Every copy is taken from the pattern before any text is set.
    std::vector<ObjectIndex> lineItems{items.front()};
    // The order matters when the first line is empty: setting it would clear the item's ruby list,
    // and copies made afterwards would have no element to repeat.
    for (std::size_t i = 1; i < lines.size(); ++i) {
        lineItems.push_back(copyItem(objects, items.front()));
    }
    // The last line sits on row 15 and the others stack upwards: three lines get rows 13, 14 and
    // 15.
    const auto count = static_cast<std::int64_t>(lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        setItemText(objects, lineItems[i], lines[i]);
        if (hasKey(objects, lineItems[i], "cellY")) {
            setKey(objects, lineItems[i], "cellY", PlistValue(kBottomRow + 1 - count + static_cast<std::int64_t>(i)));
        }
    }
    setKey(objects, itemArray, "NS.objects", PlistValue(references(lineItems)));
}

// Returns an empty list, not a list of one, when the text is to go into a single item. When it
// does split, there are at least two lines, and empty ones are kept: "A\n" gives "A" and "".
std::vector<std::string> captionLines(const std::string& text, CaptionFormat format) {
    std::vector<std::string> lines;
    if (format != CaptionFormat::cea608 || text.find('\n') == std::string::npos) {
        return lines;
    }
    std::size_t begin = 0;
    while (true) {
        const auto end = text.find('\n', begin);
        // On the last line `end` is npos and the length far exceeds the text, which substr cuts to
        // what remains.
        lines.push_back(text.substr(begin, end - begin));
        if (end == std::string::npos) {
            return lines;
        }
        begin = end + 1;
    }
}

// "{(<start>),(<value>/<den>)}", the time-pair form; `start` is a rational time already written.
std::string timeText(const std::string& start, std::int64_t value, std::int64_t denominator) {
    // timeText("0/1", 2002, 24000) gives "{(0/1),(2002/24000)}".
    return "{(" + start + "),(" + std::to_string(value) + "/" + std::to_string(denominator) + ")}";
}

// Overwrites what differs between captions. The caption may be a copy of the pattern after the
// first entry was filled in, so a per-caption value left out here would show the first entry's
// data in later captions.
void fillCaption(PlistArray& objects, ObjectIndex caption, const Entry& entry, std::int64_t startFrames,
                 std::int64_t frames, std::int64_t numerator, std::int64_t denominator, CaptionFormat format) {
    if (dictionaryAt(objects, caption) == nullptr) {
        return;
    }
    // The name is kept on one line; the text items still receive the original breaks.
    std::string displayName = entry.text;
    std::replace(displayName.begin(), displayName.end(), '\n', ' ');
    replaceReferenced(objects, caption, "displayName", PlistValue(displayName));
    // The start goes into the second half of the pair. With a frame duration of 1001/24000, frame
    // 48 is written as "{(0/1),(48048/24000)}".
    replaceReferenced(objects, caption, "anchorPair",
                      PlistValue(timeText("0/1", startFrames * numerator, denominator)));
    replaceReferenced(objects, caption, "clippedRange", PlistValue(timeText("0/1", frames * numerator, denominator)));
    // Copies start out with the pattern's identifier text, so the caption and, below, each of its
    // blocks get a new one.
    replaceReferenced(objects, caption, "persistentID", PlistValue(newPersistentID()));

    const auto blocks = referenceUnder(objects, caption, "captionTextBlocks");
    if (!blocks) {
        return;
    }
    const std::vector<std::string> lines = captionLines(entry.text, format);
    for (const ObjectIndex block : elementUIDs(objects, *blocks)) {
        if (dictionaryAt(objects, block) == nullptr) {
            continue;
        }
        replaceReferenced(objects, block, "persistentID", PlistValue(newPersistentID()));
        const auto captions = referenceUnder(objects, block, "avCaptionsDictionary");
        if (!captions) {
            continue;
        }
        // An archived dictionary stores its keys and values as two parallel lists, matched by
        // position. The shorter list bounds the loop.
        const auto keys = referenceList(objects, *captions, "NS.keys");
        const auto values = referenceList(objects, *captions, "NS.objects");
        for (std::size_t i = 0; i < std::min(keys.size(), values.size()); ++i) {
            const auto* key = object(objects, keys[i]).get<std::string>();
            // Both arrays describe the same caption and are filled alike, so that they agree on
            // text and lines.
            if (key != nullptr && (*key == "AVCaptionArray" || *key == "FFEncodedAVCaptionArray")) {
                fillItemArray(objects, values[i], entry.text, lines);
            }
        }
    }
}

}  // namespace

// build() looks these strings up among the role texts found in the template, so they must match
// them character for character. A value outside the enumerators falls through to the itt
// identifier.
std::string roleIdentifier(CaptionFormat format) {
    switch (format) {
        case CaptionFormat::itt:
            return "C6sjHp6VtTbaskVYqCwDIDg";
        case CaptionFormat::srt:
            return "CwZ0GCFaCTF+IQUGtfR7STg";
        case CaptionFormat::cea608:
            return "CZ+RKRCgpTtONojdJNN964w";
    }
    return "C6sjHp6VtTbaskVYqCwDIDg";
}

// Without an extension bundle the other form throws templateMissing, unless the entries are empty,
// which it checks first.
std::optional<std::vector<std::uint8_t>> build(const std::vector<Entry>& entries, CaptionFormat format,
                                               const std::string& frameDuration, double timelineOffset) {
    return build(entries, format, frameDuration, timelineOffset, extensionBundle());
}

std::optional<std::vector<std::uint8_t>> build(const std::vector<Entry>& entries, CaptionFormat format,
                                               const std::string& frameDuration, double timelineOffset,
                                               const std::optional<std::filesystem::path>& templateBundle) {
    // Comes before the template is loaded, so an empty request returns nothing even when the
    // template is missing.
    if (entries.empty()) {
        return std::nullopt;
    }
    const auto [numerator, denominator] = parseFrameDuration(frameDuration);
    Payload payload = loadTemplate(templateBundle, kTemplateName);
    PlistArray& objects = payload.objects;

    const TemplateLandmarks landmarks = surveyTemplate(objects);
    const auto pattern = landmarks.captionsByRole.find(roleIdentifier(format));
    if (pattern == landmarks.captionsByRole.end()) {
        throw PasteboardArchiveError(Kind::templateDamaged, "no caption of the " + rawValue(format) + " role");
    }
    if (!landmarks.container || !landmarks.sequence) {
        throw PasteboardArchiveError(Kind::templateDamaged, "no caption container or no sequence");
    }
    const ObjectIndex patternCaption = pattern->second;
    const std::set<ObjectIndex> shared = sharedObjects(objects, patternCaption);
    // The set is fixed before any caption is filled. Line items that filling appends later are
    // therefore not in it, and fillItemArray drops their references from the copies.
    std::vector<ObjectIndex> copySet;
    for (const ObjectIndex index : reachableObjects({patternCaption}, objects)) {
        if (!shared.contains(index)) {
            copySet.push_back(index);
        }
    }

    // Stable, so entries with equal start times keep the order they were given in.
    std::vector<Entry> sorted = entries;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const Entry& a, const Entry& b) { return a.startTime < b.startTime; });
    const std::int64_t offsetFrames = frameCount(numerator, denominator, timelineOffset);
    std::int64_t total = 0;
    PlistArray anchored;
    for (std::size_t k = 0; k < sorted.size(); ++k) {
        const Entry& entry = sorted[k];
        const double start = entry.startTime + timelineOffset;
        // Start and end are each rounded from the full time instead of rounding the duration by
        // itself, so a caption that ends where the next begins meets it on the same frame. At
        // 1/25, start 1.03 and duration 0.5 give frames 26 to 38, so 12 frames, where 0.5 s alone
        // would round to 13.
        const std::int64_t startFrames = frameCount(numerator, denominator, start);
        std::int64_t endFrames = frameCount(numerator, denominator, start + entry.duration);
        if (k + 1 < sorted.size()) {
            endFrames =
                std::min(endFrames, frameCount(numerator, denominator, sorted[k + 1].startTime + timelineOffset));
        }
        // If the next entry starts on the same frame, the cut above leaves 0 frames, which becomes
        // 1.
        const std::int64_t frames = std::max<std::int64_t>(endFrames - startFrames, 1);
        // The first entry uses the pattern itself; the rest are copied from it in whatever state
        // the first fill left it.
        const ObjectIndex caption = k == 0 ? patternCaption : cloneObjects(objects, copySet).at(patternCaption);
        fillCaption(objects, caption, entry, startFrames, frames, numerator, denominator, format);
        anchored.push_back(makeUID(caption));
        // Measured from the timeline offset to the latest end. At 1/25 with an offset of 3600 s, a
        // caption of 50 frames starting at frame 90050 gives 90050 + 50 - 90000 = 100.
        total = std::max(total, startFrames + frames - offsetFrames);
    }

    // Replaces the template's own list, so the captions of other formats are no longer anchored.
    // Their objects stay in the list, since removing them would shift the indices others refer to.
    if (const auto anchoredItems = referenceUnder(objects, *landmarks.container, "anchoredItems")) {
        setKey(objects, *anchoredItems, "NS.objects", PlistValue(std::move(anchored)));
    }
    // The container's range starts at the offset and the sequence's at zero. For 100 frames at
    // 1/25 and an offset of 3600 s they read "{(90000/25),(100/25)}" and "{(0/1),(100/25)}".
    const std::int64_t totalValue = total * numerator;
    replaceReferenced(objects, *landmarks.container, "clippedRange",
                      PlistValue(timePairText(total, numerator, denominator, timelineOffset)));
    replaceReferenced(objects, *landmarks.sequence, "clippedRange",
                      PlistValue(timeText("0/1", totalValue, denominator)));
    // `objects` refers into the payload and must not be used after this move.
    return writePayload(std::move(payload));
}

}  // namespace vantrel::FCPCaptionPasteboardBuilder
