#pragma once

#include "VantrelKit/QVLane.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vantrel {

// The code lane's schema text for a language model: a fixed authoring preamble, the plug-in's
// directive reference ("directives.md", looked for in "AIKnowledge" and then at the top of the
// bundle, front matter removed) and the tabs being edited in the "// #tab" interchange form.
// Nothing when the reference is missing, unreadable or empty. Pure; any thread.
std::optional<std::string> LumethCodeSchemaText(const std::vector<QVCodeTab>& tabs);
// The same with the reference looked up in another bundle folder.
std::optional<std::string> LumethCodeSchemaText(const std::vector<QVCodeTab>& tabs, const std::filesystem::path& bundle);

}  // namespace vantrel
