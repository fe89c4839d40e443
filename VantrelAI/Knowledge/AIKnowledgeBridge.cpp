/*
 * Turns markdown files or inline text into knowledge topics and registers the providers that serve
 * them. A bundle provider stores only its settings; each topics() call lists the files, reads
 * them, parses them and filters the result by id. Files that can't be read, aren't UTF-8 or have
 * no body are left out silently. The registration functions differ only in which provider they
 * build and how it is restricted.
 */
#include "VantrelAI/Knowledge/AIKnowledgeBridge.hpp"

#include "Platform/Text/UnicodeCharacters.hpp"
#include "Platform/Text/UnicodeText.hpp"

#include <algorithm>
#include <fstream>
#include <sstream>

namespace vantrel {

namespace {

// Serves one topic fixed at construction, handing out a copy on each call.
class InlineKnowledgeProvider : public AIKnowledgeProvider {
public:
    InlineKnowledgeProvider(std::string name, AIKnowledgeTopic topic) : name_(std::move(name)), topic_(std::move(topic)) {}
    std::string name() const override { return name_; }
    std::vector<AIKnowledgeTopic> topics() const override { return {topic_}; }

private:
    std::string name_;
    AIKnowledgeTopic topic_;
};

// The ".md" files directly in a folder, by name (the listing order is otherwise unspecified).
std::vector<std::filesystem::path> markdownFilesIn(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> files;
    std::error_code error;
    // With the error code, a folder that is missing or can't be opened gives an end iterator
    // instead of an exception. The empty list that results is what makes topics() try its next
    // place. The extension test is case-sensitive, so "notes.MD" is passed over.
    for (const auto& item : std::filesystem::directory_iterator(folder, error)) {
        if (item.path().extension() == ".md" && item.is_regular_file(error)) {
            files.push_back(item.path());
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

bool isHidden(const std::filesystem::path& path) {
    const auto name = path.filename().string();
    return !name.empty() && name.front() == '.';
}

// Walks the whole tree but leaves out dot files and everything below dot folders. Sorting the full
// paths keeps the topic order stable from call to call.
std::vector<std::filesystem::path> recursiveMarkdownURLs(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> files;
    std::error_code error;
    std::filesystem::recursive_directory_iterator walk(folder, error), end;
    for (; !error && walk != end; walk.increment(error)) {
        if (isHidden(walk->path())) {
            if (walk->is_directory(error)) {
                // Must come before the loop's increment, which would otherwise step into the
                // hidden folder.
                walk.disable_recursion_pending();
            }
            continue;
        }
        if (walk->path().extension() == ".md" && walk->is_regular_file(error)) {
            files.push_back(walk->path());
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

std::optional<std::string> readUTF8(const std::filesystem::path& file) {
    // Binary mode keeps the bytes as stored; parse() is what evens out the line ends. An empty
    // file gives an empty string, which parse() then turns down.
    std::ifstream stream(file, std::ios::binary);
    if (!stream) {
        return std::nullopt;
    }
    std::stringstream bytes;
    bytes << stream.rdbuf();
    std::string text = bytes.str();
    if (!isValidUTF8(text)) {
        return std::nullopt;
    }
    return text;
}

std::string lowerASCII(std::string text) {
    // The parameter is unsigned because std::tolower is undefined for negative values, which bytes
    // above 0x7F can be in a signed char.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

}  // namespace

BundleMarkdownKnowledgeProvider::BundleMarkdownKnowledgeProvider(std::string name, std::filesystem::path bundle,
                                                                 std::optional<std::string> subdirectory,
                                                                 std::optional<std::set<std::string>> onlyTopicIDs)
    : name_(std::move(name)),
      bundle_(std::move(bundle)),
      subdirectory_(std::move(subdirectory)),
      onlyTopicIDs_(std::move(onlyTopicIDs)) {}

std::optional<AIKnowledgeTopic> BundleMarkdownKnowledgeProvider::parse(const std::string& document,
                                                                       const std::string& fallbackID) {
    // A document saved with carriage return and line feed pairs reads as one saved with line feeds.
    const std::string text = lineFeedLineEnds(document);
    std::string id = fallbackID;
    std::optional<std::string> summary;
    std::string body = text;
    // Front matter counts only at the very start of the text. If no closing mark follows, the body
    // stays the whole document, opening dashes included.
    if (text.rfind("---\n", 0) == 0) {
        const std::string rest = text.substr(4);
        // For "---\nid: easing\nsummary: Curves\n---\nText", rest begins at "id:", close is 26,
        // and the body starts at 26 + 5 = 31, at "Text".
        std::size_t close = rest.find("\n---\n");
        std::size_t closeLength = 5;
        // A closing mark without a line feed behind it, as at the end of a document, is accepted
        // too and is one character shorter.
        if (close == std::string::npos) {
            close = rest.find("\n---");
            closeLength = 4;
        }
        if (close != std::string::npos) {
            const std::string frontMatter = rest.substr(0, close);
            body = rest.substr(close + closeLength);
            std::istringstream lines(frontMatter);
            std::string line;
            while (std::getline(lines, line)) {
                // The first colon splits the line, so "summary: Easing: basics" keeps "Easing:
                // basics" as its value. Lines without a colon, or with nothing after it, are
                // skipped. Keys match in either case, and a repeated key overwrites the earlier
                // value.
                const auto colon = line.find(':');
                if (line.empty() || colon == std::string::npos || colon + 1 >= line.size()) {
                    continue;
                }
                const std::string key = lowerASCII(trimSpacesAndTabs(line.substr(0, colon)));
                const std::string value = trimSpacesAndTabs(line.substr(colon + 1));
                if (key == "id") {
                    id = value;
                } else if (key == "summary") {
                    summary = value;
                }
            }
        }
    }
    body = trimWhitespaceAndNewlines(body);
    if (body.empty()) {
        return std::nullopt;
    }
    // Without a summary in the front matter, the first line of the body that isn't blank serves as
    // one. A heading keeps its mark, so "# Easing" becomes the summary as it stands.
    if (!summary) {
        std::istringstream lines(body);
        std::string line;
        while (std::getline(lines, line)) {
            std::string trimmed = trimSpacesAndTabs(line);
            if (!trimWhitespaceAndNewlines(trimmed).empty()) {
                summary = std::move(trimmed);
                break;
            }
        }
    }
    return AIKnowledgeTopic{id, summary.value_or(id), body};
}

// The places are tried in turn until one holds markdown files. That choice looks at files, not
// topics: a subdirectory whose documents are all filtered out still ends the search.
std::vector<AIKnowledgeTopic> BundleMarkdownKnowledgeProvider::topics() const {
    auto files = markdownFilesIn(subdirectory_ ? bundle_ / *subdirectory_ : bundle_);
    if (files.empty() && subdirectory_) {
        files = markdownFilesIn(bundle_);
    }
    std::error_code error;
    // The deep search is the last resort and needs an existing folder.
    if (files.empty() && std::filesystem::is_directory(bundle_, error)) {
        files = recursiveMarkdownURLs(bundle_);
    }
    std::vector<AIKnowledgeTopic> topics;
    for (const auto& file : files) {
        const auto text = readUTF8(file);
        if (!text) {
            continue;
        }
        // The filter compares the parsed id, so an id in the front matter counts over the file
        // name.
        auto topic = parse(*text, file.stem().string());
        if (!topic || (onlyTopicIDs_ && !onlyTopicIDs_->contains(topic->id))) {
            continue;
        }
        topics.push_back(std::move(*topic));
    }
    return topics;
}

// These must match the ids the documents parse to; a document whose id is not listed here is
// dropped from the shared timeline topics.
const std::set<std::string>& QVAIKnowledge::sharedTimelineTopicIDs() {
    static const std::set<std::string> ids = {
        "timeline-basics", "basic-vs-advanced", "easing",       "modulation",       "animated-properties",
        "multi-component-properties", "value-editing", "motion-blur", "snap-guides", "constants-panel",
        "inspector-controls", "mini-viewer", "clip-space-and-wrapping", "guides", "shortcuts",
        "presets", "lane-filter", "expressions"};
    return ids;
}

void QVAIKnowledge::registerSharedTimelineDocs(const std::filesystem::path& bundle, AIKnowledgeRegistry& registry) {
    registry.registerProvider(std::make_shared<BundleMarkdownKnowledgeProvider>("Vantrel Timeline", bundle, std::nullopt,
                                                                                sharedTimelineTopicIDs()));
}

void QVAIKnowledge::registerBundleDocs(const std::string& name, const std::filesystem::path& bundle,
                                       const std::optional<std::string>& subdirectory, AIKnowledgeRegistry& registry) {
    registry.registerProvider(std::make_shared<BundleMarkdownKnowledgeProvider>(name, bundle, subdirectory));
}

// An empty onlyTopicIDs still makes a filter, one that no topic passes. To register every
// document, use the overload without the list.
void QVAIKnowledge::registerBundleDocs(const std::string& name, const std::filesystem::path& bundle,
                                       const std::optional<std::string>& subdirectory,
                                       const std::vector<std::string>& onlyTopicIDs, AIKnowledgeRegistry& registry) {
    registry.registerProvider(std::make_shared<BundleMarkdownKnowledgeProvider>(
        name, bundle, subdirectory, std::set<std::string>(onlyTopicIDs.begin(), onlyTopicIDs.end())));
}

// The content bypasses parse(), so front matter, outer whitespace and line ends stay as given.
void QVAIKnowledge::registerInlineDoc(const std::string& name, const std::string& topicID, const std::string& summary,
                                      const std::string& content, AIKnowledgeRegistry& registry) {
    registry.registerProvider(std::make_shared<InlineKnowledgeProvider>(name, AIKnowledgeTopic{topicID, summary, content}));
}

}  // namespace vantrel
