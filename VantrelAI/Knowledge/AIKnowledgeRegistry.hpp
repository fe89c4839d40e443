#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vantrel {

// One reference document a tool offers to its prompts: a stable id, a one-line summary and a
// markdown body.
struct AIKnowledgeTopic {
    std::string id;
    std::string summary;
    std::string content;

    bool operator==(const AIKnowledgeTopic&) const = default;
};

// A source of topics. topics() never fails: a provider that cannot read its material returns fewer
// topics or none. Called off the main thread; implementations are immutable or lock themselves.
class AIKnowledgeProvider {
public:
    virtual ~AIKnowledgeProvider() = default;
    // The source name reported with every entry, and the provider's identity in the registry.
    virtual std::string name() const = 0;
    virtual std::vector<AIKnowledgeTopic> topics() const = 0;
};

struct AIKnowledgeEntry {
    std::string source;
    AIKnowledgeTopic topic;

    bool operator==(const AIKnowledgeEntry&) const = default;
};

// The process-wide list of knowledge providers that prompts cite. Providers are registered once
// (the first under a name wins) and never removed; every query asks every provider again and keeps
// nothing. Lengths are user-perceived characters.
//
// Queries block while the providers read their documents, so call them off the main thread (the
// agent's passes run there); the provider list takes a lock, so any thread may call.
class AIKnowledgeRegistry {
public:
    static constexpr std::size_t kChunkCharacters = 4000;

    static AIKnowledgeRegistry& shared();
    AIKnowledgeRegistry() = default;

    void registerProvider(std::shared_ptr<const AIKnowledgeProvider> provider);

    // Every topic of every provider, providers in registration order, topics in their own order.
    std::vector<AIKnowledgeEntry> allEntries() const;

    // The sections of the topics (long topics cut at their headings) that match the query's words
    // best, at most `limit` of them and at most `characterBudget` characters of content in all.
    // `topicIDs` filters whole topics; no set filters nothing, an empty one everything.
    std::vector<AIKnowledgeEntry> relevantEntries(const std::string& query, int limit,
                                                  const std::optional<std::set<std::string>>& topicIDs,
                                                  long characterBudget) const;

    // The steps of relevantEntries, exposed for their tests.
    static std::vector<AIKnowledgeEntry> retrievalChunks(const AIKnowledgeEntry& entry);
    struct Heading {
        int level;
        std::string title;
        bool operator==(const Heading&) const = default;
    };
    static std::optional<Heading> markdownHeading(const std::string& trimmedLine);
    static std::vector<std::string> splitForRetrieval(const std::string& text, const std::string& breadcrumb);
    static std::vector<std::string> queryTerms(const std::string& query);

private:
    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<const AIKnowledgeProvider>> providers_;
};

}  // namespace vantrel
