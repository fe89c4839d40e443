/*
 * Builds a keyed archive in memory as one flat list of objects that refer to each other by index,
 * then turns it into property-list bytes on request. The writer hands out an index only once an
 * object is appended, so the build runs from the leaves (attributes, strings, caption items) up to
 * the captions, the container and the sequence. The indices kept on the way fit the list as built:
 * replacing an object in place keeps them valid, while inserting or removing one shifts those
 * behind it.
 */
#include "Hosts/ExtensionResources/CaptionTemplateArchive.hpp"

#include "Hosts/ExtensionResources/TemplatePayload.hpp"

#include <cstdio>
#include <map>

namespace vantrel::ExtensionResources {

namespace {

// Appends objects and hands out their indices; class descriptions are made once per class name.
class ObjectListWriter {
public:
    // Takes position 0 for "$null", which keyed archives use for nil references, so the list has
    // to be empty here. The writer keeps a reference to the list, which must outlive it.
    explicit ObjectListWriter(PlistArray& objects) : objects_(objects) { add(PlistValue("$null")); }

    std::int64_t add(PlistValue value) {
        objects_.push_back(std::move(value));
        return static_cast<std::int64_t>(objects_.size() - 1);
    }

    // An archived object of the class: a dictionary whose "$class" refers to its description.
    std::int64_t addObject(const std::string& className, std::vector<std::string> ancestors,
                           std::vector<std::pair<std::string, PlistValue>> members) {
        PlistDictionary dictionary;
        // Runs before the object itself is appended, so a class met for the first time puts its
        // description just ahead of its first object: with 5 entries in the list, the description
        // gets index 5 and the object 6.
        dictionary.set("$class", uid(classDescription(className, std::move(ancestors))));
        for (auto& [key, value] : members) {
            dictionary.set(key, std::move(value));
        }
        return add(PlistValue(std::move(dictionary)));
    }

    // An empty element list still yields an object, with an empty "NS.objects", so its index can
    // be referred to like any other.
    std::int64_t addArray(const std::vector<std::int64_t>& elements) {
        return addObject("NSMutableArray", {"NSArray"}, {{"NS.objects", uids(elements)}});
    }

    // References have to be UID values; a plain integer would be read as a number and not
    // followed.
    static PlistValue uid(std::int64_t index) { return PlistValue(PlistUID{static_cast<std::uint64_t>(index)}); }
    static PlistValue uids(const std::vector<std::int64_t>& indices) {
        PlistArray list;
        for (const auto index : indices) {
            list.push_back(uid(index));
        }
        return PlistValue(std::move(list));
    }

    std::string nextPersistentID() {
        // Room for the 36 characters of an identifier and the terminating zero. The counter is
        // raised first, so the first identifier ends in 000000000001.
        char text[37];
        std::snprintf(text, sizeof text, "00000000-0000-4000-8000-%012d", ++persistentIDs_);
        return text;
    }

private:
    std::int64_t classDescription(const std::string& className, std::vector<std::string> ancestors) {
        // The first call for a name fixes its ancestors; a later call with different ones gets the
        // stored index and its list is ignored.
        if (auto found = classes_.find(className); found != classes_.end()) {
            return found->second;
        }
        PlistArray chain{PlistValue(className)};
        for (auto& ancestor : ancestors) {
            chain.push_back(PlistValue(std::move(ancestor)));
        }
        // The chain runs from the class itself to the root, for example "TimelineCaption",
        // "TimelineAnchoredObject", "NSObject".
        chain.push_back(PlistValue("NSObject"));
        PlistDictionary description;
        description.set("$classname", PlistValue(className));
        description.set("$classes", PlistValue(std::move(chain)));
        const auto index = add(PlistValue(std::move(description)));
        classes_.emplace(className, index);
        return index;
    }

    PlistArray& objects_;
    std::map<std::string, std::int64_t> classes_;
    int persistentIDs_ = 0;
};

}  // namespace

CaptionTemplateArchive makeCaptionTemplateArchive(const std::vector<std::string>& roles,
                                                  const CaptionTemplateOptions& options) {
    CaptionTemplateArchive archive;
    ObjectListWriter writer(archive.objects);
    using W = ObjectListWriter;

    // Keys and values pair up by position, so both lists must keep the same order: "NSFont" goes
    // with "Helvetica 48" and "NSColor" with "1 1 1 1".
    PlistArray attributeKeys{W::uid(writer.add(PlistValue("NSFont"))), W::uid(writer.add(PlistValue("NSColor")))};
    PlistArray attributeValues{W::uid(writer.add(PlistValue("Helvetica 48"))),
                               W::uid(writer.add(PlistValue("1 1 1 1")))};
    // Must be set before the first addItem call, which reads this index and the region string's.
    // All items refer to this one object, so editing it changes every caption text.
    archive.attributes = writer.addObject(
        "NSDictionary", {},
        {{"NS.keys", PlistValue(std::move(attributeKeys))}, {"NS.objects", PlistValue(std::move(attributeValues))}});
    archive.regionString = writer.add(PlistValue("bottom"));
    const auto rubyElement = writer.addObject("CaptionRuby", {}, {{"position", PlistValue(0)}});
    const auto captionArrayKey = writer.add(PlistValue("AVCaptionArray"));
    const auto encodedArrayKey = writer.add(PlistValue("FFEncodedAVCaptionArray"));

    // Appends one caption item with its parts and returns the item's index. Each call makes new
    // text, range and ruby list objects, so these can be edited for one item alone.
    auto addItem = [&](const std::string& text) {
        const auto textObject = options.archivedStrings ? writer.addObject("NSMutableString", {"NSString"},
                                                                           {{"NS.string", PlistValue(text)}})
                                                        : writer.add(PlistValue(text));
        const auto attributed = writer.addObject(
            "NSAttributedString", {}, {{"NSString", W::uid(textObject)}, {"NSAttributes", W::uid(archive.attributes)}});
        const auto rangeStart = writer.add(PlistValue("0/1"));
        const auto rangeLength = writer.add(PlistValue("2002/24000"));
        const auto timeRange = writer.addArray({rangeStart, rangeLength});
        // One entry per byte of the text, all naming the same ruby object: the 13 characters of
        // "Template text" give 13 equal references.
        std::vector<std::int64_t> rubyElements(text.size(), rubyElement);
        const auto ruby = writer.addArray(rubyElements);
        return writer.addObject("CaptionItem", {},
                                {{"attributedString", W::uid(attributed)},
                                 {"rubyText", W::uid(ruby)},
                                 {"cellX", PlistValue(11)},
                                 {"cellY", PlistValue(0)},
                                 {"timeRange", W::uid(timeRange)},
                                 {"regionString", W::uid(archive.regionString)}});
    };

    std::vector<std::int64_t> captionIndices;
    for (const auto& role : roles) {
        CaptionTemplateArchive::Caption caption;
        caption.role = role;
        std::vector<std::int64_t> arrayKeys{captionArrayKey};
        if (options.encodedItemArray) {
            arrayKeys.push_back(encodedArrayKey);
        }
        // Each key gets an item array with items of its own, so the encoded array never shares
        // items with the first one. With itemsPerArray at 0 the arrays exist but are empty.
        for (std::size_t a = 0; a < arrayKeys.size(); ++a) {
            std::vector<std::int64_t> items;
            for (int i = 0; i < options.itemsPerArray; ++i) {
                items.push_back(addItem("Template text"));
            }
            if (a == 0) {
                caption.items = items;
            }
            caption.itemArrays.push_back(writer.addArray(items));
        }
        // Item arrays were appended in the order of arrayKeys, which keeps each key beside its own
        // array.
        const auto captionsDictionary =
            writer.addObject("NSMutableDictionary", {"NSDictionary"},
                             {{"NS.keys", W::uids(arrayKeys)}, {"NS.objects", W::uids(caption.itemArrays)}});
        // The nested adds run before the outer object is appended, and identifiers are numbered in
        // that order: with one role the text block ends in 1, the caption in 2 and the sequence in
        // 3.
        caption.textBlock =
            writer.addObject("CaptionTextBlock", {},
                             {{"persistentID", W::uid(writer.add(PlistValue(writer.nextPersistentID())))},
                              {"avCaptionsDictionary", W::uid(captionsDictionary)}});
        const auto textBlocks = writer.addArray({caption.textBlock});
        caption.caption = writer.addObject("TimelineCaption", {"TimelineAnchoredObject"},
                                           {{"captionTextBlocks", W::uid(textBlocks)},
                                            {"roleUID", W::uid(writer.add(PlistValue(role)))},
                                            {"displayName", W::uid(writer.add(PlistValue("Template text")))},
                                            {"anchorPair", W::uid(writer.add(PlistValue("{(0/1),(86400314/24000)}")))},
                                            {"clippedRange", W::uid(writer.add(PlistValue("{(0/1),(2002/24000)}")))},
                                            {"persistentID", W::uid(writer.add(PlistValue(writer.nextPersistentID())))},
                                            {"lane", PlistValue(1)}});
        captionIndices.push_back(caption.caption);
        archive.captions.push_back(std::move(caption));
    }

    // Without roles this is an empty list, and the container and sequence are still built.
    archive.anchoredItems = writer.addArray(captionIndices);
    // The container's range starts at 86400314/24000, the same value that ends the anchor pair of
    // each caption; change them together.
    archive.container =
        writer.addObject("TimelineGap", {"TimelineAnchoredObject"},
                         {{"anchoredItems", W::uid(archive.anchoredItems)},
                          {"displayName", W::uid(writer.add(PlistValue("Gap")))},
                          {"clippedRange", W::uid(writer.add(PlistValue("{(86400314/24000),(2002/24000)}")))}});
    const auto containedItems = writer.addArray({archive.container});
    archive.sequence = writer.addObject("TimelineSequence", {},
                                        {{"containedItems", W::uid(containedItems)},
                                         {"clippedRange", W::uid(writer.add(PlistValue("{(0/1),(2002/24000)}")))},
                                         {"persistentID", W::uid(writer.add(PlistValue(writer.nextPersistentID())))}});

    // Needs the sequence's final index, as this becomes the archive's root.
    archive.archive = keyedArchiveKeys(archive.sequence);
    archive.outer = outerPayloadKeys("captions");
    return archive;
}

// Serializes the lists as they are now, so edits made to `objects` after the build are included.
std::vector<std::uint8_t> CaptionTemplateArchive::payload() const { return archivePayload(outer, archive, objects); }

void CaptionTemplateArchive::writeTemplate(const std::filesystem::path& bundle, const std::string& name) const {
    writeBundleFile(bundle, name + ".plist", payload());
}

}  // namespace vantrel::ExtensionResources
