#pragma once

#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

// One parameter that a title template publishes for the editing host: the `target` of its
// "publishSettings" element, with the defaults and keys read from the rest of the template.
//
// Its id is `objectID` + "/" + `channel` (the channel as written, with any leading "./"); the
// parameter store keys kinds and values by it. `parse` reads all of a template's targets. A plain
// value; any thread.
struct PublishedParameter {
    // The control a parameter gets. Its raw text is the case name; reading "fontProject" and
    // "fontCustom" gives `font`, and any other unknown text gives `off`.
    enum class ParamKind { off, color, slider, toggle, animation, font, dropdown, rotation, point, percent };

    // One choice of a dropdown: its label and the value the host stores for it.
    struct DropdownOption {
        std::string name;
        std::int64_t tag = 0;
        bool operator==(const DropdownOption&) const = default;
    };

    // A template's text object as one standalone ozml document, with the host's keys of the object
    // and of its text size.
    struct TextOzmlInfo {
        std::string key;
        std::string ozml;
        std::string defaultText;
        std::optional<std::string> styleID;
        std::optional<std::string> sizeKey;
        std::optional<std::int64_t> sizeFlags;
        bool operator==(const TextOzmlInfo&) const = default;
    };

    // What `parse` finds in a template.
    struct ParseResult {
        std::vector<PublishedParameter> customParams;
        bool hasPerWordAnimation = false;
        std::optional<TextOzmlInfo> textOzml;
    };

    std::string name;
    std::string objectID;
    std::string channel;
    ParamKind kind = ParamKind::off;
    bool isProjectRoot = false;
    std::optional<std::string> parentLayerID;
    std::optional<std::string> parentScenenodeID;
    std::optional<double> defaultR;
    std::optional<double> defaultG;
    std::optional<double> defaultB;
    std::optional<std::string> defaultFont;
    std::optional<std::vector<DropdownOption>> options;
    std::optional<std::int64_t> defaultTag;
    std::optional<double> defaultNumber;
    std::optional<std::string> styleKey;
    std::optional<std::string> filterEnableName;
    std::optional<std::int64_t> filterEnableFlags;
    std::optional<double> defaultX;
    std::optional<double> defaultY;
    std::optional<std::int64_t> nativeFlags;
    // Half width h of a range the host stores normalised to 0...1 (a value v is sent as
    // v / (2h) + 0.5 when h > 0). Never read from a template.
    std::optional<double> normalizedHalfRange;
    std::optional<bool> isTextSizeStored;

    bool operator==(const PublishedParameter&) const = default;

    std::string id() const;
    // The channel without a leading "./".
    std::string channelPath() const;
    // The host's key of the parameter: "9999/", the layer (10003 when none), the behaviour's scene
    // node and "4" when there is one, the object id and the channel path; the root scene node
    // drops the layer.
    std::string fcpParameterPath() const;
    // The last non-empty component of the channel path, or the channel path itself without one.
    std::string lastChannelComponent() const;

    // The JSON object of the record: the field names as keys, absent optionals left out.
    nlohmann::json toJSON() const;
    // Nothing when "name", "objectID", "channel", "kind" or "isProjectRoot" is missing, or any
    // known key holds a value of the wrong JSON type (null reads as absent). Unknown keys are ignored.
    static std::optional<PublishedParameter> fromJSON(const nlohmann::json& json);

    // Reads the published parameters of a template file. Never fails: a file that cannot be read,
    // is not UTF-8 or has no "<publishSettings>...</publishSettings>" section gives the empty result
    // (and no text ozml).
    static ParseResult parse(const std::filesystem::path& motiURL);
    // The same over the template's text.
    static ParseResult parse(std::u16string_view documentText);

    // The names of the per-word parameters, which set `hasPerWordAnimation` instead of making records.
    static const std::set<std::string>& perWordParameterNames();
};

std::string rawText(PublishedParameter::ParamKind kind);
// The kind a stored text names (see ParamKind).
PublishedParameter::ParamKind paramKindFromText(std::string_view text);
// True for the kinds whose value the user sets with a control (colour, number, toggle, dropdown,
// rotation, point, percent); false for off, animation and font.
bool isValueKind(PublishedParameter::ParamKind kind);

}  // namespace vantrel
