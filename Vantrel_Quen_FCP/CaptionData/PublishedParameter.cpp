/*
 * Turns the publish targets in a template's text into parameter records, builds the host keys of
 * those records and converts them to and from JSON. The text overload of `parse` does the main
 * work: it finds the publish section, matches the targets inside it, and asks the OzmlScanning
 * functions for each target's defaults, parents and flags. Two passes over the finished list then
 * fill or reshape values that depend on a record's channel path. The JSON pair and the kind table
 * must stay in step with the struct, since a field or kind added in one place only is lost on a
 * save and reload.
 */
#include "Vantrel_Quen_FCP/CaptionData/PublishedParameter.hpp"

#include "Platform/Text/RegularExpression.hpp"
#include "Vantrel_Quen_FCP/CaptionData/JSONFields.hpp"
#include "Vantrel_Quen_FCP/CaptionData/OzmlScanning.hpp"

#include <array>
#include <cmath>
#include <utility>

namespace vantrel {

namespace {

using nlohmann::json;
using namespace JSONFields;
using Kind = PublishedParameter::ParamKind;

// The single table behind both directions of the kind text. A kind without a row here would be
// written as "off" and so read back as `off`.
constexpr std::array<std::pair<Kind, const char*>, 10> kKindNames = {{
    {Kind::off, "off"},
    {Kind::color, "color"},
    {Kind::slider, "slider"},
    {Kind::toggle, "toggle"},
    {Kind::animation, "animation"},
    {Kind::font, "font"},
    {Kind::dropdown, "dropdown"},
    {Kind::rotation, "rotation"},
    {Kind::point, "point"},
    {Kind::percent, "percent"},
}};

// Removes one leading "./" at most, so "./2/100" gives "2/100" and "2/100" stays as it is.
std::string channelPathOf(std::string_view channel) {
    if (channel.substr(0, 2) == "./") {
        channel.remove_prefix(2);
    }
    return std::string(channel);
}

// Trailing slashes are skipped before the component is cut out. For "21/75/" the last other
// character is at 4 and the slash before it at 2, so two characters from 3 give "75". A path that
// is empty or only slashes comes back unchanged.
std::string lastComponentOf(const std::string& channelPath) {
    const std::size_t end = channelPath.find_last_not_of('/');
    if (end == std::string::npos) {
        return channelPath;
    }
    const std::size_t slash = channelPath.rfind('/', end);
    const std::size_t start = slash == std::string::npos ? 0 : slash + 1;
    return channelPath.substr(start, end + 1 - start);
}

// One row per group: `group` is compared with the last component of a switch's path, while
// `colorSub` and the first half of each `numbers` pair are components appended to that path.
// `base` is in red, green, blue order.
struct GroupDefaults {
    const char* group;
    const char* colorSub;
    std::array<double, 3> base;
    std::vector<std::pair<const char*, double>> numbers;
};

// Built-in defaults for the colour and numbers of two groups of text style parameters (the
// template holds no value for them). A record gets them only where it has none of its own.
const std::vector<GroupDefaults>& groupDefaults() {
    // With a switch at "5/21", the first row aims its colour at "5/21/23" and the number 75 at
    // "5/21/26". The second row has no numbers, so it fills a colour only.
    static const std::vector<GroupDefaults> rows = {
        {"21", "23", {0, 0, 0}, {{"26", 75}, {"27", 5}, {"29", 315}, {"75", 0}}},
        {"30", "32", {1, 0, 0}, {}},
    };
    return rows;
}

// Looks for records that carry filter flags, takes each as the switch of a group, and fills the
// records below its path. It needs the complete list, because a group's colour and numbers may
// stand before or after their switch.
void applyGroupDefaults(std::vector<PublishedParameter>& params) {
    for (std::size_t s = 0; s < params.size(); ++s) {
        if (!params[s].filterEnableFlags) {
            continue;
        }
        const std::string switchPath = params[s].channelPath();
        const std::string group = params[s].lastChannelComponent();
        const GroupDefaults* row = nullptr;
        for (const auto& candidate : groupDefaults()) {
            if (group == candidate.group) {
                row = &candidate;
                break;
            }
        }
        if (row == nullptr) {
            continue;
        }
        const std::string colorPath = switchPath + "/" + row->colorSub;
        for (auto& record : params) {
            if (record.channelPath() == colorPath) {
                // Each component is filled by itself: a colour read with only a red value keeps
                // that red and takes green and blue from the row.
                record.defaultR = record.defaultR.value_or(row->base[0]);
                record.defaultG = record.defaultG.value_or(row->base[1]);
                record.defaultB = record.defaultB.value_or(row->base[2]);
            }
        }
        for (const auto& [sub, value] : row->numbers) {
            const std::string numberPath = switchPath + "/" + sub;
            for (auto& record : params) {
                // A number that was already read wins over the built-in one, even when it is 0,
                // because the test is for presence and not for value.
                if (record.channelPath() == numberPath && !record.defaultNumber) {
                    record.defaultNumber = value;
                }
            }
        }
    }
}

// A point read for the third number of group 21 is stored as a plain number: its x.
void applyPointToNumber(std::vector<PublishedParameter>& params) {
    for (auto& record : params) {
        const std::string path = record.channelPath();
        // The suffix starts with a slash so that only a whole component matches: "5/21/75"
        // qualifies, "5/121/75" does not.
        const bool isGroupNumber = path == "21/75" || (path.size() > 6 && path.ends_with("/21/75"));
        if (!isGroupNumber || !record.defaultX) {
            continue;
        }
        // Replaces a number that the group defaults may just have set, so the x read from the
        // template wins over the built-in 0.
        record.defaultNumber = record.defaultX;
        record.defaultX.reset();
        record.defaultY.reset();
        // The record no longer holds a point, so a kind of `point` would contradict its fields.
        if (record.kind == Kind::point) {
            record.kind = Kind::off;
        }
    }
}

}  // namespace

std::string rawText(PublishedParameter::ParamKind kind) {
    for (const auto& [candidate, name] : kKindNames) {
        if (candidate == kind) {
            return name;
        }
    }
    return "off";
}

// The switch has no default case, which lets a compiler warn when a new kind is not sorted into
// either group. The final return covers a value outside the enumerators.
bool isValueKind(PublishedParameter::ParamKind kind) {
    switch (kind) {
        case Kind::color:
        case Kind::slider:
        case Kind::toggle:
        case Kind::dropdown:
        case Kind::rotation:
        case Kind::point:
        case Kind::percent:
            return true;
        case Kind::off:
        case Kind::animation:
        case Kind::font:
            return false;
    }
    return false;
}

// The two older-style font texts are accepted on reading only; such a record is written back as
// "font".
PublishedParameter::ParamKind paramKindFromText(std::string_view text) {
    if (text == "fontProject" || text == "fontCustom") {
        return Kind::font;
    }
    for (const auto& [kind, name] : kKindNames) {
        if (text == name) {
            return kind;
        }
    }
    return Kind::off;
}

// Uses the channel as written, so "./2" and "2" on the same object give different ids although
// their channel paths are equal.
std::string PublishedParameter::id() const { return objectID + "/" + channel; }

std::string PublishedParameter::channelPath() const { return channelPathOf(channel); }

// For object 10 with channel "./2/100", layer 50 and scene node 60 the key is
// "9999/50/60/4/10/2/100". Without the scene node it is "9999/50/10/2/100", and for the project
// root "9999/10/2/100", whatever parents the record holds.
std::string PublishedParameter::fcpParameterPath() const {
    const std::string path = channelPath();
    if (isProjectRoot) {
        return "9999/" + objectID + "/" + path;
    }
    const std::string layer = parentLayerID.value_or("10003");
    if (parentScenenodeID) {
        return "9999/" + layer + "/" + *parentScenenodeID + "/4/" + objectID + "/" + path;
    }
    return "9999/" + layer + "/" + objectID + "/" + path;
}

std::string PublishedParameter::lastChannelComponent() const { return lastComponentOf(channelPath()); }

nlohmann::json PublishedParameter::toJSON() const {
    json object = {
        {"name", name}, {"objectID", objectID}, {"channel", channel}, {"kind", rawText(kind)}, {"isProjectRoot", isProjectRoot},
    };
    putOptional(object, "parentLayerID", parentLayerID);
    putOptional(object, "parentScenenodeID", parentScenenodeID);
    putOptional(object, "defaultR", defaultR);
    putOptional(object, "defaultG", defaultG);
    putOptional(object, "defaultB", defaultB);
    putOptional(object, "defaultFont", defaultFont);
    if (options) {
        // Starts as an array so that an empty option list is written as [] and not as null, which
        // `fromJSON` would read as no options.
        json list = json::array();
        for (const auto& option : *options) {
            list.push_back({{"name", option.name}, {"tag", option.tag}});
        }
        object["options"] = std::move(list);
    }
    putOptional(object, "defaultTag", defaultTag);
    putOptional(object, "defaultNumber", defaultNumber);
    putOptional(object, "styleKey", styleKey);
    putOptional(object, "filterEnableName", filterEnableName);
    putOptional(object, "filterEnableFlags", filterEnableFlags);
    putOptional(object, "defaultX", defaultX);
    putOptional(object, "defaultY", defaultY);
    putOptional(object, "nativeFlags", nativeFlags);
    putOptional(object, "normalizedHalfRange", normalizedHalfRange);
    putOptional(object, "isTextSizeStored", isTextSizeStored);
    return object;
}

// The field readers signal a bad value by throwing `BadRecord`, which ends the whole record: a
// partly filled one is never returned. An unknown kind text is no failure and gives `off`.
std::optional<PublishedParameter> PublishedParameter::fromJSON(const nlohmann::json& object) {
    if (!object.is_object()) {
        return std::nullopt;
    }
    try {
        PublishedParameter record;
        record.name = stringValue(required(object, "name"));
        record.objectID = stringValue(required(object, "objectID"));
        record.channel = stringValue(required(object, "channel"));
        record.kind = paramKindFromText(stringValue(required(object, "kind")));
        record.isProjectRoot = boolValue(required(object, "isProjectRoot"));
        record.parentLayerID = optionalValue<std::string>(object, "parentLayerID", stringValue);
        record.parentScenenodeID = optionalValue<std::string>(object, "parentScenenodeID", stringValue);
        record.defaultR = optionalValue<double>(object, "defaultR", realValue);
        record.defaultG = optionalValue<double>(object, "defaultG", realValue);
        record.defaultB = optionalValue<double>(object, "defaultB", realValue);
        record.defaultFont = optionalValue<std::string>(object, "defaultFont", stringValue);
        // One malformed option rejects the record and not just that option.
        record.options = optionalValue<std::vector<DropdownOption>>(object, "options", [](const json& list) {
            if (!list.is_array()) {
                throw BadRecord{};
            }
            std::vector<DropdownOption> options;
            for (const json& option : list) {
                if (!option.is_object()) {
                    throw BadRecord{};
                }
                options.push_back({stringValue(required(option, "name")), integerValue(required(option, "tag"))});
            }
            return options;
        });
        record.defaultTag = optionalValue<std::int64_t>(object, "defaultTag", integerValue);
        record.defaultNumber = optionalValue<double>(object, "defaultNumber", realValue);
        record.styleKey = optionalValue<std::string>(object, "styleKey", stringValue);
        record.filterEnableName = optionalValue<std::string>(object, "filterEnableName", stringValue);
        record.filterEnableFlags = optionalValue<std::int64_t>(object, "filterEnableFlags", integerValue);
        record.defaultX = optionalValue<double>(object, "defaultX", realValue);
        record.defaultY = optionalValue<double>(object, "defaultY", realValue);
        record.nativeFlags = optionalValue<std::int64_t>(object, "nativeFlags", integerValue);
        record.normalizedHalfRange = optionalValue<double>(object, "normalizedHalfRange", realValue);
        record.isTextSizeStored = optionalValue<bool>(object, "isTextSizeStored", boolValue);
        return record;
    } catch (const BadRecord&) {
        return std::nullopt;
    }
}

const std::set<std::string>& PublishedParameter::perWordParameterNames() {
    static const std::set<std::string> names = {"Words In", "Animate On"};
    return names;
}

PublishedParameter::ParseResult PublishedParameter::parse(const std::filesystem::path& motiURL) {
    const auto text = OzmlScanning::readDocumentText(motiURL);
    if (!text) {
        return {};
    }
    // The explicit view selects the text overload, since a UTF-16 string also converts to a path.
    // `text` stays alive through the call, and the result holds its own strings.
    return parse(std::u16string_view(*text));
}

PublishedParameter::ParseResult PublishedParameter::parse(std::u16string_view text) {
    namespace scan = OzmlScanning;
    const auto section = scan::publishSettingsSection(text);
    if (!section) {
        return {};
    }
    // The pattern fixes the attribute order object, channel, name and wants a numeric object id; a
    // target written otherwise makes no record. The name is taken raw, so entities in it stay
    // encoded.
    static const RegularExpression target(R"re(<target\s+object="(\d+)"\s+channel="([^"]+)"\s+name="([^"]+)")re");
    static const RegularExpression root(R"re(<scenenode[^>]*\sid="(\d+)"[^>]*factoryID="13")re");
    std::optional<std::string> rootID;
    if (const auto match = root.firstMatch(text)) {
        rootID = utf8FromUTF16(match->group(1));
    }

    ParseResult result;
    // Must come before the loop, which compares each target with the text object's style id.
    result.textOzml = scan::extractTextOzml(text);
    // Only targets inside the section count, while the lookups below search the whole text, as the
    // objects they describe may lie outside it.
    for (const auto& match : target.matches(text, TextRange{section->first, section->second})) {
        const std::string objectID = utf8FromUTF16(match.group(1));
        const std::string channel = utf8FromUTF16(match.group(2));
        const std::string name = utf8FromUTF16(match.group(3));
        if (perWordParameterNames().contains(name)) {
            result.hasPerWordAnimation = true;
            continue;
        }
        PublishedParameter record;
        record.name = name;
        record.objectID = objectID;
        record.channel = channel;
        const std::string path = record.channelPath();

        record.defaultFont = scan::defaultFont(objectID, path, text);
        std::optional<scan::PointDefault> point;
        std::optional<scan::Dropdown> dropdown;
        // The first reading that succeeds wins, in the order font, colour, point, dropdown,
        // number. The plain number comes last because it is the fallback when no more specific
        // form is found.
        if (!record.defaultFont) {
            if (const auto color = scan::defaultColor(objectID, path, text)) {
                record.defaultR = color->red;
                record.defaultG = color->green;
                record.defaultB = color->blue;
            } else if ((point = scan::defaultPoint(objectID, path, text))) {
                record.defaultX = point->x;
                record.defaultY = point->y;
            } else if ((dropdown = scan::dropdownOptions(objectID, path, name, text))) {
                record.options = dropdown->options;
                record.defaultTag = dropdown->defaultTag;
            } else {
                record.defaultNumber = scan::defaultNumber(objectID, path, text);
            }
        }
        record.parentLayerID = scan::enclosingLayerID(objectID, text);
        record.parentScenenodeID = scan::behaviorSceneNodeID(objectID, text);
        record.styleKey = scan::styleParameterKey(objectID, path, text);
        if (const auto filter = scan::filterEnable(objectID, path, text)) {
            record.filterEnableName = filter->name;
            record.filterEnableFlags = filter->flags;
        }
        if (const auto position = scan::locateParameter(objectID, path, text)) {
            // The position lies just after the "<", so cutting at the first ">" keeps the search
            // within the parameter's own tag. Flags of a nested parameter are therefore not picked
            // up, and a tag that never closes leaves the field absent.
            if (const auto close = text.find(u'>', *position); close != std::u16string_view::npos) {
                record.nativeFlags = scan::intAttribute("flags", text.substr(*position, close + 1 - *position));
            }
        }
        // Only points and dropdowns get a kind here. Font, colour and number records leave as
        // `off` with their defaults filled in.
        record.kind = point ? Kind::point : (dropdown ? Kind::dropdown : Kind::off);
        // Set to true or false for each parsed record, so an absent value can only come from a
        // record made some other way, such as JSON without the key.
        record.isTextSizeStored =
            result.textOzml && result.textOzml->styleID && *result.textOzml->styleID == objectID && path == "3";
        record.isProjectRoot = rootID && *rootID == objectID;
        result.customParams.push_back(std::move(record));
    }
    applyGroupDefaults(result.customParams);
    applyPointToNumber(result.customParams);
    return result;
}

}  // namespace vantrel
