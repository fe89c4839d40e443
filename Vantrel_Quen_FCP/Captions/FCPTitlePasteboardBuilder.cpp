/*
 * Turns groups of timed titles into a host payload by editing the object list of a template.
 * Settings common to the titles (role, effect, position) are written into the template's own title
 * objects first, because later titles are copies of those objects. Each group then becomes a run
 * of titles and gaps inside one storyline, and the overall ranges come last, since they need the
 * span of all the storylines. New objects are only ever appended, so indices handed out earlier
 * stay valid. The append helpers work out their references from the list's size and rely on their
 * exact push order.
 */
#include "Vantrel_Quen_FCP/Captions/FCPTitlePasteboardBuilder.hpp"

#include "Platform/Foundation/AtomicFile.hpp"
#include "Platform/Text/UnicodeText.hpp"
#include "Vantrel_Quen_FCP/FCPXML/FCPXMLNumbers.hpp"

#include <algorithm>
#include <iterator>
#include <limits>

namespace vantrel::FCPNativePasteboardBuilder {

namespace {

using Kind = PasteboardArchiveError::Kind;
namespace T = TitleTemplateObject;

// The template's position default, replaced where it stands.
constexpr std::string_view kDefaultPosition = "value=\"18.518518518518519\"";

// The set must include each object that cloneTitle looks up in its map (title, name, range,
// position and effect), because map.at throws for an index that was not copied.
std::vector<ObjectIndex> titleGroup() { return {std::begin(T::titleGroup), std::end(T::titleGroup)}; }

PlistArray references(const std::vector<ObjectIndex>& indices) {
    PlistArray list;
    list.reserve(indices.size());
    for (const ObjectIndex index : indices) {
        list.push_back(makeUID(index));
    }
    return list;
}

ObjectIndex append(PlistArray& objects, PlistValue value) {
    objects.push_back(std::move(value));
    return static_cast<ObjectIndex>(objects.size() - 1);
}

// The keyed-archive form of an array: elements are not embedded but listed as references under
// "NS.objects", next to a reference to the class description.
PlistDictionary archivedArray(ObjectIndex classIndex, const std::vector<ObjectIndex>& elements) {
    PlistDictionary array;
    array.set("$class", makeUID(classIndex));
    array.set("NS.objects", PlistValue(references(elements)));
    return array;
}

// Lane and anchor are set on the storyline that holds the title, so the title itself must not
// carry its own.
void removeAnchoring(PlistArray& objects, ObjectIndex title) {
    if (auto* dictionary = object(objects, title).get<PlistDictionary>()) {
        dictionary->erase("anchoredLane");
        dictionary->erase("anchorPair");
    }
}

// A keyed archive describes a class by its name and by its chain of classes, from the class itself
// up to NSObject.
PlistDictionary effectValueClass() {
    PlistDictionary description;
    description.set("$classname", "FFMotionEffectValue");
    description.set("$classes", PlistValue(PlistArray{"FFMotionEffectValue", "FFBaseDSObject", "FFModelObject",
                                                      "DSObject", "NSObject"}));
    return description;
}

// 48 frames at 1001/24000 give "{(0/1),(48048/24000)}".
std::string rangeFromZero(std::int64_t frames, std::int64_t numerator, std::int64_t denominator) {
    return "{(0/1),(" + std::to_string(frames * numerator) + "/" + std::to_string(denominator) + ")}";
}

// The build writes references to these objects without reading them; a template that lacks one
// would give the host an archive pointing past its object list.
void requireReferencedObjects(const PlistArray& objects) {
    // object() is called only for its bounds check, which throws indexOutOfRange; the result is
    // not needed.
    for (const ObjectIndex index : {T::arrayClass, T::effectValueArrayClass, T::gapClass, T::gapName, T::unclippedStart,
                                    T::videoProps, T::storylineClass}) {
        object(objects, index);
    }
    for (const ObjectIndex index : T::titleGroup) {
        object(objects, index);
    }
}

// An absent bundle and an unreadable file both raise templateMissing, and the message tells them
// apart.
std::string readOzmlResource(const std::optional<std::filesystem::path>& bundle) {
    if (!bundle) {
        throw PasteboardArchiveError(Kind::templateMissing, std::string("no resource bundle for ") + kTitleOzmlName);
    }
    const auto file = *bundle / (std::string(kTitleOzmlName) + ".xml");
    auto text = readFileContents(file);
    if (!text) {
        throw PasteboardArchiveError(Kind::templateMissing, "cannot read " + file.string());
    }
    return std::move(*text);
}

}  // namespace

// Leaves the object unchanged when it is not data, is not valid UTF-8 or has no complete value
// attribute. Only an index outside the list throws.
void setPositionValue(PlistArray& objects, ObjectIndex index, double y) {
    auto* data = object(objects, index).get<PlistData>();
    if (data == nullptr) {
        return;
    }
    std::string text(data->begin(), data->end());
    if (!isValidUTF8(text)) {
        return;
    }
    const std::string attribute = "value=\"" + FCPXMLNumbers::shortestText(y) + "\"";
    // The exact default is looked for first because the text may hold several value attributes.
    // Once it has been replaced, as in titles copied from an edited template, the last value
    // attribute is taken instead.
    if (const auto at = text.find(kDefaultPosition); at != std::string::npos) {
        text.replace(at, kDefaultPosition.size(), attribute);
    } else {
        const auto opening = text.rfind("value=\"");
        if (opening == std::string::npos) {
            return;
        }
        // 7 is the length of value=" and puts the search just past the opening quotation mark.
        const auto close = text.find('"', opening + 7);
        if (close == std::string::npos) {
            return;
        }
        // The count covers the closing quotation mark too, because the new attribute text brings
        // its own.
        text.replace(opening, close + 1 - opening, attribute);
    }
    *data = PlistData(text.begin(), text.end());
}

// Appends three objects in a row: the gap at n, its persistent ID at n + 1 and its range at n + 2.
// The references are written before their targets exist, so the push order must match these
// numbers.
ObjectIndex appendGap(PlistArray& objects, std::int64_t frames, std::int64_t numerator, std::int64_t denominator,
                      double offsetSeconds) {
    const auto n = static_cast<ObjectIndex>(objects.size());
    PlistDictionary gap;
    gap.set("$class", makeUID(T::gapClass));
    gap.set("aoFlagsMask", PlistValue(std::int64_t{-1}));
    gap.set("clippedRange", makeUID(n + 2));
    gap.set("displayName", makeUID(T::gapName));
    gap.set("hasAudio", PlistValue(std::int64_t{0}));
    gap.set("hasVideo", PlistValue(std::int64_t{0}));
    gap.set("persistentID", makeUID(n + 1));
    objects.push_back(PlistValue(std::move(gap)));
    objects.push_back(PlistValue(newPersistentID()));
    objects.push_back(PlistValue(timePairText(frames, numerator, denominator, offsetSeconds)));
    return n;
}

// Appends four objects: the entry at n, then its persistent ID, key and data at n + 1 to n + 3.
// The push order below has to follow these offsets.
ObjectIndex appendEffectValue(PlistArray& objects, ObjectIndex valueClass, const EffectValueEntry& value) {
    const auto n = static_cast<ObjectIndex>(objects.size());
    PlistDictionary entry;
    entry.set("$class", makeUID(valueClass));
    entry.set("data", makeUID(n + 3));
    entry.set("key", makeUID(n + 2));
    entry.set("persistentID", makeUID(n + 1));
    objects.push_back(PlistValue(std::move(entry)));
    objects.push_back(PlistValue(newPersistentID()));
    objects.push_back(PlistValue(value.key));
    objects.push_back(PlistValue(PlistData(value.data)));
    return n;
}

void setEffectValues(PlistArray& objects, ObjectIndex valueClass, ObjectIndex target,
                     const std::vector<EffectValueEntry>& values) {
    if (values.empty()) {
        return;
    }
    // Checks the target before anything is appended, so a bad index throws with the list
    // unchanged.
    object(objects, target);
    std::vector<ObjectIndex> entries;
    entries.reserve(values.size());
    for (const auto& value : values) {
        entries.push_back(appendEffectValue(objects, valueClass, value));
    }
    const ObjectIndex array = append(objects, PlistValue(archivedArray(T::effectValueArrayClass, entries)));
    // The target is looked up again here because the appends may have moved the list's storage,
    // which would leave an earlier pointer dangling.
    if (auto* effect = object(objects, target).get<PlistDictionary>()) {
        effect->set("effectValues", makeUID(array));
    }
}

ObjectIndex cloneTitle(PlistArray& objects, const std::string& displayName, const std::string& range,
                       const Style& style, ObjectIndex valueClass, const std::vector<EffectValueEntry>& values) {
    // The map leads from each template index to its copy. All edits below go through it, so the
    // template's own title keeps its name, range and values.
    const IndexMap map = cloneObjects(objects, titleGroup());
    object(objects, map.at(T::titleName)) = PlistValue(displayName);
    object(objects, map.at(T::titleRange)) = PlistValue(range);
    std::vector<ObjectIndex> copies;
    for (const ObjectIndex index : T::titleGroup) {
        copies.push_back(map.at(index));
    }
    // The copies still hold the identifiers of their sources at this point; without new ones two
    // titles would share a persistent ID.
    refreshPersistentIDs(objects, copies);
    setPositionValue(objects, map.at(T::position), style.yPositionPercent - 50);
    setEffectValues(objects, valueClass, map.at(T::effect), values);
    removeAnchoring(objects, map.at(T::title));
    return map.at(T::title);
}

// Appends five objects: the item array at n, the anchor range at n + 1, the storyline at n + 2,
// its name at n + 3 and its persistent ID at n + 4. The result is n + 2, the storyline itself, not
// the first object appended.
ObjectIndex appendStoryline(PlistArray& objects, const std::vector<ObjectIndex>& items, std::int64_t lane,
                            double anchorSeconds, std::int64_t numerator, std::int64_t denominator) {
    const auto n = static_cast<ObjectIndex>(objects.size());
    objects.push_back(PlistValue(archivedArray(T::arrayClass, items)));
    objects.push_back(PlistValue(rangeFromZero(frameCount(numerator, denominator, anchorSeconds), numerator, denominator)));
    PlistDictionary storyline;
    storyline.set("$class", makeUID(T::storylineClass));
    storyline.set("anchorPair", makeUID(n + 1));
    storyline.set("anchoredLane", PlistValue(lane));
    storyline.set("aoFlagsMask", PlistValue(std::int64_t{-1}));
    storyline.set("containedItems", makeUID(n));
    storyline.set("displayName", makeUID(n + 3));
    storyline.set("isSpine", PlistValue(true));
    storyline.set("persistentID", makeUID(n + 4));
    storyline.set("unclippedStart", makeUID(T::unclippedStart));
    storyline.set("videoProps", makeUID(T::videoProps));
    objects.push_back(PlistValue(std::move(storyline)));
    objects.push_back(PlistValue("Storyline"));
    objects.push_back(PlistValue(newPersistentID()));
    return n + 2;
}

std::optional<std::vector<std::uint8_t>> build(const std::vector<std::vector<TitleEntry>>& groups,
                                               const std::optional<std::vector<double>>& starts, const Style& style,
                                               const std::string& frameDuration,
                                               const std::optional<TemplateInfo>& templateInfo, double offsetSeconds,
                                               const std::vector<EffectValueEntry>& extraValues,
                                               const std::string& roleIdentifier) {
    return build(groups, starts, style, frameDuration, templateInfo, offsetSeconds, extraValues, roleIdentifier,
                 extensionBundle());
}

std::optional<std::vector<std::uint8_t>> build(const std::vector<std::vector<TitleEntry>>& groups,
                                               const std::optional<std::vector<double>>& starts, const Style& style,
                                               const std::string& frameDuration,
                                               const std::optional<TemplateInfo>& templateInfo, double offsetSeconds,
                                               const std::vector<EffectValueEntry>& extraValues,
                                               const std::string& roleIdentifier,
                                               const std::optional<std::filesystem::path>& templateBundle) {
    // Also true for an empty list of groups. It comes before the template is loaded, so a call
    // without titles returns nothing even where no bundle exists.
    if (std::all_of(groups.begin(), groups.end(), [](const auto& group) { return group.empty(); })) {
        return std::nullopt;
    }
    const auto [num, den] = parseFrameDuration(frameDuration);
    Payload payload = loadTemplate(templateBundle, kTitleTemplateName);
    PlistArray& objects = payload.objects;
    // Run before the first edit, so a template that is too short fails here instead of yielding
    // references with no target.
    requireReferencedObjects(objects);
    object(objects, T::role) = PlistValue(roleIdentifier);
    std::optional<std::string> baseOzml;
    if (templateInfo) {
        object(objects, T::effectFileURL) = PlistValue(templateInfo->fileURL);
        object(objects, T::effectID) = PlistValue(templateInfo->effectID);
    } else {
        // Read only without template information; whether baseOzml is set is what makes
        // entryEffectValues choose between its two routes.
        baseOzml = readOzmlResource(templateBundle);
    }
    // Must come before the first title is copied, like the role and effect settings above.
    setPositionValue(objects, T::position, style.yPositionPercent - 50);
    // One class description is appended and shared by the effect values of all titles.
    const ObjectIndex valueClass = append(objects, PlistValue(effectValueClass()));
    removeAnchoring(objects, T::title);
    const std::vector<EffectValueEntry> noExtraValues;
    const auto& extras = templateInfo ? extraValues : noExtraValues;

    std::int64_t minStart = std::numeric_limits<std::int64_t>::max();
    std::int64_t maxEnd = 0;
    std::vector<ObjectIndex> storylines;
    bool first = true;
    for (std::size_t g = 0; g < groups.size(); ++g) {
        // An empty group is skipped but still counts for the lane: with titles in groups 0 and 2
        // only, the storylines get lanes 1 and 3.
        if (groups[g].empty()) {
            continue;
        }
        std::vector<TitleEntry> sorted = groups[g];
        // The walk below needs ascending starts. Among equal starts the given order is kept and
        // the last one survives: the earlier title is cut at the next start, has no length left
        // and is dropped.
        std::stable_sort(sorted.begin(), sorted.end(),
                         [](const TitleEntry& a, const TitleEntry& b) { return a.startTime < b.startTime; });
        // The list of starts may be shorter than the groups; a group without one begins at its
        // first title. A start earlier than that title leaves room that becomes a leading gap.
        const double groupStart = starts && g < starts->size() ? (*starts)[g] : sorted.front().startTime;
        const std::int64_t groupFrame = frameCount(num, den, groupStart);
        std::int64_t pos = groupFrame;
        std::vector<ObjectIndex> items;
        bool hasTitle = false;
        for (std::size_t i = 0; i < sorted.size(); ++i) {
            const TitleEntry& entry = sorted[i];
            const std::int64_t startFrame = frameCount(num, den, entry.startTime);
            // For a title from 1 s to 2 s, a next start of 2.0005 s moves the end to 2.0005 s and
            // a next start of 1.5 s cuts it to 1.5 s, while one of 2.5 s leaves the end at 2 s.
            double end = entry.startTime + entry.duration;
            // Gaps under a millisecond close, and an overlap is cut at the next title.
            if (i + 1 < sorted.size() && sorted[i + 1].startTime - end < 0.001) {
                end = sorted[i + 1].startTime;
            }
            // The end is rounded as a point in time, not as start plus a rounded length, so titles
            // that touch share the same boundary frame and rounding does not add up along the row.
            const std::int64_t endFrame = frameCount(num, den, end);
            // A title of no length (or less) would reach the host as a broken clip: it is left out.
            if (endFrame <= startFrame) {
                // Nothing has been appended yet and pos stays put, so the time of a dropped title
                // falls into the gap before the next one.
                continue;
            }
            // pos is the frame where the previous item ended. With pos at 24 and a title starting
            // at frame 36, a gap of 12 frames goes in first.
            if (startFrame - pos >= 1) {
                items.push_back(appendGap(objects, startFrame - pos, num, den, offsetSeconds));
            }
            // The range begins at the offset for each title, not at its start time; its place in
            // the storyline follows from the items before it.
            const std::string range = timePairText(endFrame - startFrame, num, den, offsetSeconds);
            const auto values =
                entryEffectValues(entry, style, baseOzml, extras, templateInfo, offsetSeconds, num, den);
            ObjectIndex title = T::title;
            // The first title kept, in whichever group, fills the template's own title objects, so
            // no unused template title is left beside the copies.
            if (first) {
                object(objects, T::titleName) = PlistValue(entry.displayName);
                object(objects, T::titleRange) = PlistValue(range);
                refreshPersistentIDs(objects, titleGroup());
                setEffectValues(objects, valueClass, T::effect, values);
                first = false;
            } else {
                title = cloneTitle(objects, entry.displayName, range, style, valueClass, values);
            }
            items.push_back(title);
            pos = endFrame;
            hasTitle = true;
        }
        if (!hasTitle) {
            continue;
        }
        // Counts from the group's start, not from its first title, so a leading gap is part of the
        // span.
        minStart = std::min(minStart, groupFrame);
        maxEnd = std::max(maxEnd, pos);
        storylines.push_back(appendStoryline(objects, items, static_cast<std::int64_t>(g + 1),
                                             groupStart + offsetSeconds, num, den));
    }
    if (storylines.empty()) {
        return std::nullopt;
    }
    object(objects, T::storylines) = PlistValue(archivedArray(T::effectValueArrayClass, storylines));
    // Two storylines covering frames 24 to 120 and 48 to 240 give a span of 216 frames, from the
    // earliest start to the latest end.
    const std::int64_t span = maxEnd - minStart;
    object(objects, T::rangeFromZero) = PlistValue(rangeFromZero(span, num, den));
    object(objects, T::overallRange) = PlistValue(timePairText(span, num, den, offsetSeconds));
    // A single storyline is listed as the top-level item itself; with several, the template's
    // top-level list stays as it came.
    if (storylines.size() == 1) {
        if (auto* items = object(objects, T::topLevelItems).get<PlistDictionary>()) {
            items->set("NS.objects", PlistValue(references(storylines)));
        }
    }
    // These identifiers lie outside the title group, whose own were renewed when each title was
    // written. Renewing them keeps two builds from one template distinct.
    refreshPersistentIDs(objects, {std::begin(T::persistentIDs), std::end(T::persistentIDs)});
    return writePayload(std::move(payload));
}

// Keeps the template's own title, text and identifiers and changes only the role and the ranges.
// The ranges are fixed text, independent of any timeline's frame duration: a start of
// 21600000/6000, which is 3600 s, and a length of 1001/24000 s.
std::vector<std::uint8_t> probePayload(const std::optional<std::filesystem::path>& templateBundle) {
    Payload payload = loadTemplate(templateBundle, kTitleTemplateName);
    object(payload.objects, T::role) = PlistValue(kProbeRoleIdentifier);
    object(payload.objects, T::rangeFromZero) = PlistValue("{(0/1),(1001/24000)}");
    object(payload.objects, T::overallRange) = PlistValue("{(21600000/6000),(1001/24000)}");
    object(payload.objects, T::titleRange) = PlistValue("{(21600000/6000),(1001/24000)}");
    return writePayload(std::move(payload));
}

}  // namespace vantrel::FCPNativePasteboardBuilder
