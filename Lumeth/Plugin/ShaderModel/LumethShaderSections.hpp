#pragma once

#include "VantrelKit/QVLane.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

// A shader's sections: "Image" (the entry pass, whose directives define the controls), "Common"
// (shared code) and "Buffer A" to "Buffer D" (extra passes). Pure functions; any thread.

// The file a section is stored in: "Image" -> "image.glsl", "Common" -> "common.glsl",
// "Buffer X" -> "buffer-x.glsl", any other name lower-cased with blanks as "-" and ".glsl" added.
// Nothing for a name that is empty or could leave the entry's folder or confuse the file system:
// one holding "/", "..", or a control character.
std::optional<std::string> LumethSectionFileName(std::string_view sectionName);

// The section stored in a file: "image.glsl" -> "Image", "common.glsl" -> "Common",
// "buffer-?....glsl" -> "Buffer ?" (only the eighth character is read); nothing otherwise.
std::optional<std::string> LumethSectionNameForFile(std::string_view fileName);

// One text for interchange (AI prompts and answers, pasting): each section as the line
// "// #tab <slug>", its text and a line feed; Image first, then each tab with a non-empty name.
std::string LumethJoinSections(std::string_view imageText, const std::vector<QVCodeTab>& codeTabs);

}  // namespace vantrel
