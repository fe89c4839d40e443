#include "VantrelAI/Knowledge/AIKnowledgeBridge.hpp"
#include "VantrelAI/Knowledge/AIKnowledgeRegistry.hpp"

#include "tests/Support/TemporaryFolder.hpp"

#include <fstream>
#include <gtest/gtest.h>

using namespace vantrel;
using vantrel::testing::TemporaryFolder;
using Ids = std::vector<std::string>;

namespace {

class FixedProvider : public AIKnowledgeProvider {
public:
    FixedProvider(std::string name, std::vector<AIKnowledgeTopic> topics) : name_(std::move(name)), topics_(std::move(topics)) {}
    std::string name() const override { return name_; }
    std::vector<AIKnowledgeTopic> topics() const override { return topics_; }

private:
    std::string name_;
    std::vector<AIKnowledgeTopic> topics_;
};

Ids idsOf(const std::vector<AIKnowledgeEntry>& entries) {
    Ids ids;
    for (const auto& entry : entries) {
        ids.push_back(entry.topic.id);
    }
    return ids;
}

AIKnowledgeEntry entry(const std::string& id, const std::string& content, const std::string& summary = "Summary") {
    return {"Docs", {id, summary, content}};
}

}  // namespace

TEST(AIKnowledgeRegistry, FirstProviderUnderANameWinsAndOrderIsKept) {
    AIKnowledgeRegistry registry;
    registry.registerProvider(std::make_shared<FixedProvider>("A", std::vector<AIKnowledgeTopic>{{"a1", "", "x"}, {"a2", "", "y"}}));
    registry.registerProvider(std::make_shared<FixedProvider>("A", std::vector<AIKnowledgeTopic>{{"ignored", "", "z"}}));
    registry.registerProvider(std::make_shared<FixedProvider>("a", std::vector<AIKnowledgeTopic>{{"b1", "", "w"}}));
    const auto entries = registry.allEntries();
    EXPECT_EQ(idsOf(entries), (Ids{"a1", "a2", "b1"}));
    EXPECT_EQ(entries[2].source, "a");
}

TEST(AIKnowledgeRegistry, LongTopicsAreCutAtHeadings) {
    EXPECT_EQ(AIKnowledgeRegistry::retrievalChunks(entry("easing", std::string(4000, 'x'))).front().topic.id, "easing");
    const auto oneChunk = AIKnowledgeRegistry::retrievalChunks(entry("easing", std::string(4001, 'x')));
    EXPECT_EQ(idsOf(oneChunk), (Ids{"easing#1", "easing#2"}));
    EXPECT_EQ(oneChunk[0].topic.summary, "Summary \u2014 part 1");

    const std::string filler(1200, 'f');
    const std::string doc = "intro " + filler + "\n# Guide\ng " + filler + "\n## Easing\ne " + filler + "\n### Curves\n" +
                            "```\n# not a heading\n```\nc " + filler + "\n## Timing\nt " + filler;
    const auto chunks = AIKnowledgeRegistry::retrievalChunks(entry("guide", doc));
    ASSERT_EQ(chunks.size(), 5u);
    EXPECT_EQ(chunks[0].topic.summary, "Summary \u2014 part 1");
    EXPECT_EQ(chunks[0].topic.content.rfind("intro", 0), 0u) << "no Context prefix before the first heading";
    EXPECT_EQ(chunks[3].topic.summary, "Summary \u2014 Guide > Easing > Curves");
    EXPECT_NE(chunks[3].topic.content.find("# not a heading"), std::string::npos);
    EXPECT_EQ(chunks[4].topic.summary, "Summary \u2014 Guide > Timing");
    EXPECT_EQ(chunks[4].topic.id, "guide#5");
    EXPECT_EQ(chunks[4].topic.content.rfind("Context: Guide > Timing\n\n## Timing", 0), 0u);

    const auto skipped = AIKnowledgeRegistry::retrievalChunks(entry("skip", "# A\n" + filler + "\n### C\n" + std::string(3000, 'c')));
    EXPECT_EQ(skipped.back().topic.summary, "Summary \u2014 A > C");

    // Carriage return and line feed pairs end lines too: the headings are found as with line feeds.
    const auto crlf = AIKnowledgeRegistry::retrievalChunks(
        entry("crlf", "intro\r\n# A\r\n" + std::string(4100, 'x') + "\r\n\r\nmore\r\n# B\r\nb"));
    std::vector<std::string> summaries;
    for (const auto& chunk : crlf) {
        summaries.push_back(chunk.topic.summary);
        EXPECT_EQ(chunk.topic.content.find('\r'), std::string::npos) << chunk.topic.id;
    }
    EXPECT_EQ(summaries, (std::vector<std::string>{"Summary \u2014 part 1", "Summary \u2014 A", "Summary \u2014 A",
                                                   "Summary \u2014 A", "Summary \u2014 B"}));
    EXPECT_EQ(crlf[3].topic.content, "Context: A\n\nmore") << "paragraphs end at a blank line";
}

TEST(AIKnowledgeRegistry, HeadingsAndPieces) {
    struct Case {
        const char* line;
        std::optional<AIKnowledgeRegistry::Heading> heading;
    };
    const Case cases[] = {
        {"## Motion blur", AIKnowledgeRegistry::Heading{2, "Motion blur"}},
        {"##   Motion blur", AIKnowledgeRegistry::Heading{2, "Motion blur"}},
        {"# Title #", AIKnowledgeRegistry::Heading{1, "Title #"}},
        {"#Letter", std::nullopt},
        {"#\tTab", std::nullopt},
        {"####### Seven", std::nullopt},
        {"# ", std::nullopt},
        {"text", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(AIKnowledgeRegistry::markdownHeading(c.line), c.heading);
    }
    const auto pieces = AIKnowledgeRegistry::splitForRetrieval(std::string(9000, 'x'), "Guide");
    ASSERT_EQ(pieces.size(), 3u);
    const std::string prefix = "Context: Guide\n\n";
    EXPECT_EQ(pieces[0].size(), prefix.size() + 3984);
    EXPECT_EQ(pieces[2].size(), prefix.size() + 1032);
}

TEST(AIKnowledgeRegistry, QueryTermsDropShortAndStopWords) {
    EXPECT_EQ(AIKnowledgeRegistry::queryTerms("How does the easing work?"), (Ids{"easing", "work"}));
    EXPECT_EQ(AIKnowledgeRegistry::queryTerms("Motion-blur's SHUTTER shutter_angle"),
              (Ids{"angle", "blur", "motion", "shutter"}));
    EXPECT_TRUE(AIKnowledgeRegistry::queryTerms("what is it? how and why").empty());
}

TEST(AIKnowledgeRegistry, RelevantEntriesRankAndFitTheBudget) {
    AIKnowledgeRegistry registry;
    registry.registerProvider(std::make_shared<FixedProvider>(
        "Docs", std::vector<AIKnowledgeTopic>{{"guides", "Snapping", "Guides help alignment."},
                                              {"easing", "Easing curves", "How keyposes ease."},
                                              {"motion-blur", "Shutter", "Blur uses easing of samples."}}));
    EXPECT_EQ(idsOf(registry.relevantEntries("easing", 5, std::nullopt, 10000)), (Ids{"easing", "motion-blur"}));
    EXPECT_EQ(idsOf(registry.relevantEntries("blur", 5, std::nullopt, 10000)), (Ids{"motion-blur"}));
    EXPECT_EQ(idsOf(registry.relevantEntries("the and", 2, std::nullopt, 10000)), (Ids{"guides", "easing"}));
    EXPECT_EQ(idsOf(registry.relevantEntries("zebra", 5, std::set<std::string>{"easing"}, 10000)), (Ids{"easing"}));
    EXPECT_TRUE(registry.relevantEntries("easing", 5, std::set<std::string>{}, 10000).empty());
    EXPECT_TRUE(registry.relevantEntries("easing", 0, std::nullopt, 10000).empty());

    AIKnowledgeRegistry sized;
    sized.registerProvider(std::make_shared<FixedProvider>(
        "S", std::vector<AIKnowledgeTopic>{{"a", "", std::string(4000, 'a')}, {"b", "", std::string(3000, 'b')},
                                           {"c", "", std::string(800, 'c')}, {"empty", "", ""}}));
    EXPECT_EQ(idsOf(sized.relevantEntries("", 2, std::nullopt, 5000)), (Ids{"a", "c"}));
    EXPECT_EQ(idsOf(sized.relevantEntries("", 5, std::nullopt, -1)), (Ids{"empty"}));
}

TEST(BundleMarkdownKnowledgeProvider, ParsesFrontMatterAndFallsBack) {
    auto plain = BundleMarkdownKnowledgeProvider::parse("\n# Easing\n\nCurves ease keyposes.\n", "easing");
    EXPECT_EQ(plain, (AIKnowledgeTopic{"easing", "# Easing", "# Easing\n\nCurves ease keyposes."}));
    auto front = BundleMarkdownKnowledgeProvider::parse("---\nid: custom-id\nSummary: Keys: how they work\n---\nBody", "file");
    EXPECT_EQ(front, (AIKnowledgeTopic{"custom-id", "Keys: how they work", "Body"}));
    auto unclosed = BundleMarkdownKnowledgeProvider::parse("---\nid: x\nno close", "file");
    EXPECT_EQ(unclosed->id, "file");
    EXPECT_EQ(unclosed->summary, "---");
    EXPECT_EQ(BundleMarkdownKnowledgeProvider::parse("---\nid: x\n---\n \n\n", "file"), std::nullopt);

    // Documents saved with carriage return and line feed pairs read the same.
    EXPECT_EQ(BundleMarkdownKnowledgeProvider::parse("\r\n# Easing\r\n\r\nCurves ease keyposes.\r\n", "easing"),
              (AIKnowledgeTopic{"easing", "# Easing", "# Easing\n\nCurves ease keyposes."}));
    EXPECT_EQ(BundleMarkdownKnowledgeProvider::parse("---\r\nid: custom-id\r\nsummary: Keys\r\n---\r\nBody\r\n", "file"),
              (AIKnowledgeTopic{"custom-id", "Keys", "Body"}));
}

TEST(BundleMarkdownKnowledgeProvider, FindsDocumentsAndFiltersTopics) {
    TemporaryFolder bundle;
    std::filesystem::create_directories(bundle / "AIKnowledge");
    std::filesystem::create_directories(bundle / "Nested" / "Deeper");
    std::filesystem::create_directories(bundle / ".hidden");
    std::ofstream(bundle / "Nested" / "easing.md") << "Easing doc";
    std::ofstream(bundle / "Nested" / "Deeper" / "guides.md") << "Guides doc";
    std::ofstream(bundle / "Nested" / "shortcuts.md") << "Shortcuts doc";
    std::ofstream(bundle / "Nested" / "LOUD.MD") << "not found";
    std::ofstream(bundle / ".hidden" / "secret.md") << "hidden";
    std::ofstream(bundle / "Nested" / "bad.md") << std::string("\xff\xfe", 2);

    BundleMarkdownKnowledgeProvider everything("Docs", bundle.path(), "AIKnowledge");
    Ids ids;
    for (const auto& topic : everything.topics()) {
        ids.push_back(topic.id);
    }
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (Ids{"easing", "guides", "shortcuts"}));

    BundleMarkdownKnowledgeProvider filtered("Docs", bundle.path(), "AIKnowledge", std::set<std::string>{"easing", "guides"});
    EXPECT_EQ(filtered.topics().size(), 2u);

    std::ofstream(bundle / "AIKnowledge" / "only.md") << "Only doc";
    EXPECT_EQ(everything.topics().size(), 1u) << "the subdirectory wins once it holds documents";
}

TEST(QVAIKnowledge, RegistrationsUnderOneNameKeepTheFirst) {
    AIKnowledgeRegistry registry;
    QVAIKnowledge::registerInlineDoc("Inline", "one", "First", "content one", registry);
    QVAIKnowledge::registerInlineDoc("Inline", "two", "Second", "content two", registry);
    QVAIKnowledge::registerSharedTimelineDocs("/nonexistent", registry);
    QVAIKnowledge::registerSharedTimelineDocs("/nonexistent", registry);
    const auto entries = registry.allEntries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].topic, (AIKnowledgeTopic{"one", "First", "content one"}));
    EXPECT_EQ(QVAIKnowledge::sharedTimelineTopicIDs().size(), 18u);
}
