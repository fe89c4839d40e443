#pragma once

#include "Vantrel_Quen_FCP/CaptionData/PublishedParameter.hpp"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vantrel {

// The scanning functions that read facts about a published parameter out of a template's ozml text:
// defaults, the ids of the layers and scene nodes around an object, the host's keys, and the
// template's text object as a standalone document.
//
// They work on the raw text with regular expressions and substring searches, never an XML tree:
// entities are not decoded, attribute order matters where a pattern fixes it, and nesting is
// followed only where a function says so. The text is UTF-16, and positions are UTF-16 offsets into
// it. Ids, names and channel components are inserted into patterns escaped, so they match only
// themselves. Channel paths are channels without the leading "./". Every function is pure and
// never fails: a missing element, attribute or number gives nothing. Any thread.
namespace OzmlScanning {

struct ColorDefault {
    std::optional<double> red;
    std::optional<double> green;
    std::optional<double> blue;
    bool operator==(const ColorDefault&) const = default;
};

struct PointDefault {
    double x = 0;
    double y = 0;
    bool operator==(const PointDefault&) const = default;
};

struct FilterEnable {
    std::string name;
    std::int64_t flags = 0;
    bool operator==(const FilterEnable&) const = default;
};

struct Dropdown {
    std::vector<PublishedParameter::DropdownOption> options;
    std::optional<std::int64_t> defaultTag;
    bool operator==(const Dropdown&) const = default;
};

// A template file's text: nothing when it cannot be read or is not UTF-8.
std::optional<std::u16string> readDocumentText(const std::filesystem::path& file);

// Where the template's "<publishSettings>...</publishSettings>" section lies: from the first
// opening tag to the end of the first closing tag; nothing when either is missing or the closing
// tag ends before the opening one begins. {start, length} in the text.
std::optional<std::pair<std::size_t, std::size_t>> publishSettingsSection(std::u16string_view text);

// The id of the last scene node opened before the position.
std::optional<std::string> lastSceneNodeIDBefore(std::size_t position, std::u16string_view text);

// The ids of the layers and scene nodes open where the element carrying `id="<id>"` begins,
// outermost first ("?" for one without an id); empty when the id does not occur.
std::vector<std::string> ancestorIDs(std::string_view id, std::u16string_view text);
// The id of the last layer opened before the element with the id (it need not still be open).
std::optional<std::string> enclosingLayerID(std::string_view id, std::u16string_view text);
// For a behaviour: the id of the last scene node opened before it.
std::optional<std::string> behaviorSceneNodeID(std::string_view behaviorID, std::u16string_view text);
// For a style: "9999/", its ancestors' ids, "/5/", the style id, "/" and the channel.
std::optional<std::string> styleParameterKey(std::string_view styleID, std::string_view channel,
                                             std::u16string_view text);
// Where the parameter a target names begins (just after its "<"): the object's id, then each
// component's parameter, each searched from the previous hit.
std::optional<std::size_t> locateParameter(std::string_view objectID, std::string_view channelPath,
                                            std::u16string_view text);
// The whole parameter element starting at the position (without its "<"), nested parameters
// counted; nothing when it is not closed.
std::optional<std::u16string_view> parameterElement(std::size_t position, std::u16string_view text);
// An integer attribute (optional sign, decimal digits, no blanks) of a tag's text.
std::optional<std::int64_t> intAttribute(std::string_view name, std::u16string_view tag);
// The real `value` of the first sub-parameter with the name in the text.
std::optional<double> namedValue(std::string_view name, std::u16string_view text);

std::optional<double> defaultNumber(std::string_view objectID, std::string_view channelPath, std::u16string_view text);
// The font name within 500 characters after the located parameter.
std::optional<std::string> defaultFont(std::string_view objectID, std::string_view channelPath,
                                       std::u16string_view text);
// Nothing unless the parameter's element has a Red, Green or Blue sub-parameter.
std::optional<ColorDefault> defaultColor(std::string_view objectID, std::string_view channelPath,
                                         std::u16string_view text);
// X and Y within 600 characters after the located parameter, both numbers.
std::optional<PointDefault> defaultPoint(std::string_view objectID, std::string_view channelPath,
                                         std::u16string_view text);
// The name and flags of a parameter whose tag carries no value, such as a filter's switch.
std::optional<FilterEnable> filterEnable(std::string_view objectID, std::string_view channelPath,
                                         std::u16string_view text);
// The entries of a dropdown; with fewer than two usable entries, the built-in list for the channel
// path or the name, when there is one.
std::optional<Dropdown> dropdownOptions(std::string_view objectID, std::string_view channelPath, std::string_view name,
                                        std::u16string_view text);
// The built-in list for a channel path, else for the name (trimmed of blanks).
std::optional<Dropdown> knownDropdown(std::string_view channelPath, std::string_view name);
// The labels as options tagged 0, 1, 2, ...
std::vector<PublishedParameter::DropdownOption> indexedOptions(const std::vector<std::string>& labels);
// The template's text object as a standalone ozml document, with its keys.
std::optional<PublishedParameter::TextOzmlInfo> extractTextOzml(std::u16string_view text);

}  // namespace OzmlScanning

}  // namespace vantrel
