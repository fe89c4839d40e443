#include "VantrelAI/Knowledge/AIKnowledgeHelpTip.hpp"

#include <set>
#include <sstream>

#include "VantrelAI/Knowledge/AIKnowledgeBridge.hpp"

namespace vantrel {
namespace {

// The first paragraph of a markdown text that is not a heading, its lines joined by spaces.
std::string firstParagraph(const std::string& markdown) {
    std::istringstream lines(markdown);
    std::string line, paragraph;
    while (std::getline(lines, line)) {
        const bool blank = line.find_first_not_of(" \t") == std::string::npos;
        if (blank || line.rfind('#', 0) == 0) {
            if (!paragraph.empty()) break;
            continue;
        }
        if (!paragraph.empty()) paragraph += ' ';
        paragraph += line;
    }
    return paragraph;
}

// Document text shown as help markup: markdown's code and emphasis marks are dropped, and its own
// "<", ">" and "&" stay characters.
std::string escapedMarkup(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '`' || c == '*') continue;
        if (c == '<') out += "&lt;";
        else if (c == '>') out += "&gt;";
        else if (c == '&') out += "&amp;";
        else out += c;
    }
    return out;
}

}  // namespace

std::string AIKnowledgeHelpTip(const std::string& providerName, const std::filesystem::path& bundle,
                               const std::string& subdirectory, const std::string& topicID,
                               const std::function<std::string(const std::string&)>& localizer) {
    const auto topics =
        BundleMarkdownKnowledgeProvider(providerName, bundle, subdirectory, std::set<std::string>{topicID}).topics();
    if (topics.empty()) return {};
    const std::string paragraph = firstParagraph(topics.front().content);
    return escapedMarkup(localizer ? localizer(paragraph) : paragraph);
}

}  // namespace vantrel
