/*
 * Answers what a timeline's shader, or each shader of a rack, offers: its lanes, labels, code and
 * on-screen-control keys, and the name and signatures of its link manifest. The rack-wide
 * functions take the entry ids from LumethRackEntryIDs, resolve the code of each entry, hand it to
 * the lane schema or the shader model, and scope the resulting keys to the entry. Nothing is
 * remembered here between calls. Key scoping is the shared rule: two entries can run the same
 * shader, and only the scope keeps their lanes apart.
 */
#include "Lumeth/Plugin/Shell/LumethSchemaQueries.hpp"

#include <cctype>
#include <map>

#include "Lumeth/Plugin/Core/LumethShaderSources.hpp"
#include "Lumeth/Plugin/ShaderLanguage/LumethLaneSchema.hpp"
#include "Lumeth/Plugin/ShaderLanguage/LumethLocalization.hpp"
#include "Lumeth/Plugin/ShaderModel/LumethDirectiveReaders.hpp"
#include "Lumeth/Plugin/ShaderModel/LumethRackKeys.hpp"
#include "Lumeth/Plugin/ShaderModel/LumethShaderModel.hpp"
#include "Lumeth/Plugin/ShaderModel/LumethSlotsGroup.hpp"
#include "Lumeth/Plugin/Shell/LumethPlugin.hpp"
#include "Platform/Text/RegularExpression.hpp"
#include "VantrelKit/QVOSCVisibility.hpp"
#include "VantrelKit/QVSlots.hpp"

namespace vantrel {
namespace {

// Used both to build the toggle keys and to detect a rack in LumethAvailableLanes, so both must
// keep using the same text.
constexpr const char* kRackScope = "~Rack";

// An empty key stays empty, because the optional references of a lane (palette group, visibility
// condition and so on) are empty when unused and must not turn into a key that names something.
void scopeKey(std::string& key, const std::string& entryID) {
    if (!key.empty()) key = LumethRackLaneKey(entryID, key);
}

}  // namespace

// Built as a slot key in the rack scope, the scope whose instances LumethAvailableLanes looks for
// to tell a rack from a single shader.
std::string LumethRackEnabledLaneKey(std::string_view entryID) {
    return QVSlotLaneKey(kRackScope, entryID.empty() ? std::string_view("0") : entryID, "Enabled");
}

QVLane LumethRackNewEnabledLane(std::string_view entryID, double value) {
    QVLane lane = QVLane::laneWithKey(LumethRackEnabledLaneKey(entryID), LumethLocalized("Enabled"));
    lane.valueType = 1;
    lane.isToggle = true;
    lane.integerValued = true;
    lane.animatable = true;
    // This is the lane's own flag and not the state of the toggle, which is the keypose inserted
    // below.
    lane.enabled = false;
    lane.componentMin = {0.0};
    lane.componentMax = {1.0};
    // The key differs per entry, so the toggles of two entries do not fall into one group.
    lane.groupKey = lane.key;
    lane.categoryKey = "Shader";
    lane.categorySymbol = "chevron.left.forwardslash.chevron.right";
    lane.insertKeypose(QVKeyPose::keyposeAtTime(0.0, {value}));
    return lane;
}

std::vector<std::string> LumethNumberedLabels(const std::vector<std::string>& labels) {
    std::map<std::string, long> seen;
    std::vector<std::string> numbered;
    numbered.reserve(labels.size());
    for (const std::string& label : labels) {
        // A label not met before starts at 0 in the map, so its first occurrence counts as 1 and
        // stays bare: A, A, A gives A, A 2, A 3.
        const long occurrence = ++seen[label];
        numbered.push_back(occurrence == 1 ? label : label + " " + std::to_string(occurrence));
    }
    return numbered;
}

std::vector<std::string> LumethRackEntryLabels(const QVTimeline* timeline) {
    return LumethRackEntryLabels(timeline, LumethRackEntryIDs(timeline));
}

// The result runs parallel to `entryIDs`, one label for each id even where the lane is missing;
// LumethAvailableLanes relies on this when it indexes by entry. Two unnamed entries give "Shader"
// and "Shader 2".
std::vector<std::string> LumethRackEntryLabels(const QVTimeline* timeline, const std::vector<std::string>& entryIDs) {
    const std::string shaderWord = LumethLocalized("Shader");
    std::vector<std::string> labels;
    for (const std::string& id : entryIDs) {
        const QVLane* lane = LumethShaderLaneForEntry(timeline, id);
        labels.push_back(lane && !lane->codeSaveName.empty() ? lane->codeSaveName : shaderWord);
    }
    return LumethNumberedLabels(labels);
}

std::string LumethShaderSourceFromTimeline(const QVTimeline* timeline, std::string_view entryID) {
    if (timeline) {
        const std::string key = LumethRackLaneKey(entryID.empty() ? "0" : entryID, "Lumeth");
        for (const QVLane& lane : timeline->lanes) {
            // A matching lane without code does not end the search; the default shader is returned
            // only after all lanes have been tried.
            if (lane.key == key && !lane.codeString.empty()) return lane.codeString;
        }
    }
    return std::string(LumethCustomDefaultShaderSource());
}

std::vector<QVLane> LumethAvailableLanes(std::string_view overrideSource, const nlohmann::json& audioTickets,
                                         QVTimeline* timeline, std::string_view rackEntryID) {
    const std::string selected = rackEntryID.empty() ? "0" : std::string(rackEntryID);
    const std::vector<std::string> ids = LumethRackEntryIDs(timeline);
    // A rack is told by its "Enabled" slots and not by the number of entries, so a rack with one
    // entry still gets its toggle and label. Ids and labels are read before the loop, because the
    // schema call inside it may change the timeline.
    const bool racked = timeline && !QVTimelineSlotInstanceIDs(*timeline, kRackScope).empty();
    const std::vector<std::string> labels = racked ? LumethRackEntryLabels(timeline) : std::vector<std::string>{};
    std::vector<QVLane> result;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        const std::string& id = ids[i];
        std::string code;
        // An empty override counts as no override, and the entry keeps the code of its lane.
        if (!overrideSource.empty() && id == selected) {
            code = std::string(overrideSource);
        } else if (const QVLane* lane = LumethShaderLaneForEntry(timeline, id)) {
            // The code is copied out before the schema call below, which may add to the timeline
            // that the lane pointer came from.
            code = lane->codeString;
        }
        if (code.empty()) code = std::string(LumethCustomDefaultShaderSource());
        std::vector<QVLane> lanes = LumethLaneSchemaForSource(code, audioTickets, timeline, id);
        // Entry "0" keeps the plain keys of the schema; the keys of the others are scoped.
        if (id != "0") {
            for (QVLane& lane : lanes) {
                scopeKey(lane.key, id);
                // The keys by which a lane refers to other lanes have to move with its own.
                // Otherwise a visibility condition in a later entry would look at the lane of
                // entry "0".
                for (std::string* key : {&lane.groupKey, &lane.paletteGroup, &lane.visibleWhenKey,
                                         &lane.visibleWhenOrKey, &lane.maxControllerKey}) {
                    scopeKey(*key, id);
                }
            }
        }
        if (!racked) {
            result.insert(result.end(), lanes.begin(), lanes.end());
            continue;
        }
        // Inserted after the scoping loop, since the toggle's key is scoped already and would be
        // scoped twice.
        lanes.insert(lanes.begin(), LumethRackNewEnabledLane(id, 1.0));
        for (QVLane& lane : lanes) {
            lane.layerKey = id;
            lane.layerLabel = labels[i];
            result.push_back(std::move(lane));
        }
    }
    return result;
}

std::vector<QVLane> LumethSlotPrototypeLanes(std::string_view source, std::string_view groupName) {
    const std::string code = source.empty() ? std::string(LumethCustomDefaultShaderSource()) : std::string(source);
    if (groupName.empty()) return {};
    const auto model = LumethShaderModel::modelForSource(code);
    const std::vector<LumethSlotsGroup>& groups = model->slotGroups();
    std::optional<std::size_t> wanted;
    for (std::size_t i = 0; i < groups.size(); ++i) {
        // There is no break, so a later group of the same name replaces an earlier match.
        if (groupName == std::string_view(groups[i].name)) wanted = i;
    }
    if (!wanted) return {};
    const std::map<std::string, std::size_t>& indexByUniform = model->slotGroupIndexByUniform();
    std::vector<QVLane> result;
    // Without a timeline the schema has nothing to add slot instances to, so this query leaves the
    // project unchanged.
    for (QVLane& lane : LumethLaneSchemaForSource(code, nullptr, nullptr, "0")) {
        const std::size_t* index = LumethLookupByLabelPrefix(std::string_view(lane.key), indexByUniform);
        // Compared by index and not by name, which leaves out the lanes of an earlier group with
        // the same name.
        if (index && *index == *wanted) result.push_back(std::move(lane));
    }
    return result;
}

// A rack of "Glow" and an unnamed entry gives "Glow > Shader". With fewer than two entries the
// separate path is needed, because an unnamed single shader shows the effect's name instead of the
// word "Shader".
std::string LumethLinkManifestDisplayName(const QVTimeline* timeline) {
    const std::vector<std::string> ids = LumethRackEntryIDs(timeline);
    if (ids.size() < 2) {
        if (timeline) {
            for (const QVLane& lane : timeline->lanes) {
                if (lane.key == "Lumeth" && !lane.codeSaveName.empty()) return lane.codeSaveName;
            }
        }
        return kLumethEffectName;
    }
    std::string joined;
    for (const std::string& label : LumethRackEntryLabels(timeline)) {
        if (!joined.empty()) joined += " > ";
        joined += label;
    }
    return joined;
}

std::string LumethLinkManifestLanesSignature(std::string_view timelineJSON, const nlohmann::json& audioTickets) {
    // Object keys are kept sorted by nlohmann::json, so tickets with equal content give the same
    // text whatever order they were inserted in.
    return std::string(timelineJSON) + "|" + audioTickets.dump();
}

// Adds the clip's start and duration to the lanes signature, so that moving or trimming a clip can
// change this one while the other stays equal.
std::string LumethLinkManifestPublishSignature(std::string_view timelineJSON, const nlohmann::json& audioTickets,
                                               double clipProjectStartSec, double effectDurSec) {
    return LumethLinkManifestLanesSignature(timelineJSON, audioTickets) + "|" + LumethFixed(clipProjectStartSec, 4) +
           "|" + LumethFixed(effectDurSec, 4);
}

std::vector<LumethOSCBlockRuntimeKeys> LumethOSCBlockRuntimeKeysForSource(std::string_view source,
                                                                         std::string_view rackEntryID) {
    std::vector<LumethOSCBlockRuntimeKeys> runtimes;
    if (source.empty()) return runtimes;
    const auto model = LumethShaderModel::modelForSource(source);
    const LumethOSCBlock* blocks = model->oscBlocks();
    for (std::int32_t i = 0; blocks && i < model->oscBlockCount(); ++i) {
        const LumethOSCBlock& block = blocks[i];
        const std::string name(block.name);
        const std::string binds(block.binds);
        const std::string primitive(block.primitive);
        if (name.empty() || binds.empty()) continue;
        // LumethOSCCompoundsForShaderSource treats whatever is neither a position nor a rotate as
        // a single element, so a primitive let through here gets that form unless it is given a
        // branch there.
        if (primitive != "point" && primitive != "position" && primitive != "ring" && primitive != "box" &&
            primitive != "rotate") {
            continue;
        }
        runtimes.push_back({primitive, std::string(block.axes), LumethRackLaneKey(rackEntryID, binds),
                            LumethRackLaneKey(rackEntryID, name)});
    }
    return runtimes;
}

LumethOSCCompounds LumethOSCCompoundsForShaderSource(std::string_view source, std::string_view rackEntryID) {
    LumethOSCCompounds compounds;
    for (const LumethOSCBlockRuntimeKeys& runtime : LumethOSCBlockRuntimeKeysForSource(source, rackEntryID)) {
        if (runtime.primitive == "position") {
            compounds.push_back({runtime.laneKey});
            // The lane and its path are separate compounds, so that each can be switched without
            // the other.
            compounds.push_back({runtime.laneKey + " Path"});
        } else if (runtime.primitive == "rotate") {
            std::string axes = runtime.axes;
            // Axes match in either case. The cast to unsigned char is needed because std::tolower
            // is undefined for negative values.
            for (char& c : axes) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            std::vector<std::string> compound{runtime.laneKey};
            // Walks X, Y, Z in fixed order, so the order in the directive does not matter: a lane
            // L with axes "zx" gives L, L.X, L.Z.
            for (const char axis : std::string("XYZ")) {
                const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(axis)));
                if (axes.find(lower) != std::string::npos) compound.push_back(runtime.laneKey + "." + axis);
            }
            // Only the lane itself is in the list, so no axis was recognised; the rotation is then
            // taken to be about Z.
            if (compound.size() == 1) compound.push_back(runtime.laneKey + ".Z");
            compounds.push_back(std::move(compound));
        } else {
            compounds.push_back({runtime.elementKey});
        }
    }
    return compounds;
}

LumethOSCCompounds LumethOSCCompoundsForRackTimeline(const QVTimeline* timeline,
                                                     const std::optional<std::string>& overrideCode,
                                                     std::string_view overrideEntryID) {
    const std::string entry = overrideEntryID.empty() ? std::string("0") : std::string(overrideEntryID);
    LumethOSCCompounds compounds;
    for (const std::string& id : LumethRackEntryIDs(timeline)) {
        // An override that is present but empty is used as it is and gives the entry no compounds,
        // while an entry without code in the timeline falls back to the default shader.
        const std::string source =
            overrideCode && id == entry ? *overrideCode : LumethShaderSourceFromTimeline(timeline, id);
        for (auto& compound : LumethOSCCompoundsForShaderSource(source, id)) compounds.push_back(std::move(compound));
    }
    return compounds;
}

std::vector<std::string> LumethOSCElementKeysForRackTimeline(const QVTimeline* timeline) {
    return QVOSCElementKeysForCompounds(LumethOSCCompoundsForRackTimeline(timeline, std::nullopt, {}));
}

}  // namespace vantrel
