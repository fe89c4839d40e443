#include "VantrelAI/Requests/AIRouter.hpp"

#include "Platform/Foundation/DispatchQueue.hpp"
#include "VantrelAI/Keychain/AIKeyState.hpp"
#include "tests/VantrelAI/Requests/FakeProviders.hpp"

#include <gtest/gtest.h>

namespace vantrel {
namespace {

using nlohmann::json;
using testing::FakeProviderServer;
using testing::ScopedLocalRunner;
using testing::ScopedProviderKeys;

class FixedTopics : public AIKnowledgeProvider {
public:
    FixedTopics(std::string name, std::vector<AIKnowledgeTopic> topics) : name_(std::move(name)), topics_(std::move(topics)) {}
    std::string name() const override { return name_; }
    std::vector<AIKnowledgeTopic> topics() const override { return topics_; }

private:
    std::string name_;
    std::vector<AIKnowledgeTopic> topics_;
};

TEST(AIRouterTest, ClassifiesRepliesIntoTransformsAndAnswers) {
    struct Case {
        std::string reply;
        AIIntent expected;
    };
    const std::vector<Case> cases = {
        {"<TRANSFORM> translate to german </TRANSFORM>", AIIntent::transform("translate to german")},
        {"\n <TRANSFORM>fix caps</TRANSFORM>\n", AIIntent::transform("fix caps")},
        {"Sure. <TRANSFORM>fix caps</TRANSFORM> done", AIIntent::transform("fix caps")},
        {"<TRANSFORM>\n</TRANSFORM>x<TRANSFORM>late</TRANSFORM>", AIIntent::answer("<TRANSFORM>\n</TRANSFORM>x<TRANSFORM>late</TRANSFORM>")},
        {"<TRANSFORM></TRANSFORM>", AIIntent::answer("<TRANSFORM></TRANSFORM>")},
        {"<TRANSFORM>fix caps", AIIntent::answer("<TRANSFORM>fix caps")},
        {"<transform>fix caps</transform>", AIIntent::answer("<transform>fix caps</transform>")},
        {"</TRANSFORM>a<TRANSFORM>b</TRANSFORM>", AIIntent::transform("b")},
        {"ANSWER: It exports SRT.", AIIntent::answer("It exports SRT.")},
        {"Answer:\n\nIt does.", AIIntent::answer("It does.")},
        {"answer: it does.", AIIntent::answer("answer: it does.")},
        {"ANSWER: Answer: twice", AIIntent::answer("Answer: twice")},
        {"  It exports SRT.  ", AIIntent::answer("It exports SRT.")},
        {"", AIIntent::answer("")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AIRouter::classify(c.reply), c.expected) << c.reply;
    }
}

TEST(AIRouterTest, StripsOneAnswerLabelAndDecidesTheShapeFromTheFirstVisibleCharacter) {
    const std::vector<std::pair<std::string, std::string>> labels = {
        {"ANSWER\n\nA", "A"}, {"ANSWER\nA", "A"},     {"ANSWER:\nA", "A"},  {"ANSWER: A", "A"},
        {"Answer:\nA", "A"},  {"Answer: A", "A"},     {"Answer\nA", "A"},   {"ANSWER:", "ANSWER:"},
        {"ANSWERS: A", "ANSWERS: A"}, {"Answer A", "Answer A"}, {" ANSWER: A", "ANSWER: A"},
    };
    for (const auto& [text, expected] : labels) {
        EXPECT_EQ(AIRouter::stripAnswerLabel(text), expected) << text;
    }

    EXPECT_EQ(AIRouter::firstShapeIsTransform(""), std::nullopt);
    EXPECT_EQ(AIRouter::firstShapeIsTransform(" \n\t\u00a0"), std::nullopt);
    EXPECT_EQ(AIRouter::firstShapeIsTransform("\n <TRANS"), true);
    EXPECT_EQ(AIRouter::firstShapeIsTransform("It <TRANSFORM>"), false);
}

TEST(AIRouterTest, RendersReferenceDocsGroupedBySourceInAscendingOrder) {
    EXPECT_EQ(AIRouter::renderDocs({}), "REFERENCE DOCS:\n(none registered)");
    EXPECT_EQ(AIRouter::renderDocs({{"Tools", {"layers", "Layer list", "Text."}}}),
              "REFERENCE DOCS:\n\n# Tools\n\n## layers - Layer list\nText.\n");
    EXPECT_EQ(AIRouter::renderDocs({{"b", {"b1", "S1", "one"}}, {"a", {"a1", "S2", "two"}}, {"b", {"b2", "S3", "three"}}}),
              "REFERENCE DOCS:\n\n# a\n\n## a1 - S2\ntwo\n\n# b\n\n## b1 - S1\none\n\n## b2 - S3\nthree\n");
}

TEST(AIRouterTest, BuildsThePromptWithTheSelectionCountAndTheProvidersDocuments) {
    AIKnowledgeRegistry empty;
    const AIRouter::Prompt none = AIRouter::buildPrompt("translate these", 0, "Caption Editor", AIProvider::openai, empty);
    EXPECT_EQ(none.userMessage, "[0 item(s) selected]\n\ntranslate these");
    EXPECT_TRUE(none.system.starts_with("You are the assistant inside Caption Editor.\n\nYour output must be in ONE of "
                                        "exactly two shapes - nothing else, no preamble, no labels:\n\nShape A ("))
        << none.system;
    EXPECT_TRUE(none.system.ends_with("If unsure between A and B, prefer B.\n\nREFERENCE DOCS:\n(none registered)"));
    EXPECT_NE(none.system.find("  Example output: <TRANSFORM>translate to german</TRANSFORM>\n"), std::string::npos);
    EXPECT_NE(none.system.find("\n\nHARD RULE: If the user's message says 0 items are selected"), std::string::npos);
    EXPECT_EQ(AIRouter::buildPrompt("p", 3, "X", AIProvider::local, empty).userMessage, "[3 item(s) selected]\n\np");

    // Six matching topics of 3000 characters: the local model gets at most four within 10000
    // characters, a cloud model every topic.
    AIKnowledgeRegistry registry;
    std::vector<AIKnowledgeTopic> topics;
    for (int i = 0; i < 6; ++i) {
        topics.push_back({"export" + std::to_string(i), "Export " + std::to_string(i),
                          "Export subtitles. " + std::string(2982, 'x')});
    }
    registry.registerProvider(std::make_shared<FixedTopics>("Zeta", topics));
    registry.registerProvider(std::make_shared<FixedTopics>("Alpha", std::vector<AIKnowledgeTopic>{{"intro", "Intro", "Hello."}}));

    const auto countSections = [](const std::string& system) {
        std::size_t count = 0;
        for (std::size_t at = system.find("\n## "); at != std::string::npos; at = system.find("\n## ", at + 1)) {
            ++count;
        }
        return count;
    };
    const std::string local = AIRouter::buildPrompt("export subtitles", 2, "X", AIProvider::local, registry).system;
    EXPECT_EQ(countSections(local), 3u) << "a fourth 3000-character section would pass the budget";
    const std::string cloud = AIRouter::buildPrompt("export subtitles", 2, "X", AIProvider::anthropic, registry).system;
    EXPECT_EQ(countSections(cloud), 7u);
    EXPECT_LT(cloud.find("# Alpha\n"), cloud.find("# Zeta\n"));
    EXPECT_LT(cloud.find("## export0 - "), cloud.find("## export5 - "));
}

// The router reads the active provider of the process, so these tests set it.
class AIRouterRequestTest : public ::testing::Test {
protected:
    void use(AIProvider provider) { AIKeyState::shared().activeProvider.set(provider); }
};

TEST_F(AIRouterRequestTest, RoutesThroughTheTransformWithItsOwnSystemPrompt) {
    FakeProviderServer server;
    ScopedProviderKeys keys;
    use(AIProvider::openai);
    server.reply(json{{"choices", json::array({{{"message", {{"content", "<TRANSFORM>fix caps</TRANSFORM>"}}}}})}});
    EXPECT_EQ(AIRouter::route("capitalise these", 3, "Caption Editor"), AIIntent::transform("fix caps"));
    const json body = server.last().body;
    EXPECT_EQ(body["model"], "gpt-4o-mini");
    EXPECT_TRUE(body["messages"][0]["content"].get<std::string>().starts_with("You are the assistant inside Caption Editor."));
    EXPECT_EQ(body["messages"][1]["content"], "Instruction: [3 item(s) selected]\n\ncapitalise these\n\nText:\n");

    std::vector<std::string> forwarded;
    server.reply(json{{"choices", json::array({{{"message", {{"content", "ANSWER: It exports SRT."}}}}})}});
    EXPECT_EQ(AIRouter::routeStreaming("what formats?", 0, "Caption Editor",
                                       [&](const std::string& text) { forwarded.push_back(text); }),
              AIIntent::answer("It exports SRT."));
    EXPECT_EQ(forwarded, std::vector<std::string>{"It exports SRT."});

    server.reply(401, "{\"error\":\"bad key\"}");
    EXPECT_THROW(AIRouter::route("x", 1, "Y"), AITransformError);
}

TEST_F(AIRouterRequestTest, StreamsOnlyAnswersDecidedFromTheFirstVisibleCharacter) {
    ScopedLocalRunner local;
    use(AIProvider::local);
    struct Case {
        std::vector<std::string> pieces;
        std::vector<std::string> forwarded;
        AIIntent intent;
    };
    const std::vector<Case> cases = {
        {{"ANSWER: ", "It ", "exports SRT."}, {"It", "It exports SRT."}, AIIntent::answer("It exports SRT.")},
        {{"Ans", "wer", ": It", " does."}, {"It", "It does."}, AIIntent::answer("It does.")},
        {{"A", " car."}, {"A car."}, AIIntent::answer("A car.")},
        {{"\n", "<TRANS", "FORM>fix caps"}, {}, AIIntent::answer("<TRANSFORM>fix caps")},
        {{"<TRANSFORM>", "fix caps", "</TRANSFORM>"}, {}, AIIntent::transform("fix caps")},
        {{" ", "\n", "Yes"}, {"Yes"}, AIIntent::answer("Yes")},
        {{"It is <TRANSFORM>late</TRANSFORM>"}, {"It is <TRANSFORM>late</TRANSFORM>"}, AIIntent::transform("late")},
    };
    for (const Case& c : cases) {
        local.runner->pieces = c.pieces;
        std::vector<std::string> forwarded;
        const AIIntent intent = AIRouter::routeStreaming("prompt", 2, "Caption Editor", [&](const std::string& text) {
            EXPECT_TRUE(isMainThread());
            forwarded.push_back(text);
        });
        EXPECT_EQ(intent, c.intent) << c.pieces.front();
        EXPECT_EQ(forwarded, c.forwarded) << c.pieces.front();
    }
    EXPECT_EQ(local.runner->calls.back().user, "Instruction: [2 item(s) selected]\n\nprompt\n\nText:\n");
    EXPECT_TRUE(local.runner->calls.back().system.ends_with("REFERENCE DOCS:\n(none registered)"));

    local.runner->pieces = {" ", "\n"};
    std::vector<std::string> forwarded;
    EXPECT_THROW(AIRouter::routeStreaming("p", 1, "X", [&](const std::string& text) { forwarded.push_back(text); }),
                 AITransformError);
    EXPECT_TRUE(forwarded.empty()) << "white space leaves the decision open";
}

}  // namespace
}  // namespace vantrel
