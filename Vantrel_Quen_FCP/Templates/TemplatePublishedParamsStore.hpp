#pragma once

#include "Platform/Foundation/Observable.hpp"
#include "Vantrel_Quen_FCP/CaptionData/PublishedParameter.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace vantrel {

// The user's settings for the parameters each title template publishes, keyed by template id: the
// parameter list (a parameter of kind `off` is not in use), the ids in use, the per-word flags and
// the template's text ozml. They persist in "template_published_params.json".
//
// Beside them it holds, in memory only, the values the user sets in the parameter panels during
// this run (the session values), and answers every parameter's current value: the session value,
// else one built from the parameter's defaults.
//
// Loading normalises the stored kinds against the enabled ids and marks the text-size parameter,
// and re-saves when that changed anything. Every saving operation re-reads the file and applies
// its change to the template's entry there, so two processes do not drop each other's changes; a
// damaged entry is left out and the damaged file kept aside (see JSONFileStore).
//
// Main thread only; no locks. Writing `settings` or `sessionValues` directly notifies observers
// but saves nothing.
class TemplatePublishedParamsStore {
public:
    enum class FontMode { base, custom };

    // The value of one parameter; which fields count depends on the parameter's kind.
    struct ParamValue {
        double r = 1;
        double g = 1;
        double b = 1;
        double a = 1;
        double sliderValue = 0;
        bool toggleValue = false;
        std::int64_t enumValue = 0;
        double pointX = 0;
        double pointY = 0;
        FontMode fontMode = FontMode::base;
        std::optional<std::string> customFont;
        bool operator==(const ParamValue&) const = default;
    };

    struct TemplateParamSettings {
        std::vector<PublishedParameter> allParams;
        std::set<std::string> enabledIDs;
        bool hasPerWordAnimation = false;
        // Word k of n (from 0) gets the progress k/n when set, else (k+1)/n.
        bool perWordStartsAtZero = false;
        std::optional<std::string> textOzmlKey;
        std::optional<std::string> textOzml;
        std::optional<std::string> textOzmlDefaultText;
        std::optional<std::string> textOzmlStyleID;
        std::optional<std::string> textSizeKey;
        std::optional<std::int64_t> textSizeFlags;
        bool operator==(const TemplateParamSettings&) const = default;

        nlohmann::json toJSON() const;
        // Nothing when a required key ("allParams", "enabledIDs", "hasPerWordAnimation",
        // "perWordStartsAtZero") is missing, a value has the wrong type or a parameter cannot be read.
        static std::optional<TemplateParamSettings> fromJSON(const nlohmann::json& json);
    };

    using SettingsMap = std::map<std::string, TemplateParamSettings>;

    static constexpr const char* filename = "template_published_params.json";

    // The process-wide store, loaded at its first use.
    static TemplatePublishedParamsStore& shared();

    // Loads, normalises and (when normalising changed something) re-saves the file.
    TemplatePublishedParamsStore();

    Observable<SettingsMap> settings;
    Observable<std::map<std::string, std::map<std::string, ParamValue>>> sessionValues;

    // A copy of the template's settings, or nothing.
    std::optional<TemplateParamSettings> settingsFor(const std::string& templateID) const;
    // Replaces the template's settings with these parameters (those not `off` or `animation` are in
    // use), keeping `perWordStartsAtZero` and, where the record gives none, the text fields; drops
    // the template's session values; saves.
    void updateSettings(const std::string& templateID, const std::vector<PublishedParameter>& params,
                        bool hasPerWordAnimation,
                        const std::optional<PublishedParameter::TextOzmlInfo>& textOzml = std::nullopt);
    // Overwrites the template's six text fields from the record (creating empty settings when
    // missing); saves.
    void storeDetected(const std::string& templateID, const PublishedParameter::TextOzmlInfo& result);
    // The same for several templates at once, with one save (the library scan).
    void storeDetected(const std::vector<std::pair<std::string, PublishedParameter::TextOzmlInfo>>& results);
    // Parameter id to kind; empty without settings.
    std::map<std::string, PublishedParameter::ParamKind> paramKinds(const std::string& templateID) const;
    // Sets one session value; saves nothing.
    void setValue(const ParamValue& value, const std::string& paramKey, const std::string& templateID);
    // Reads the parameter's current value afresh, lets `change` set some of its fields and stores the
    // whole value as the session value, so the fields it leaves keep what they held.
    void updateValue(const std::string& paramKey, const std::string& templateID,
                     const std::function<void(ParamValue&)>& change);
    std::optional<ParamValue> sessionValue(const std::string& paramKey, const std::string& templateID) const;
    // True when the template has at least one session value.
    bool hasSessionValues(const std::string& templateID) const;
    // The session value, else the default of the template's first parameter with that id, else the
    // field defaults.
    ParamValue value(const std::string& paramKey, const std::string& templateID) const;
    // Sets the flag (creating per-word settings when missing); saves.
    void setPerWordStartsAtZero(bool startsAtZero, const std::string& templateID);

    // The value a parameter starts with, from its kind and defaults.
    static ParamValue defaultValue(const PublishedParameter& param);

private:
    // Applies the change to the file's current settings and saves (see JSONFileStore::update).
    void change(const std::function<bool(SettingsMap&)>& apply);
};

std::string rawText(TemplatePublishedParamsStore::FontMode mode);

}  // namespace vantrel
