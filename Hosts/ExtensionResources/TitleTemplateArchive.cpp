/*
 * Lays out a title template as a keyed archive whose objects sit at fixed, hand-assigned
 * positions, and writes it with a small XML text resource. Objects are first placed in a map by
 * number and refer to each other by those numbers, so they can be assigned in any order. A final
 * pass turns the map into a gapless list in which each position equals its number. Code that edits
 * the list relies on these positions, so renumbering means changing every reference as well.
 */
#include "Hosts/ExtensionResources/TitleTemplateArchive.hpp"

#include "Hosts/ExtensionResources/TemplatePayload.hpp"

#include <map>

namespace vantrel::ExtensionResources {

namespace {

PlistValue uid(std::int64_t index) { return PlistValue(PlistUID{static_cast<std::uint64_t>(index)}); }

// Unlike a writer that looks classes up by name, this takes the position of the class description
// directly, which may be filled in later than the object that refers to it.
PlistValue object(std::int64_t classIndex, std::vector<std::pair<std::string, PlistValue>> members) {
    PlistDictionary dictionary;
    dictionary.set("$class", uid(classIndex));
    for (auto& [key, value] : members) {
        dictionary.set(key, std::move(value));
    }
    return PlistValue(std::move(dictionary));
}

// The class index chooses the array kind: 38 makes an NSMutableArray, 61 an NSArray.
PlistValue archivedArray(std::int64_t classIndex, const std::vector<std::int64_t>& elements) {
    PlistArray list;
    for (const auto element : elements) {
        list.push_back(uid(element));
    }
    return object(classIndex, {{"NS.objects", PlistValue(std::move(list))}});
}

PlistValue classDescription(const std::string& name, std::vector<std::string> ancestors) {
    PlistArray chain{PlistValue(name)};
    for (auto& ancestor : ancestors) {
        chain.push_back(PlistValue(std::move(ancestor)));
    }
    chain.push_back(PlistValue("NSObject"));
    PlistDictionary description;
    description.set("$classname", PlistValue(name));
    description.set("$classes", PlistValue(std::move(chain)));
    return PlistValue(std::move(description));
}

// Stores the characters as raw data and not as a property-list string, so a reader has to decode
// the bytes to get the text.
PlistValue text(const std::string& bytes) { return PlistValue(PlistData(bytes.begin(), bytes.end())); }

}  // namespace

TitleTemplateArchive makeTitleTemplateArchive() {
    std::map<std::int64_t, PlistValue> at;
    // Position 0 is the nil reference of a keyed archive and must stay "$null".
    at[0] = PlistValue("$null");
    // The root: the index passed to keyedArchiveKeys below has to match this position.
    at[1] = object(2, {{"containedItems", uid(4)},
                       {"clippedRange", uid(8)},
                       {"displayName", uid(5)},
                       {"persistentID", uid(6)}});
    at[2] = classDescription("FFAnchoredSequence", {"FFAnchoredCollection"});
    at[4] = archivedArray(38, {9});
    at[5] = PlistValue("Project");
    at[6] = PlistValue("0A0A0A0A-0000-4000-8000-000000000006");
    at[7] = classDescription("FFAnchoredGapGeneratorComponent", {});
    at[8] = PlistValue("{(0/1),(2002/24000)}");
    // The gap's range (13) starts at 86400314/24000, which is also where the title's own range
    // (19) starts and the value that ends its anchor pair (20). Moving the title means keeping the
    // three in step.
    at[9] = object(7, {{"anchoredItems", uid(14)},
                       {"displayName", uid(12)},
                       {"clippedRange", uid(13)},
                       {"persistentID", uid(11)}});
    at[11] = PlistValue("0a0a0a0a-0000-4000-8000-000000000011");
    at[12] = PlistValue("Gap");
    at[13] = PlistValue("{(86400314/24000),(2002/24000)}");
    at[14] = archivedArray(61, {15});
    // The title is the hub of the template: its position is reached through 21 to 54, its effect
    // through 22, and its text through 41, 45, 46 and 48 to the list holding 51 and 52.
    at[15] = object(18, {{"persistentID", uid(16)},
                         {"displayName", uid(17)},
                         {"clippedRange", uid(19)},
                         {"anchorPair", uid(20)},
                         {"anchoredLane", PlistValue(1)},
                         {"videoProps", uid(21)},
                         {"effect", uid(22)},
                         {"text", uid(41)},
                         {"roleUID", uid(59)},
                         {"metadata", uid(83)}});
    at[16] = PlistValue("0A0A0A0A-0000-4000-8000-000000000016");
    at[17] = PlistValue("Basic Title");
    at[18] = classDescription("FFAnchoredTitle", {"FFAnchoredComponent"});
    at[19] = PlistValue("{(86400314/24000),(2002/24000)}");
    at[20] = PlistValue("{(0/1),(86400314/24000)}");
    // The transform is a nested object, while the position is the data at 54, so the two are
    // edited in different ways.
    at[21] = object(25, {{"transform", uid(31)}, {"position", uid(54)}});
    at[22] = object(28, {{"effectID", uid(27)},
                         {"fileURL", uid(24)},
                         {"persistentID", uid(23)},
                         {"effectValues", uid(26)},
                         {"channels", uid(32)}});
    at[23] = PlistValue("0A0A0A0A-0000-4000-8000-000000000023");
    at[24] = PlistValue(TitleTemplateArchive::kTemplateFileURL);
    at[25] = classDescription("FFModelObject", {});
    // An empty list, so the key exists and can be given entries without adding it.
    at[26] = archivedArray(61, {});
    at[27] = PlistValue(TitleTemplateArchive::kTemplateEffectID);
    at[28] = classDescription("FFMotionEffect", {"FFEffect"});
    at[31] = object(25, {{"scale", PlistValue(1.0)}});
    // The effect's channels nest through 33 and 37 down to the name "Text" at 40.
    at[32] = object(25, {{"child", uid(33)}});
    at[33] = object(25, {{"child", uid(37)}});
    at[37] = object(25, {{"name", uid(40)}});
    at[38] = classDescription("NSMutableArray", {"NSArray"});
    at[40] = PlistValue("Text");
    at[41] = object(25, {{"value", uid(45)}});
    at[45] = object(25, {{"next", uid(46)}});
    at[46] = object(25, {{"items", uid(48)}});
    at[48] = archivedArray(38, {51, 52});
    at[51] = PlistValue("0A0A0A0A-0000-4000-8000-000000000051");
    at[52] = PlistValue("Channel");
    at[54] = text("<parameter name=\"Position\" id=\"1\"><curve value=\"18.518518518518519\"/></parameter>");
    at[59] = PlistValue(TitleTemplateArchive::kTemplateRole);
    at[61] = classDescription("NSArray", {});
    at[62] = classDescription("FFAnchoredGapGeneratorComponent", {"FFAnchoredComponent"});
    at[66] = PlistValue("{(0/1),(0/1)}");
    at[67] = object(25, {{"fieldDominance", PlistValue(0)}});
    at[83] = object(25, {{"note", uid(84)}});
    at[84] = PlistValue("metadata");
    at[87] = classDescription("FFAnchoredCollection", {"FFAnchoredObject"});

    TitleTemplateArchive archive;
    // Fills every gap with a placeholder such as "unused 3", so that list position and number
    // agree; leaving one out would shift all later references by one. The bound must be raised
    // together with the highest number in use, 87, or objects beyond it are dropped.
    for (std::int64_t i = 0; i < 88; ++i) {
        const auto found = at.find(i);
        archive.objects.push_back(found != at.end() ? found->second : PlistValue("unused " + std::to_string(i)));
    }
    // The same 1 as the sequence's position above.
    archive.archive = keyedArchiveKeys(1);
    archive.outer = outerPayloadKeys("titles");
    return archive;
}

std::vector<std::uint8_t> TitleTemplateArchive::payload() const { return archivePayload(outer, archive, objects); }

void TitleTemplateArchive::writeTemplate(const std::filesystem::path& bundle, const std::string& name) const {
    writeBundleFile(bundle, name + ".plist", payload());
}

// The size 63 stands in both the default and the value attribute, so a replacement has to decide
// which of them it means.
std::string basicTitleOzml() {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE ozxmlscene>\n<ozml version=\"5.14\">\n"
           "<parameter name=\"Text\" id=\"999166633\">\n"
           "\t<text>Hello World</text>\n"
           "\t<style><font>Helvetica</font><parameter name=\"Size\" id=\"3\" default=\"63\" value=\"63\"/></style>\n"
           "</parameter>\n</ozml>\n";
}

// The two files are written one after the other, and an exception from the second leaves the first
// in place.
void writeTitleResources(const std::filesystem::path& bundle) {
    makeTitleTemplateArchive().writeTemplate(bundle, "BasicTitleTemplate");
    const std::string ozml = basicTitleOzml();
    // Copies the characters without a terminating zero, so the file ends with the last newline.
    writeBundleFile(bundle, "BasicTitleOzml.xml", std::vector<std::uint8_t>(ozml.begin(), ozml.end()));
}

}  // namespace vantrel::ExtensionResources
