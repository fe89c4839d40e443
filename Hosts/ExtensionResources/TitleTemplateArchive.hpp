#pragma once

#include "Platform/PropertyList/PlistValue.hpp"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace vantrel::ExtensionResources {

// The title template payload the native title pasteboard starts from, of this project's own
// making, in the shape the title builder edits: 88 objects
// with a sequence (1) whose top-level list (4) holds a gap container (9) whose anchored list (14)
// holds one Basic Title (15). The title's 24 objects reach its name (17), range (19), anchor pair
// (20), effect (22, with its file 24 and identifier 27 shared), a chain of nested objects down to a
// persistent identifier (51), the position text (54) holding the default `value="18.518518518518519"`,
// and the role (59). Class descriptions sit at 18, 25, 28, 38, 61, 62 and 87; the shared objects at
// 66 and 67; unused positions hold placeholder strings. `objects` may be edited before writing.
struct TitleTemplateArchive {
    PlistDictionary outer;
    PlistDictionary archive;
    PlistArray objects;

    static constexpr const char* kTemplateRole = "TemplateRoleIdentifier";
    static constexpr const char* kTemplateEffectID = "FFBasicTitleEffect";
    static constexpr const char* kTemplateFileURL = "file:///Templates/Basic%20Title.moti";

    std::vector<std::uint8_t> payload() const;
    // Writes the payload as "<name>.plist" into the folder, creating it.
    void writeTemplate(const std::filesystem::path& bundle, const std::string& name) const;
};

TitleTemplateArchive makeTitleTemplateArchive();

// The Basic Title's text parameter with its three placeholders (text, font, size), as
// "BasicTitleOzml.xml".
std::string basicTitleOzml();
// Writes both resources of the title builder into the bundle folder.
void writeTitleResources(const std::filesystem::path& bundle);

}  // namespace vantrel::ExtensionResources
