/*
 * Keeps per-template parameter settings in a JSON file and the values set during a run in memory.
 * Reading goes through decodeSettings, which turns the document into a map and normalises it; the
 * constructor fills settings that way. Methods that save hand a callback to change, which applies
 * it to the map decoded from the file, writes the result through encodeSettings and publishes it
 * as settings. Session values take a separate path through setValue and are not written out.
 * Looking up a value tries the session first, then builds a default from the stored parameter.
 */
#include "Vantrel_Quen_FCP/Templates/TemplatePublishedParamsStore.hpp"

#include "Vantrel_Quen_FCP/CaptionData/JSONFields.hpp"
#include "Vantrel_Quen_FCP/Templates/JSONFileStore.hpp"

#include <cmath>
#include <functional>

namespace vantrel {

namespace {

using nlohmann::json;
using namespace JSONFields;
using Kind = PublishedParameter::ParamKind;
using SettingsMap = TemplatePublishedParamsStore::SettingsMap;
using TemplateParamSettings = TemplatePublishedParamsStore::TemplateParamSettings;

// Brings stored kinds in line with the enabled ids and marks the text-size parameter; true when it
// changed anything. Running it twice changes nothing the second time.
bool normalise(SettingsMap& map) {
    bool changed = false;
    for (auto& [templateID, entry] : map) {
        // Both lists must have content: with no enabled ids, the loop below would switch off the
        // sliders, colors and other such parameters of the entry, so an entry without ids keeps
        // its kinds.
        if (!entry.enabledIDs.empty() && !entry.allParams.empty()) {
            bool kindsChanged = false;
            for (auto& param : entry.allParams) {
                // A parameter that is off needs no change, and animation and font parameters keep
                // their kind even when their id is not among the enabled ones.
                if (param.kind == Kind::off || param.kind == Kind::animation || param.kind == Kind::font) {
                    continue;
                }
                if (!entry.enabledIDs.contains(param.id())) {
                    param.kind = Kind::off;
                    kindsChanged = true;
                }
            }
            // Once a kind has changed, the ids are rebuilt from the kinds, which also drops ids
            // that match no parameter. With parameters A and B, both sliders, and the ids {A, X},
            // B becomes off and X disappears. If no kind changes, a stray id such as X stays.
            if (kindsChanged) {
                entry.enabledIDs.clear();
                for (const auto& param : entry.allParams) {
                    if (isValueKind(param.kind)) {
                        entry.enabledIDs.insert(param.id());
                    }
                }
                changed = true;
            }
        }
        if (entry.textOzmlStyleID && !entry.allParams.empty()) {
            for (auto& param : entry.allParams) {
                // The text-size parameter sits on the object that textOzmlStyleID names and has
                // "3" as its last channel component. Testing the flag before setting it means a
                // map already marked is not reported as changed, so loading it does not cause
                // another save.
                if (param.objectID == *entry.textOzmlStyleID && param.lastChannelComponent() == "3" &&
                    param.isTextSizeStored != true) {
                    param.isTextSizeStored = true;
                    changed = true;
                }
            }
        }
    }
    return changed;
}

// Every template entry that can be read; an unreadable one is left out and marks the file damaged.
SettingsMap decodeSettings(const json& document, bool& damaged, bool* normalised = nullptr) {
    SettingsMap map;
    // A document that is not an object gives an empty map and leaves *normalised as it was, so the
    // caller has to initialise that flag.
    if (!document.is_object()) {
        damaged = true;
        return map;
    }
    for (const auto& [templateID, value] : document.items()) {
        if (auto entry = TemplateParamSettings::fromJSON(value)) {
            map.emplace(templateID, std::move(*entry));
        } else {
            damaged = true;
        }
    }
    // This runs at each decode, so the callbacks given to change also work on normalised entries,
    // although change does not ask whether anything was altered.
    const bool changed = normalise(map);
    if (normalised != nullptr) {
        *normalised = changed;
    }
    return map;
}

json encodeSettings(const SettingsMap& map) {
    // Starting from an object makes an empty map come out as {}. A default-constructed json is
    // null, which decodeSettings would report as damaged.
    json object = json::object();
    for (const auto& [templateID, entry] : map) {
        object[templateID] = entry.toJSON();
    }
    return object;
}

// Both callers pass the result to try_emplace, so it matters only for a template that has no entry
// yet: detection passes false, setPerWordStartsAtZero passes true.
TemplateParamSettings freshSettings(bool hasPerWordAnimation) {
    TemplateParamSettings entry;
    entry.hasPerWordAnimation = hasPerWordAnimation;
    return entry;
}

// An existing entry keeps its parameters, enabled ids and per-word flags. The text fields are
// copied even where the record has none, so a record without a styleID clears the stored one,
// whereas updateSettings would keep it.
void applyDetected(SettingsMap& map, const std::string& templateID, const PublishedParameter::TextOzmlInfo& result) {
    auto found = map.try_emplace(templateID, freshSettings(false)).first;
    TemplateParamSettings& entry = found->second;
    entry.textOzmlKey = result.key;
    entry.textOzml = result.ozml;
    entry.textOzmlDefaultText = result.defaultText;
    entry.textOzmlStyleID = result.styleID;
    entry.textSizeKey = result.sizeKey;
    entry.textSizeFlags = result.sizeFlags;
}

}  // namespace

std::string rawText(TemplatePublishedParamsStore::FontMode mode) {
    return mode == TemplatePublishedParamsStore::FontMode::custom ? "custom" : "base";
}

nlohmann::json TemplatePublishedParamsStore::TemplateParamSettings::toJSON() const {
    json params = json::array();
    for (const auto& param : allParams) {
        params.push_back(param.toJSON());
    }
    // These four keys are written even when their value is empty or false, because fromJSON
    // rejects an entry that lacks one of them.
    json object = {
        {"allParams", std::move(params)},
        {"enabledIDs", enabledIDs},
        {"hasPerWordAnimation", hasPerWordAnimation},
        {"perWordStartsAtZero", perWordStartsAtZero},
    };
    putOptional(object, "textOzmlKey", textOzmlKey);
    putOptional(object, "textOzml", textOzml);
    putOptional(object, "textOzmlDefaultText", textOzmlDefaultText);
    putOptional(object, "textOzmlStyleID", textOzmlStyleID);
    putOptional(object, "textSizeKey", textSizeKey);
    putOptional(object, "textSizeFlags", textSizeFlags);
    return object;
}

std::optional<TemplatePublishedParamsStore::TemplateParamSettings>
TemplatePublishedParamsStore::TemplateParamSettings::fromJSON(const nlohmann::json& object) {
    if (!object.is_object()) {
        return std::nullopt;
    }
    // The field readers report a missing or mistyped value by throwing BadRecord, which is turned
    // into an empty result here. Other exceptions pass through to the caller.
    try {
        TemplateParamSettings entry;
        const json& params = required(object, "allParams");
        const json& enabled = required(object, "enabledIDs");
        // The check is needed because nlohmann json can also iterate an object or a single value:
        // the string "a" under enabledIDs would otherwise be read as a list of one id.
        if (!params.is_array() || !enabled.is_array()) {
            return std::nullopt;
        }
        for (const json& value : params) {
            auto param = PublishedParameter::fromJSON(value);
            // One unreadable parameter rejects the whole template entry, so a partly read list
            // cannot replace the full one.
            if (!param) {
                return std::nullopt;
            }
            entry.allParams.push_back(std::move(*param));
        }
        for (const json& id : enabled) {
            entry.enabledIDs.insert(stringValue(id));
        }
        entry.hasPerWordAnimation = boolValue(required(object, "hasPerWordAnimation"));
        entry.perWordStartsAtZero = boolValue(required(object, "perWordStartsAtZero"));
        entry.textOzmlKey = optionalValue<std::string>(object, "textOzmlKey", stringValue);
        entry.textOzml = optionalValue<std::string>(object, "textOzml", stringValue);
        entry.textOzmlDefaultText = optionalValue<std::string>(object, "textOzmlDefaultText", stringValue);
        entry.textOzmlStyleID = optionalValue<std::string>(object, "textOzmlStyleID", stringValue);
        entry.textSizeKey = optionalValue<std::string>(object, "textSizeKey", stringValue);
        entry.textSizeFlags = optionalValue<std::int64_t>(object, "textSizeFlags", integerValue);
        return entry;
    } catch (const BadRecord&) {
        return std::nullopt;
    }
}

TemplatePublishedParamsStore& TemplatePublishedParamsStore::shared() {
    // The object is created at the first call and not deleted, so references to it stay valid
    // while other static objects are destroyed at exit.
    static TemplatePublishedParamsStore* store = new TemplatePublishedParamsStore();
    return *store;
}

TemplatePublishedParamsStore::TemplatePublishedParamsStore() {
    bool normalised = false;
    settings = JSONFileStore::load<SettingsMap>(filename, {}, [&](const json& document, bool& damaged) {
        return decodeSettings(document, damaged, &normalised);
    });
    if (normalised) {
        // The callback alters nothing itself: change decodes the file again, which repeats the
        // normalising, and the returned true asks for the result to be saved.
        change([](SettingsMap&) { return true; });
    }
}

// The map given to the callback is not the settings member, so a callback must read and modify its
// argument. Assigning the result to settings is what notifies observers.
void TemplatePublishedParamsStore::change(const std::function<bool(SettingsMap&)>& apply) {
    settings = JSONFileStore::update<SettingsMap>(
        filename, settings.get(), [](const json& document, bool& damaged) { return decodeSettings(document, damaged); },
        encodeSettings, apply);
}

std::optional<TemplatePublishedParamsStore::TemplateParamSettings>
TemplatePublishedParamsStore::settingsFor(const std::string& templateID) const {
    const auto found = settings.get().find(templateID);
    if (found == settings.get().end()) {
        return std::nullopt;
    }
    return found->second;
}

void TemplatePublishedParamsStore::updateSettings(const std::string& templateID,
                                                  const std::vector<PublishedParameter>& params,
                                                  bool hasPerWordAnimation,
                                                  const std::optional<PublishedParameter::TextOzmlInfo>& textOzml) {
    change([&](SettingsMap& map) {
        TemplateParamSettings updated;
        updated.allParams = params;
        for (const auto& param : params) {
            // Font parameters count as in use here. Ids go into a set, so parameters that share an
            // id leave a single entry.
            if (param.kind != Kind::off && param.kind != Kind::animation) {
                updated.enabledIDs.insert(param.id());
            }
        }
        updated.hasPerWordAnimation = hasPerWordAnimation;
        // The old entry is looked up in the map passed in, which reflects the file, so values
        // saved by another process are carried over too.
        const auto existing = map.find(templateID);
        const TemplateParamSettings* old = existing == map.end() ? nullptr : &existing->second;
        updated.perWordStartsAtZero = old != nullptr && old->perWordStartsAtZero;
        // These three fields are replaced as a group: a given record overwrites them even with
        // empty values, and without a record the old ones are kept.
        if (textOzml) {
            updated.textOzmlKey = textOzml->key;
            updated.textOzml = textOzml->ozml;
            updated.textOzmlDefaultText = textOzml->defaultText;
        } else if (old != nullptr) {
            updated.textOzmlKey = old->textOzmlKey;
            updated.textOzml = old->textOzml;
            updated.textOzmlDefaultText = old->textOzmlDefaultText;
        }
        // These three come from the record only where it has them.
        const TemplateParamSettings none;
        const TemplateParamSettings& previous = old != nullptr ? *old : none;
        const PublishedParameter::TextOzmlInfo noRecord;
        const PublishedParameter::TextOzmlInfo& record = textOzml ? *textOzml : noRecord;
        // Here the choice is made field by field. A record with a sizeKey but no styleID replaces
        // the stored size key and leaves the stored style id in place.
        updated.textOzmlStyleID = record.styleID ? record.styleID : previous.textOzmlStyleID;
        updated.textSizeKey = record.sizeKey ? record.sizeKey : previous.textSizeKey;
        updated.textSizeFlags = record.sizeFlags ? record.sizeFlags : previous.textSizeFlags;
        // This has to come last, because old and previous point into the map entry that is
        // overwritten here.
        map.insert_or_assign(templateID, std::move(updated));
        return true;
    });
    auto values = sessionValues.get();
    // The map is assigned back only if something was erased, so observers are not notified for a
    // template that had no session values.
    if (values.erase(templateID) > 0) {
        sessionValues = std::move(values);
    }
}

void TemplatePublishedParamsStore::storeDetected(const std::string& templateID,
                                                 const PublishedParameter::TextOzmlInfo& result) {
    change([&](SettingsMap& map) {
        applyDetected(map, templateID, result);
        return true;
    });
}

void TemplatePublishedParamsStore::storeDetected(
    const std::vector<std::pair<std::string, PublishedParameter::TextOzmlInfo>>& results) {
    // Returning early avoids reading and writing the file for an empty scan.
    if (results.empty()) {
        return;
    }
    change([&](SettingsMap& map) {
        // When a template id occurs twice in the list, the later result wins.
        for (const auto& [templateID, result] : results) {
            applyDetected(map, templateID, result);
        }
        return true;
    });
}

std::map<std::string, PublishedParameter::ParamKind> TemplatePublishedParamsStore::paramKinds(
    const std::string& templateID) const {
    std::map<std::string, PublishedParameter::ParamKind> kinds;
    if (const auto entry = settingsFor(templateID)) {
        // With a repeated id, the first parameter's kind stands, as in value(for:).
        for (const auto& param : entry->allParams) {
            kinds.try_emplace(param.id(), param.kind);
        }
    }
    return kinds;
}

void TemplatePublishedParamsStore::setValue(const ParamValue& value, const std::string& paramKey,
                                            const std::string& templateID) {
    // The change is made on a copy and then assigned, because the assignment is what notifies
    // observers. Neither id is checked against the settings, so a value can be stored for a
    // parameter they do not list.
    auto values = sessionValues.get();
    values[templateID][paramKey] = value;
    sessionValues = std::move(values);
}

void TemplatePublishedParamsStore::updateValue(const std::string& paramKey, const std::string& templateID,
                                               const std::function<void(ParamValue&)>& change) {
    // Starting from the current value fills in the defaults. If a color starts with r 0.2 and the
    // caller sets g to 0.5, the stored session value has r 0.2 and g 0.5. In this method the name
    // change means the caller's function and hides the member that saves, so the file is not
    // touched.
    ParamValue updated = value(paramKey, templateID);
    change(updated);
    setValue(updated, paramKey, templateID);
}

std::optional<TemplatePublishedParamsStore::ParamValue> TemplatePublishedParamsStore::sessionValue(
    const std::string& paramKey, const std::string& templateID) const {
    const auto& values = sessionValues.get();
    const auto perTemplate = values.find(templateID);
    // An empty result means the user has set nothing, which lets value tell that case from a
    // session value that happens to equal the default.
    if (perTemplate == values.end()) {
        return std::nullopt;
    }
    const auto found = perTemplate->second.find(paramKey);
    if (found == perTemplate->second.end()) {
        return std::nullopt;
    }
    return found->second;
}

bool TemplatePublishedParamsStore::hasSessionValues(const std::string& templateID) const {
    const auto found = sessionValues.get().find(templateID);
    return found != sessionValues.get().end() && !found->second.empty();
}

TemplatePublishedParamsStore::ParamValue TemplatePublishedParamsStore::value(const std::string& paramKey,
                                                                             const std::string& templateID) const {
    if (auto session = sessionValue(paramKey, templateID)) {
        return *session;
    }
    // The stored parameters are searched in place, which avoids the copy of the whole entry that
    // settingsFor would make for each lookup.
    const auto found = settings.get().find(templateID);
    if (found != settings.get().end()) {
        for (const auto& param : found->second.allParams) {
            if (param.id() == paramKey) {
                return defaultValue(param);
            }
        }
    }
    return ParamValue{};
}

void TemplatePublishedParamsStore::setPerWordStartsAtZero(bool startsAtZero, const std::string& templateID) {
    change([&](SettingsMap& map) {
        // An entry created here has hasPerWordAnimation true; an existing entry keeps its own
        // value for that flag.
        auto found = map.try_emplace(templateID, freshSettings(true)).first;
        found->second.perWordStartsAtZero = startsAtZero;
        return true;
    });
}

// Fields that do not belong to the parameter's kind keep the ParamValue initialisers, so two
// defaults of one kind can be compared as whole values.
TemplatePublishedParamsStore::ParamValue TemplatePublishedParamsStore::defaultValue(const PublishedParameter& param) {
    constexpr double kPointScale = 0.046;
    ParamValue value;
    switch (param.kind) {
        case Kind::color:
            value.r = param.defaultR.value_or(1);
            value.g = param.defaultG.value_or(1);
            value.b = param.defaultB.value_or(1);
            value.a = 1;
            break;
        case Kind::slider:
        case Kind::percent:
            value.sliderValue = param.defaultNumber.value_or(0);
            break;
        case Kind::rotation:
            // std::round rounds halves away from zero.
            value.sliderValue = std::round(param.defaultNumber.value_or(0));
            break;
        case Kind::toggle:
            // The toggle is on only when flags are present and bit 0x8000 is clear: flags 0 give
            // true, while 0x8000 and missing flags both give false.
            value.toggleValue = param.filterEnableFlags && (*param.filterEnableFlags & 0x8000) == 0;
            break;
        case Kind::dropdown:
            // The order is the default tag, then the tag of the first option, and with neither the
            // value stays 0.
            if (param.defaultTag) {
                value.enumValue = *param.defaultTag;
            } else if (param.options && !param.options->empty()) {
                value.enumValue = param.options->front().tag;
            }
            break;
        case Kind::point:
            // Stored coordinates are scaled, so a defaultX of 10 becomes 0.46; a missing
            // coordinate becomes 0.
            value.pointX = param.defaultX.value_or(0) * kPointScale;
            value.pointY = param.defaultY.value_or(0) * kPointScale;
            break;
        case Kind::font:
            // Only the font name is filled in: fontMode stays base even when the parameter has a
            // default font.
            value.customFont = param.defaultFont;
            break;
        case Kind::off:
        case Kind::animation:
            break;
    }
    return value;
}

}  // namespace vantrel
