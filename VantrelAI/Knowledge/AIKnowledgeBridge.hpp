#pragma once

#include "VantrelAI/Knowledge/AIKnowledgeRegistry.hpp"

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vantrel {

// The markdown files of a resource bundle as knowledge topics. A bundle is a folder: its resource
// root. Files are looked for directly in `subdirectory` (else the root), then directly in the root,
// then anywhere below the root; each is read afresh on every call. A file may open with front matter
// ("---" lines holding "id:" and "summary:"); without an id the file name is the id. Line ends may
// be line feeds or carriage return and line feed pairs; topics hold line feeds. Immutable.
class BundleMarkdownKnowledgeProvider : public AIKnowledgeProvider {
public:
    BundleMarkdownKnowledgeProvider(std::string name, std::filesystem::path bundle,
                                    std::optional<std::string> subdirectory = std::nullopt,
                                    std::optional<std::set<std::string>> onlyTopicIDs = std::nullopt);

    std::string name() const override { return name_; }
    std::vector<AIKnowledgeTopic> topics() const override;

    const std::filesystem::path& bundle() const { return bundle_; }
    const std::optional<std::string>& subdirectory() const { return subdirectory_; }
    const std::optional<std::set<std::string>>& onlyTopicIDs() const { return onlyTopicIDs_; }

    // A document's text as a topic; nothing when its body is empty.
    static std::optional<AIKnowledgeTopic> parse(const std::string& text, const std::string& fallbackID);

private:
    std::string name_;
    std::filesystem::path bundle_;
    std::optional<std::string> subdirectory_;
    std::optional<std::set<std::string>> onlyTopicIDs_;
};

// QVAIKnowledge: how plug-in code registers its documents with the process's knowledge registry.
// Each class method builds one provider and registers it; a name already registered is ignored.
class QVAIKnowledge {
public:
    // The ids of the timeline documents every plug-in shares, registered as "Vantrel Timeline".
    static const std::set<std::string>& sharedTimelineTopicIDs();

    static void registerSharedTimelineDocs(const std::filesystem::path& bundle,
                                           AIKnowledgeRegistry& registry = AIKnowledgeRegistry::shared());
    static void registerBundleDocs(const std::string& name, const std::filesystem::path& bundle,
                                   const std::optional<std::string>& subdirectory,
                                   AIKnowledgeRegistry& registry = AIKnowledgeRegistry::shared());
    static void registerBundleDocs(const std::string& name, const std::filesystem::path& bundle,
                                   const std::optional<std::string>& subdirectory,
                                   const std::vector<std::string>& onlyTopicIDs,
                                   AIKnowledgeRegistry& registry = AIKnowledgeRegistry::shared());
    static void registerInlineDoc(const std::string& name, const std::string& topicID, const std::string& summary,
                                  const std::string& content,
                                  AIKnowledgeRegistry& registry = AIKnowledgeRegistry::shared());
};

using AIKnowledgeBridge = QVAIKnowledge;

}  // namespace vantrel
