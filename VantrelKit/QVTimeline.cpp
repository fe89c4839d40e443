/*
 * Converts timelines to compact JSON text and back, and adds lane lookup, a check for the basic
 * tab and a copy-and-edit helper. Writing goes from timeline to lane to keypose to interval and
 * snapshot, and reading follows the same path with a decoder matching each encoder, so a change on
 * one side needs its counterpart on the other. Lane properties are mostly written when they differ
 * from a default lane, and reading starts from such a lane and overwrites what it finds well
 * formed. Damage near the root rejects the whole text, while damage further down costs a property,
 * a point list or a keypose.
 */
#include "VantrelKit/QVTimeline.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace vantrel {
namespace {

using nlohmann::json;

// Pairs a JSON name with a pointer to a QVLane member of type T. encodeLane and decodeLane walk
// the same tables, so one new row makes a property both written and read. Changing a name in a row
// makes reading ignore the property in text stored under the former name, which then falls back to
// its default.
template <typename T>
struct Field {
    const char* name;
    T QVLane::*member;
};

// The lane properties that are stored, by their JSON names. Hooks and seed providers are attached
// at run time and never stored.
const Field<std::string> kStringFields[] = {
    {"category_key", &QVLane::categoryKey},
    {"category_symbol", &QVLane::categorySymbol},
    {"group_key", &QVLane::groupKey},
    {"palette_group", &QVLane::paletteGroup},
    {"visible_when_key", &QVLane::visibleWhenKey},
    {"visible_when_or_key", &QVLane::visibleWhenOrKey},
    {"max_controller_key", &QVLane::maxControllerKey},
    {"layer_key", &QVLane::layerKey},
    {"layer_label", &QVLane::layerLabel},
    {"layer_symbol", &QVLane::layerSymbol},
    {"unknown_value_badge", &QVLane::unknownValueBadge},
    {"code", &QVLane::codeString},
    {"code_save_name", &QVLane::codeSaveName},
    {"code_save_id", &QVLane::codeSaveID},
    {"code_save_name_placeholder", &QVLane::codeSaveNamePlaceholder},
    {"link_expression", &QVLane::linkExpression},
};

// A flag is written when it differs from the default lane, whichever way that default points.
// Changing a default in QVLane therefore changes what already stored text means wherever the flag
// was left out.
const Field<bool> kBoolFields[] = {
    {"enabled", &QVLane::enabled},
    {"animatable", &QVLane::animatable},
    {"locked", &QVLane::locked},
    {"integer_valued", &QVLane::integerValued},
    {"is_toggle", &QVLane::isToggle},
    {"seed_field", &QVLane::seedField},
    {"auto_sizes_component_labels", &QVLane::autoSizesComponentLabels},
    {"aspect_linkable", &QVLane::aspectLinkable},
    {"aspect_linked", &QVLane::aspectLinked},
    {"components_scale_with_media", &QVLane::componentsScaleWithMedia},
    {"spatial_curvable", &QVLane::spatialCurvable},
    {"position_path_driven", &QVLane::positionPathDriven},
    {"osc_edited_only", &QVLane::oscEditedOnly},
    {"gradient_shows_type_angle", &QVLane::gradientShowsTypeAngle},
    {"drop_down", &QVLane::isDropDown},
    {"multiple_choice", &QVLane::multipleChoice},
    {"wraps_choice_pills", &QVLane::wrapsChoicePills},
    {"is_palette", &QVLane::isPalette},
    {"owner_scoped", &QVLane::ownerScoped},
    {"code_savable", &QVLane::codeSavable},
    {"code_hides_title", &QVLane::codeHidesTitle},
};

// These are compared with the default before being made finite. A NaN is unequal to everything, so
// it counts as changed and is stored as 0.
const Field<double> kDoubleFields[] = {
    {"scrub_step", &QVLane::scrubStep},
    {"last_known_clip_duration", &QVLane::lastKnownClipDuration},
};

// Lists are left out when empty instead of being compared with the default lane. On reading, one
// item that is no number makes the whole list count as unreadable, and the member keeps its
// default.
const Field<std::vector<double>> kNumberListFields[] = {
    {"component_min", &QVLane::componentMin},
    {"component_max", &QVLane::componentMax},
    {"slider_min", &QVLane::sliderMin},
    {"slider_max", &QVLane::sliderMax},
    {"choice_values", &QVLane::choiceValues},
    {"visible_when_values", &QVLane::visibleWhenValues},
    {"visible_when_or_values", &QVLane::visibleWhenOrValues},
    {"max_values_per_controller", &QVLane::maxValuesPerController},
};

// The same rules as for the number lists apply here, with strings as items. No length limit is
// passed when these are read.
const Field<std::vector<std::string>> kTextListFields[] = {
    {"component_labels", &QVLane::componentLabels},
    {"component_units", &QVLane::componentUnits},
    {"choice_labels", &QVLane::choiceLabels},
    {"choice_icons", &QVLane::choiceIcons},
    {"code_tab_catalog", &QVLane::codeTabCatalog},
    {"code_directive_keywords", &QVLane::codeDirectiveKeywords},
    {"code_directive_kinds", &QVLane::codeDirectiveKinds},
};

// JSON has no form for NaN or infinity, and the library would write null in their place. A null
// inside a number list would make readNumberList refuse the entire list later, so 0 is stored
// instead.
double finiteOrZero(double value) { return std::isfinite(value) ? value : 0.0; }

// Replaces non-finite items instead of dropping them, so that the others keep their index: {1,
// NaN, 3} becomes [1, 0, 3].
json numberList(const std::vector<double>& values) {
    json list = json::array();
    for (double value : values) {
        list.push_back(finiteOrZero(value));
    }
    return list;
}

// All or nothing, because callers give meaning to an item's position and a skipped item would
// shift those after it. [1, "a", 3] gives nothing, while [] gives an empty list, which callers can
// tell from a failure.
std::optional<std::vector<double>> readNumberList(const json& value) {
    if (!value.is_array()) {
        return std::nullopt;
    }
    std::vector<double> numbers;
    numbers.reserve(value.size());
    for (const json& item : value) {
        if (!item.is_number()) {
            return std::nullopt;
        }
        numbers.push_back(item.get<double>());
    }
    return numbers;
}

// The texts of an array of strings, at most `limit` of them (the first ones); nothing when the
// value is no array or an item it keeps is no string.
std::optional<std::vector<std::string>> readTextList(const json& value,
                                                     std::size_t limit = std::numeric_limits<std::size_t>::max()) {
    if (!value.is_array()) {
        return std::nullopt;
    }
    std::vector<std::string> texts;
    // Bounded by the limit too, so that a huge array in the text does not reserve more room than
    // will be used.
    texts.reserve(std::min(value.size(), limit));
    for (const json& item : value) {
        // Tested before the item's type, so items beyond the limit can neither be kept nor make
        // the list fail. With a limit of 32, a number in place 33 does no harm.
        if (texts.size() == limit) {
            break;
        }
        if (!item.is_string()) {
            return std::nullopt;
        }
        texts.push_back(item.get<std::string>());
    }
    return texts;
}

// Each point becomes a flat array of seven numbers: position, in handle, out handle and type.
// decodeSnapshot reads them back by index, so the order here is part of the stored format. The two
// optional lists are left out when empty.
json encodeSnapshot(const QVMorphSnapshot& snapshot) {
    json points = json::array();
    for (const QVBezierPoint& p : snapshot.points) {
        points.push_back({p.position.x, p.position.y, p.inHandle.x, p.inHandle.y, p.outHandle.x, p.outHandle.y, p.type});
    }
    json object = {{"points", points}, {"closed", snapshot.closed}};
    if (!snapshot.contourStarts.empty()) {
        object["contour_starts"] = snapshot.contourStarts;
    }
    if (!snapshot.cornerRadii.empty()) {
        object["corner_radii"] = snapshot.cornerRadii;
    }
    return object;
}

// Gives null when the value is no object or a point is malformed. decodeKeypose then keeps the
// keypose without geometry. An object without a "points" array still gives a snapshot, one with no
// points.
QVMorphSnapshotRef decodeSnapshot(const json& object) {
    if (!object.is_object()) {
        return nullptr;
    }
    auto snapshot = std::make_shared<QVMorphSnapshot>();
    if (auto points = object.find("points"); points != object.end() && points->is_array()) {
        for (const json& item : *points) {
            const auto numbers = readNumberList(item);
            // One bad point rejects the snapshot instead of being skipped, since contour starts
            // and corner radii refer to points by index and would otherwise land on the wrong
            // ones.
            if (!numbers || numbers->size() != 7) {
                return nullptr;
            }
            const auto& n = *numbers;
            snapshot->points.push_back(QVBezierPoint{{static_cast<float>(n[0]), static_cast<float>(n[1])},
                                                     {static_cast<float>(n[2]), static_cast<float>(n[3])},
                                                     {static_cast<float>(n[4]), static_cast<float>(n[5])},
                                                     static_cast<std::int32_t>(n[6])});
        }
    }
    if (auto closed = object.find("closed"); closed != object.end() && closed->is_boolean()) {
        snapshot->closed = closed->get<bool>();
    }
    // Must follow the reading of the points, because a start is an index into them. Starts out of
    // range are dropped one by one: with 4 points, 0 and 3 are kept while -1 and 4 are not. A
    // fraction is cut off, so 2.5 becomes 2.
    if (auto starts = readNumberList(object.value("contour_starts", json::array()))) {
        for (double start : *starts) {
            if (start >= 0 && start < static_cast<double>(snapshot->points.size())) {
                snapshot->contourStarts.push_back(static_cast<std::uint32_t>(start));
            }
        }
    }
    if (auto radii = readNumberList(object.value("corner_radii", json::array()))) {
        // Radii go with points by position, so a list of another length is dropped as a whole.
        // After decoding, cornerRadii is either empty or exactly as long as points.
        if (radii->size() == snapshot->points.size()) {
            for (double radius : *radii) {
                snapshot->cornerRadii.push_back(static_cast<float>(radius));
            }
        }
    }
    return snapshot;
}

}  // namespace

// The first four members are written in any case. The curve and modulation numbers are stored as
// they are, and the fractional ones are made finite first.
json QVIntervalToJSON(const QVInterval& interval) {
    json object = {{"curve", interval.curve},
                   {"endpoints_linked", interval.endpointsLinked},
                   {"intensity", finiteOrZero(interval.intensity)},
                   {"frequency", finiteOrZero(interval.frequency)}};
    // With modulation 0 the other three modulation members are not stored, even if they were set.
    // They come back as the defaults of a new QVInterval.
    if (interval.modulation != 0) {
        object["modulation"] = interval.modulation;
        object["modulation_intensity"] = finiteOrZero(interval.modulationIntensity);
        object["modulation_frequency"] = finiteOrZero(interval.modulationFrequency);
        object["modulation_linked"] = interval.modulationLinked;
    }
    return object;
}

// Members of the wrong type count as missing, as the agent reads them.
QVInterval QVIntervalFromJSON(const json& object) {
    // The new interval supplies the fallbacks: each member's own initial value is passed to the
    // reader that may replace it, so the defaults are defined in QVInterval alone.
    QVInterval interval;
    // Reads through double, so a number written as 2.0 is accepted as 2 and 2.7 is cut to 2.
    auto integer = [&object](const char* name, int fallback) {
        auto found = object.find(name);
        return found != object.end() && found->is_number() ? static_cast<int>(found->get<double>()) : fallback;
    };
    auto number = [&object](const char* name, double fallback) {
        auto found = object.find(name);
        return found != object.end() && found->is_number() ? found->get<double>() : fallback;
    };
    // Takes real JSON booleans. A 1 or the text "true" counts as missing.
    auto flag = [&object](const char* name, bool fallback) {
        auto found = object.find(name);
        return found != object.end() && found->is_boolean() ? found->get<bool>() : fallback;
    };
    interval.curve = integer("curve", interval.curve);
    interval.endpointsLinked = flag("endpoints_linked", interval.endpointsLinked);
    interval.intensity = number("intensity", interval.intensity);
    interval.frequency = number("frequency", interval.frequency);
    interval.modulation = integer("modulation", interval.modulation);
    interval.modulationIntensity = number("modulation_intensity", interval.modulationIntensity);
    interval.modulationFrequency = number("modulation_frequency", interval.modulationFrequency);
    interval.modulationLinked = flag("modulation_linked", interval.modulationLinked);
    return interval;
}

namespace {

// "time", "values" and "outgoing" are present in every keypose, the last one as null when no
// interval follows. Geometry, lock and path handles appear when set, and decodeKeypose treats
// their absence as unset.
json encodeKeypose(const QVKeyPose& keypose) {
    json object = {{"time", finiteOrZero(keypose.time)},
                   {"values", numberList(keypose.values)},
                   {"outgoing", keypose.outgoing ? QVIntervalToJSON(*keypose.outgoing) : json(nullptr)}};
    if (keypose.geometrySnapshot) {
        object["geometry"] = encodeSnapshot(*keypose.geometrySnapshot);
    }
    // With none already excluded, whatever is not start is written as "end". A further lock kind
    // would need its own name here and in decodeKeypose.
    if (keypose.durationLock != QVDurationLock::none) {
        object["duration_lock"] = keypose.durationLock == QVDurationLock::start ? "start" : "end";
    }
    if (keypose.spatialIn) {
        object["spatial_in"] = numberList({keypose.spatialIn->begin(), keypose.spatialIn->end()});
    }
    if (keypose.spatialOut) {
        object["spatial_out"] = numberList({keypose.spatialOut->begin(), keypose.spatialOut->end()});
    }
    return object;
}

// Requires a numeric "time" and a readable "values" list, and gives nothing without them, upon
// which decodeLane skips the keypose. Everything else is optional, and a malformed part is ignored
// without losing the keypose. The time is taken as it stands, with no clamping to the clip.
std::optional<QVKeyPose> decodeKeypose(const json& object) {
    if (!object.is_object()) {
        return std::nullopt;
    }
    auto time = object.find("time");
    auto values = object.find("values");
    if (time == object.end() || !time->is_number() || values == object.end()) {
        return std::nullopt;
    }
    auto numbers = readNumberList(*values);
    if (!numbers) {
        return std::nullopt;
    }
    QVKeyPose keypose = QVKeyPose::keyposeAtTime(time->get<double>(), std::move(*numbers));
    // A null or a value of another type leaves the keypose without an interval, which matches the
    // null that encodeKeypose writes.
    if (auto outgoing = object.find("outgoing"); outgoing != object.end() && outgoing->is_object()) {
        keypose.outgoing = QVIntervalFromJSON(*outgoing);
    }
    if (auto geometry = object.find("geometry"); geometry != object.end()) {
        keypose.geometrySnapshot = decodeSnapshot(*geometry);
    }
    // Any text other than the two names leaves the lock as keyposeAtTime set it.
    if (auto lock = object.find("duration_lock"); lock != object.end() && lock->is_string()) {
        if (*lock == "start") {
            keypose.durationLock = QVDurationLock::start;
        } else if (*lock == "end") {
            keypose.durationLock = QVDurationLock::end;
        }
    }
    // A path handle is two numbers; anything else leaves that side straight.
    auto handle = [&](const char* name) -> std::optional<std::array<double, 2>> {
        const auto found = object.find(name);
        if (found == object.end()) return std::nullopt;
        const auto numbers = readNumberList(*found);
        if (!numbers || numbers->size() != 2) return std::nullopt;
        return std::array{(*numbers)[0], (*numbers)[1]};
    };
    keypose.spatialIn = handle("spatial_in");
    keypose.spatialOut = handle("spatial_out");
    return keypose;
}

// Key, label and keyposes are written for every lane, even when empty. The remaining properties
// are written when they carry something beyond their default or empty state, which keeps the text
// short.
json encodeLane(const QVLane& lane) {
    // The yardstick for what may be left out, built once. It has to be the same kind of lane that
    // decodeLane starts from, or an omitted property would come back with another value.
    static const QVLane defaults;
    json object = {{"key", lane.key}, {"label", lane.label}};
    if (lane.valueType != defaults.valueType) {
        object["value_type"] = lane.valueType;
    }
    // The two masks are compared with 0 instead of the default lane. Leaving them out is lossless
    // as long as a new QVLane holds 0 in both.
    if (lane.templateScopeMask != 0) {
        object["template_scope_mask"] = lane.templateScopeMask;
    }
    if (lane.visibleWhenBitMask != 0) {
        object["visible_when_bit_mask"] = lane.visibleWhenBitMask;
    }
    for (const auto& field : kStringFields) {
        if (lane.*field.member != defaults.*field.member) {
            object[field.name] = lane.*field.member;
        }
    }
    for (const auto& field : kBoolFields) {
        if (lane.*field.member != defaults.*field.member) {
            object[field.name] = lane.*field.member;
        }
    }
    for (const auto& field : kDoubleFields) {
        if (lane.*field.member != defaults.*field.member) {
            object[field.name] = finiteOrZero(lane.*field.member);
        }
    }
    for (const auto& field : kNumberListFields) {
        if (!(lane.*field.member).empty()) {
            object[field.name] = numberList(lane.*field.member);
        }
    }
    for (const auto& field : kTextListFields) {
        if (!(lane.*field.member).empty()) {
            object[field.name] = lane.*field.member;
        }
    }
    // Each colour is stored as its own list of numbers. decodeLane accepts lists of exactly four.
    if (!lane.componentLabelColors.empty()) {
        json colors = json::array();
        for (const auto& color : lane.componentLabelColors) {
            colors.push_back(numberList({color.begin(), color.end()}));
        }
        object["component_label_colors"] = colors;
    }
    if (!lane.unknownValueLabels.empty()) {
        // Names in a JSON object must be strings, so the number is written in decimal, 7 as "7",
        // and decodeLane parses it back.
        json labels = json::object();
        for (const auto& [value, text] : lane.unknownValueLabels) {
            labels[std::to_string(value)] = text;
        }
        object["unknown_value_labels"] = labels;
    }
    // An optional list, where unset and empty are different states. An empty one is written as []
    // and read back as set, so testing for empty here would merge the two. The save categories
    // below work alike.
    if (lane.codeTabs) {
        json tabs = json::array();
        for (const QVCodeTab& tab : *lane.codeTabs) {
            tabs.push_back({{"name", tab.name}, {"code", tab.code}});
        }
        object["code_tabs"] = tabs;
    }
    if (lane.codeSaveCategories) {
        object["code_save_categories"] = *lane.codeSaveCategories;
    }
    json keyposes = json::array();
    for (const QVKeyPose& keypose : lane.keyposes) {
        keyposes.push_back(encodeKeypose(keypose));
    }
    object["keyposes"] = keyposes;
    return object;
}

// Expects an object, which timelineFromJSON checks beforehand. It never fails: a property that is
// missing or of the wrong type keeps the value of a new QVLane, and a missing key or label becomes
// an empty string.
QVLane decodeLane(const json& object) {
    QVLane lane;
    auto text = [&object](const char* name) -> std::optional<std::string> {
        auto found = object.find(name);
        if (found == object.end() || !found->is_string()) {
            return std::nullopt;
        }
        return found->get<std::string>();
    };
    lane.key = text("key").value_or("");
    lane.label = text("label").value_or("");
    if (auto found = object.find("value_type"); found != object.end() && found->is_number_integer()) {
        lane.valueType = found->get<int>();
    }
    // The parser keeps whole numbers without a minus sign as unsigned, so a negative or fractional
    // mask is ignored and the default stays. The bit mask below is signed and therefore also
    // accepts negative whole numbers.
    if (auto found = object.find("template_scope_mask"); found != object.end() && found->is_number_unsigned()) {
        lane.templateScopeMask = found->get<std::uint32_t>();
    }
    if (auto found = object.find("visible_when_bit_mask"); found != object.end() && found->is_number_integer()) {
        lane.visibleWhenBitMask = found->get<std::int64_t>();
    }
    for (const auto& field : kStringFields) {
        if (auto value = text(field.name)) {
            lane.*field.member = std::move(*value);
        }
    }
    for (const auto& field : kBoolFields) {
        if (auto found = object.find(field.name); found != object.end() && found->is_boolean()) {
            lane.*field.member = found->get<bool>();
        }
    }
    for (const auto& field : kDoubleFields) {
        if (auto found = object.find(field.name); found != object.end() && found->is_number()) {
            lane.*field.member = found->get<double>();
        }
    }
    for (const auto& field : kNumberListFields) {
        if (auto found = object.find(field.name); found != object.end()) {
            // A list that cannot be read leaves the default in place. An empty array is readable
            // and sets an empty list.
            if (auto numbers = readNumberList(*found)) {
                lane.*field.member = std::move(*numbers);
            }
        }
    }
    for (const auto& field : kTextListFields) {
        if (auto found = object.find(field.name); found != object.end()) {
            if (auto texts = readTextList(*found)) {
                lane.*field.member = std::move(*texts);
            }
        }
    }
    if (auto found = object.find("component_label_colors"); found != object.end() && found->is_array()) {
        for (const json& item : *found) {
            auto numbers = readNumberList(item);
            // A colour that is not four numbers is dropped alone, and the colours around it are
            // kept.
            if (numbers && numbers->size() == 4) {
                lane.componentLabelColors.push_back({(*numbers)[0], (*numbers)[1], (*numbers)[2], (*numbers)[3]});
            }
        }
    }
    if (auto found = object.find("unknown_value_labels"); found != object.end() && found->is_object()) {
        for (const auto& [name, value] : found->items()) {
            char* end = nullptr;
            // strtoll stops at the first character that is no part of a number, so the end pointer
            // shows whether the whole name was one. "12" gives 12, while "12a" fails because text
            // is left over and an empty name because nothing was read.
            const long long number = std::strtoll(name.c_str(), &end, 10);
            if (value.is_string() && end != name.c_str() && *end == '\0') {
                lane.unknownValueLabels[number] = value.get<std::string>();
            }
        }
    }
    if (auto found = object.find("code_tabs"); found != object.end() && found->is_array()) {
        std::vector<QVCodeTab> tabs;
        // Items that are no objects are skipped. An object lacking a name or code still gives a
        // tab, with that text empty, so the tab count stays as stored.
        for (const json& item : *found) {
            if (item.is_object()) {
                QVCodeTab tab;
                if (auto name = item.find("name"); name != item.end() && name->is_string()) {
                    tab.name = name->get<std::string>();
                }
                if (auto code = item.find("code"); code != item.end() && code->is_string()) {
                    tab.code = code->get<std::string>();
                }
                tabs.push_back(std::move(tab));
            }
        }
        // Assigned even when no tab was kept, so a stored [] comes back as an empty list and not
        // as unset.
        lane.codeTabs = std::move(tabs);
    }
    // A value that is no list of strings leaves the categories unset.
    if (auto found = object.find("code_save_categories"); found != object.end()) {
        lane.codeSaveCategories = readTextList(*found);
    }
    if (auto found = object.find("keyposes"); found != object.end() && found->is_array()) {
        for (const json& item : *found) {
            if (auto keypose = decodeKeypose(item)) {
                lane.keyposes.push_back(std::move(*keypose));
            }
        }
        // Code that uses the first and last keypose as the earliest and latest, such as
        // QVTimelineIsBasicCompatible, depends on this order. The sort is stable, so keyposes
        // sharing a time keep the order they had in the text.
        std::stable_sort(lane.keyposes.begin(), lane.keyposes.end(),
                         [](const QVKeyPose& a, const QVKeyPose& b) { return a.time < b.time; });
    }
    return lane;
}

}  // namespace

// Parsing runs with exceptions turned off, so broken text comes back as a discarded value, tested
// on the next line, instead of throwing.
std::optional<QVTimeline> QVTimeline::timelineFromJSON(std::string_view text) {
    json root = json::parse(text.begin(), text.end(), nullptr, false);
    if (root.is_discarded() || !root.is_object()) {
        return std::nullopt;
    }
    QVTimeline timeline;
    // A root without "lanes" is accepted and gives a timeline with no lanes. When the member is
    // there, its shape is strict: one lane that is no object rejects the whole text, in contrast
    // to a malformed keypose, which is skipped.
    if (auto lanes = root.find("lanes"); lanes != root.end()) {
        if (!lanes->is_array()) {
            return std::nullopt;
        }
        for (const json& lane : *lanes) {
            if (!lane.is_object()) {
                return std::nullopt;
            }
            timeline.lanes.push_back(decodeLane(lane));
        }
    }
    if (auto groups = root.find("slot_groups"); groups != root.end() && groups->is_object()) {
        for (const auto& [scope, ids] : groups->items()) {
            // Keeps the first 32 IDs of a scope, so a list of 40 loses its last 8. A scope whose
            // list holds something other than a string among the kept items is left out, and the
            // other scopes are still read.
            if (auto list = readTextList(ids, kQVSlotRegistryMaxInstances)) {
                timeline.slotGroups[scope] = std::move(*list);
            }
        }
    }
    if (auto order = root.find("param_order"); order != root.end()) {
        // An unreadable order counts as an empty one and does not reject the timeline.
        timeline.paramOrder = readTextList(*order).value_or(std::vector<std::string>{});
    }
    return timeline;
}

// The two top-level extras are left out when empty, which timelineFromJSON reads back as empty.
// The result has no line breaks or indentation.
std::string QVTimeline::jsonFromTimeline(const QVTimeline& timeline) {
    json lanes = json::array();
    for (const QVLane& lane : timeline.lanes) {
        lanes.push_back(encodeLane(lane));
    }
    json root = {{"lanes", std::move(lanes)}};
    if (!timeline.slotGroups.empty()) {
        root["slot_groups"] = timeline.slotGroups;
    }
    if (!timeline.paramOrder.empty()) {
        root["param_order"] = timeline.paramOrder;
    }
    // Invalid UTF-8 in a label is replaced rather than failing the whole write.
    return root.dump(-1, ' ', false, json::error_handler_t::replace);
}

// The pointer goes into the lanes vector. It stops being valid when lanes are added, removed or
// the vector is replaced, so look the lane up again after such a change.
QVLane* QVTimeline::laneWithKey(std::string_view key) {
    auto found = std::find_if(lanes.begin(), lanes.end(), [key](const QVLane& lane) { return lane.key == key; });
    return found == lanes.end() ? nullptr : &*found;
}

const QVLane* QVTimeline::laneWithKey(std::string_view key) const {
    auto found = std::find_if(lanes.begin(), lanes.end(), [key](const QVLane& lane) { return lane.key == key; });
    return found == lanes.end() ? nullptr : &*found;
}

// Works on the first and last keypose, so it needs each lane in time order. A lane without
// keyposes passes, and a single keypose has to sit at 0. The tolerance absorbs rounding in stored
// fractions.
bool QVTimelineIsBasicCompatible(const QVTimeline& timeline, double endFraction) {
    constexpr double tolerance = 1e-4;
    for (const QVLane& lane : timeline.lanes) {
        if (!lane.enabled) {
            continue;
        }
        const auto& keys = lane.keyposes;
        if (keys.size() > 2) {
            return false;
        }
        if (!keys.empty() && std::fabs(keys.front().time) > tolerance) {
            return false;
        }
        if (keys.size() == 2) {
            const double end = keys.back().time;
            // Either end will do. With endFraction 0.96, a second keypose at 0.96 or at 1 passes,
            // and one at 0.9 does not.
            if (std::fabs(end - endFraction) > tolerance && std::fabs(end - 1.0) > tolerance) {
                return false;
            }
            // Modulation counts here when the interval also has its endpoints linked. A nonzero
            // modulation on an unlinked interval does not rule the timeline out.
            if (keys.front().outgoing && keys.front().outgoing->endpointsLinked &&
                keys.front().outgoing->modulation != 0) {
                return false;
            }
        }
    }
    return true;
}

std::optional<QVTimeline> QVTimelineSettingValuesNearestFraction(const QVTimeline& timeline, std::string_view laneKey,
                                                                 double fraction, std::vector<double> values) {
    // Looked up in the original first, so an unknown key does not cost a copy of the whole
    // timeline.
    if (timeline.laneWithKey(laneKey) == nullptr) {
        return std::nullopt;
    }
    QVTimeline copy = timeline;
    // The lane is looked up again because a pointer from the first search would lead into the
    // caller's timeline, which must stay unchanged.
    QVLane* lane = copy.laneWithKey(laneKey);
    *lane = QVLaneBySettingValuesNearestFraction(*lane, std::move(values), fraction);
    return copy;
}

}  // namespace vantrel
