#pragma once

#include <filesystem>
#include <functional>
#include <string>

namespace vantrel {

// The tip a plug-in's help panel shows for one of its reference documents (a markdown file
// "<subdirectory>/<topicID>.md" of its bundle): the document's first paragraph that is not a
// heading, its lines joined, localised through `localizer`, as help markup (markdown's code and
// emphasis marks dropped, "<", ">" and "&" kept as characters). Empty when there is no such
// document. Any thread.
std::string AIKnowledgeHelpTip(const std::string& providerName, const std::filesystem::path& bundle,
                               const std::string& subdirectory, const std::string& topicID,
                               const std::function<std::string(const std::string&)>& localizer);

}  // namespace vantrel
