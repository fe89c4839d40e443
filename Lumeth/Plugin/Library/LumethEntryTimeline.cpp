/*
 * Turns a library entry's source sections into editor tabs and timelines, carries a saved entry's
 * ID back into a timeline, and builds the metadata a publish sends. Functions that take a rack
 * entry share one addressing step: an empty ID becomes "0", and LumethRackLaneKey then gives the
 * exact key their code lane must have. Input timelines are never edited in place. Loading and
 * stamping work on a copy, and an empty optional tells the caller that there is no new timeline to
 * use.
 */
#include "Lumeth/Plugin/Library/LumethEntryTimeline.hpp"

#include <cmath>

#include <nlohmann/json.hpp>

#include "Lumeth/Plugin/Core/LumethShaderSources.hpp"
#include "Lumeth/Plugin/ShaderModel/LumethControlDefaults.hpp"
#include "Lumeth/Plugin/ShaderModel/LumethRackKeys.hpp"
#include "Lumeth/Plugin/ShaderModel/LumethShaderModel.hpp"
#include "Platform/Text/UnicodeText.hpp"
#include "VantrelKit/QVSlots.hpp"

namespace vantrel {

namespace {

// The order here is the order of the tabs. "Image" is absent because it travels separately, as the
// code lane's main text.
constexpr const char* kTabSections[] = {"Common", "Buffer A", "Buffer B", "Buffer C", "Buffer D"};

std::string sectionText(const LumethCatalogEntry& entry, const std::string& name) {
    const auto found = entry.sections.find(name);
    return found == entry.sections.end() ? std::string() : found->second;
}

std::string normalisedRackEntry(std::string_view entryID) { return entryID.empty() ? "0" : std::string(entryID); }

// The rack entry a lane belongs to and its key within that entry.
std::pair<std::string, std::string> rackEntryAndBaseKey(const QVLane& lane) {
    // A key that does not parse, or that parses with another scope, falls through to entry "0"
    // with its whole text as the base key.
    if (const auto parts = QVSlotParseLaneKey(lane.key); parts && parts->scope == kLumethRackScope) {
        return {parts->instanceID, parts->key};
    }
    return {"0", lane.key};
}

bool holdsDefaults(const QVLane& lane, const std::vector<double>& defaults) {
    // The count is tested first, so keyposes[0] exists when its time is read. A lane with two
    // keyposes fails even if both hold the defaults.
    if (lane.keyposes.size() != 1 || std::abs(lane.keyposes[0].time) > 1e-6) return false;
    const auto& values = lane.keyposes[0].values;
    if (values.size() != defaults.size()) return false;
    for (std::size_t i = 0; i < values.size(); ++i) {
        // With a default of 0.5, a value of 0.50005 still matches and 0.5002 does not.
        if (std::abs(values[i] - defaults[i]) > 1e-4) return false;
    }
    return true;
}

}  // namespace

std::vector<QVCodeTab> LumethEntryCodeTabs(const LumethCatalogEntry& entry) {
    std::vector<QVCodeTab> tabs;
    for (const char* name : kTabSections) {
        std::string code = sectionText(entry, name);
        if (!code.empty()) tabs.push_back({name, std::move(code)});
    }
    return tabs;
}

std::vector<QVCodeTab> LumethEditorSectionsForEntry(const LumethCatalogEntry& entry) {
    std::vector<QVCodeTab> sections{{"Image", sectionText(entry, "Image")}};
    // The loop keeps the returned vector alive until it ends, so moving the strings out of its
    // elements is sound.
    for (auto& tab : LumethEntryCodeTabs(entry)) sections.push_back({std::move(tab.name), std::move(tab.code)});
    return sections;
}

std::optional<QVTimeline> LumethTimelineLoadingEntry(const QVTimeline& timeline, const LumethCatalogEntry& entry,
                                                     std::string_view rackEntryID) {
    // Only an entry with no sections at all stops here; one that merely lacks "Image" goes on with
    // empty text.
    if (entry.sections.empty()) return std::nullopt;
    const std::string selected = normalisedRackEntry(rackEntryID);
    const std::string codeKey = LumethRackLaneKey(selected, kLumethCodeLaneKey);
    const std::string image = sectionText(entry, "Image");
    const std::vector<QVCodeTab> tabs = LumethEntryCodeTabs(entry);

    QVTimeline loaded = timeline;
    bool hasCodeLane = false;
    for (QVLane& lane : loaded.lanes) {
        if (lane.key != codeKey) continue;
        hasCodeLane = true;
        lane.codeString = image;
        // Assigning nullopt clears the tabs of the shader loaded before, which would otherwise
        // stay beside the new Image text.
        lane.codeTabs = tabs.empty() ? std::nullopt : std::optional(tabs);
        lane.codeSaveName = entry.name;
        lane.codeSaveID = entry.entryID;
    }
    if (!hasCodeLane) return std::nullopt;

    // The fallback serves only to find the controls; the code lane itself keeps the empty text.
    const std::string source = image.empty() ? std::string(LumethCustomDefaultShaderSource()) : image;
    const auto model = LumethShaderModel::modelForSource(source);
    for (QVLane& lane : loaded.lanes) {
        if (lane.valueType == kQVValueTypeCode) continue;
        const auto [owner, baseKey] = rackEntryAndBaseKey(lane);
        // Lanes are matched by owner before their key is looked up, since two rack entries can
        // hold a control of the same name.
        if (owner != selected || baseKey.empty()) continue;
        const auto defaults = LumethControlDefaultValues(*model, baseKey);
        if (!defaults || holdsDefaults(lane, *defaults)) continue;
        // Replaces the whole list, so a lane animated with three keyposes ends with one.
        lane.keyposes = {QVKeyPose::keyposeAtTime(0, *defaults)};
    }
    return loaded;
}

QVTimeline LumethThumbnailTimelineForEntry(const LumethCatalogEntry& entry) {
    QVTimeline timeline;
    QVLane code = QVLane::laneWithKey(std::string(kLumethCodeLaneKey), std::string(kLumethCodeLaneKey));
    code.valueType = kQVValueTypeCode;
    code.codeString = sectionText(entry, "Image");
    if (auto tabs = LumethEntryCodeTabs(entry); !tabs.empty()) code.codeTabs = std::move(tabs);
    timeline.lanes.push_back(std::move(code));
    for (const auto& [key, values] : entry.thumbnailValues) {
        if (key.empty() || values.empty()) continue;
        QVLane lane = QVLane::laneWithKey(key, key);
        lane.keyposes = {QVKeyPose::keyposeAtTime(0, values)};
        timeline.lanes.push_back(std::move(lane));
    }
    return timeline;
}

std::string LumethCurveDefaultsScope(const QVTimeline& timeline, std::string_view rackEntryID,
                                     std::string_view baseScope) {
    const std::string codeKey = LumethRackLaneKey(normalisedRackEntry(rackEntryID), kLumethCodeLaneKey);
    for (const QVLane& lane : timeline.lanes) {
        // A matching lane without a save ID does not end the search. Base scope "curves" and save
        // ID "A1" give "curves/A1".
        if (lane.key == codeKey && !lane.codeSaveID.empty()) return std::string(baseScope) + "/" + lane.codeSaveID;
    }
    return std::string(baseScope);
}

std::map<std::string, std::string> LumethSaveRequestSections(const std::vector<QVCodeTab>& sections) {
    std::map<std::string, std::string> saved;
    for (const auto& section : sections) {
        // A pair with empty text is skipped before the assignment, so it does not erase an earlier
        // one: "Image" with "a", then "Image" with "", saves "a".
        if (!section.name.empty() && !section.code.empty()) saved[section.name] = section.code;
    }
    return saved;
}

std::optional<QVTimeline> LumethTimelineStampingSaveID(const QVTimeline& timeline, std::string_view rackEntryID,
                                                       std::string_view saveID) {
    if (saveID.empty()) return std::nullopt;
    const std::string codeKey = LumethRackLaneKey(normalisedRackEntry(rackEntryID), kLumethCodeLaneKey);
    QVTimeline stamped = timeline;
    bool changed = false;
    for (QVLane& lane : stamped.lanes) {
        // A lane that already carries this ID does not count as a change, so stamping the same ID
        // twice returns nothing the second time.
        if (lane.key != codeKey || lane.codeSaveID == saveID) continue;
        lane.codeSaveID = std::string(saveID);
        changed = true;
    }
    if (!changed) return std::nullopt;
    return stamped;
}

std::string LumethPublishPreviewName(const std::map<std::string, std::string>& files) {
    constexpr const char* kDefaultPreview = "preview.jpg";
    if (files.contains(kDefaultPreview)) return kDefaultPreview;
    for (const auto& [name, contents] : files) {
        // The length test comes first because size() - 5 would wrap around for a shorter name. The
        // comparison is case-sensitive.
        const bool source = name.size() >= 5 && name.compare(name.size() - 5, 5, ".glsl") == 0;
        // The map iterates in key order: with "image.glsl" and "preview.png", the first is passed
        // over and the second returned.
        if (!source) return name;
    }
    return kDefaultPreview;
}

std::string LumethPublishMetadataJSON(const LumethCatalogEntry& entry, std::string_view author,
                                      const std::map<std::string, std::string>& files) {
    // nlohmann's object keeps its keys sorted.
    const nlohmann::json metadata = {{"author", trimWhitespaceAndNewlines(author)},
                                     {"category", entry.category.empty() ? "generator" : entry.category},
                                     {"id", entry.entryID},
                                     {"name", entry.name},
                                     {"preview", LumethPublishPreviewName(files)},
                                     {"version", entry.version}};
    // With its default arguments dump adds no whitespace, and it throws when a string is not valid
    // UTF-8.
    return metadata.dump();
}

}  // namespace vantrel
