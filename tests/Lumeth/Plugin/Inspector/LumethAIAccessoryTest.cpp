/*
 * Checks how the plug-in connects to the AI assistant: the documents it registers as knowledge,
 * the update check, the handler that receives a prompt and the button view. The first tests pass
 * in a registry or a checker of their own and need no plug-in. The rest run a plug-in on a host
 * and read the outcome from AIDraftState, which is shared between tests, so the fixture clears its
 * error before each one.
 */
#include "Lumeth/Plugin/Inspector/LumethAIAccessory.hpp"

#include <gtest/gtest.h>

#include <QWidget>

#include <future>
#include <map>
#include <set>

#include "Lumeth/Plugin/Shell/LumethPlugin.hpp"
#include "Lumeth/Plugin/ShaderLanguage/LumethLocalization.hpp"
#include "Platform/Foundation/DispatchQueue.hpp"
#include "Platform/FxPlug/FxInMemoryHost.hpp"
#include "VantrelAI/Knowledge/AIKnowledgeRegistry.hpp"
#include "VantrelAI/State/AIDraftBridge.hpp"
#include "VantrelAI/State/AIDraftState.hpp"
#include "VantrelKit/QVExprCatalog.hpp"
#include "VantrelKit/QVInstanceState.hpp"
#include "VantrelKit/QVKitResources.hpp"
#include "VantrelKit/QVUpdateChecker.hpp"
#include "tests/Support/LocalHttpServer.hpp"
#include "tests/Lumeth/Plugin/Inspector/LumethPluginOnHost.hpp"

namespace vantrel {
namespace {

// Source name -> topic ids, in the registry's order.
std::map<std::string, std::vector<std::string>> topicsBySource(const AIKnowledgeRegistry& registry) {
    std::map<std::string, std::vector<std::string>> sources;
    for (const auto& entry : registry.allEntries()) sources[entry.source].push_back(entry.topic.id);
    return sources;
}

TEST(LumethAIAccessory, RegistersTheKitsAndThePlugInsDocumentsAndTheExpressionReference) {
    AIKnowledgeRegistry registry;
    LumethAIAccessory::registerKnowledge(registry, QVKitBundle(), LumethLocalizationBundle());
    // Not const, because operator[] adds an empty list for an unknown source; a missing one then
    // fails its comparison instead of throwing. Topics are compared as sets where their order
    // doesn't matter.
    auto sources = topicsBySource(registry);
    EXPECT_EQ(sources["Vantrel Timeline"].size(), 18u);
    const auto lumeth = sources["Lumeth"];
    EXPECT_EQ(std::set<std::string>(lumeth.begin(), lumeth.end()),
              (std::set<std::string>{"custom-shader", "directives", "shader"}));
    EXPECT_EQ(sources["On-Screen Controls"], std::vector<std::string>{"visibility"});
    const auto audio = sources["Audio-Reactive"];
    EXPECT_EQ(std::set<std::string>(audio.begin(), audio.end()),
              (std::set<std::string>{"audio-pallix", "audio-shader-directive"}));
    const auto entries = registry.allEntries();
    ASSERT_FALSE(entries.empty());
    const auto& reference = entries.back();
    EXPECT_EQ(reference.source, "Expression Reference");
    EXPECT_EQ(reference.topic.id, "expression-functions");
    EXPECT_EQ(reference.topic.summary, "Every expression variable and function with its signature.");
    EXPECT_EQ(reference.topic.content, QVExprCatalogMarkdown());
}

TEST(LumethAIAccessory, WithoutResourceFoldersOnlyTheExpressionReferenceIsRegistered) {
    AIKnowledgeRegistry registry;
    LumethAIAccessory::registerKnowledge(registry, std::nullopt, std::nullopt);
    const auto sources = topicsBySource(registry);
    ASSERT_EQ(sources.size(), 1u);
    EXPECT_TRUE(sources.contains("Expression Reference"));
}

TEST(LumethAIAccessory, TheUpdateCheckRepliesWithTheCheckersAnswer) {
    testing::LocalHttpServer server;
    server.server().Get("/feed", [](const httplib::Request&, httplib::Response& response) {
        response.set_content(R"({"ai": {"version": "3.1", "notes": "https://example.com/3.1"}})", "application/json");
    });
    server.start();
    QVUpdateChecker checker({server.baseURL() + "/feed", "1.0.0", nullptr});
    // The promise turns the reply callback into a wait. This thread blocks in get() and runs no
    // queue meanwhile, so the reply has to come without its help, and only once, as a second
    // set_value would throw.
    std::promise<std::pair<std::optional<std::string>, std::optional<std::string>>> replied;
    LumethAIAccessory::updateCheck(checker)(
        [&](std::optional<std::string> version, std::optional<std::string> notes) { replied.set_value({version, notes}); });
    const auto [version, notes] = replied.get_future().get();
    EXPECT_EQ(version, "3.1");
    EXPECT_EQ(notes, "https://example.com/3.1");
}

class LumethAIAccessoryRun : public testing::LumethPluginOnHost {
protected:
    LumethAIAccessoryRun() { QVAIDraft::setError(std::nullopt); }
};

TEST_F(LumethAIAccessoryRun, ThePromptGoesToThePlugInWhileItExists) {
    // A host that opens no action stops the prompt before the agent with the panel's error.
    host.setRefusesActions(true);
    LumethAIAccessory::runHandler(*plugin, "context")("Make it blue");
    // Read straight after the call, so the refusal has to be recorded before the handler returns.
    EXPECT_EQ(AIDraftState::shared().routingError.get(), "Couldn't open the FCP action scope.");
    EXPECT_FALSE(AIDraftState::shared().isRouting.get());

    QVAIDraft::setError(std::nullopt);
    const auto handler = LumethAIAccessory::runHandler(*plugin, "context");
    // The host still refuses actions, so a handler that went on as before would set the error
    // again. An error that stays empty shows that it stopped earlier, on finding the plug-in gone.
    plugin.reset();
    handler("Make it red");
    EXPECT_EQ(AIDraftState::shared().routingError.get(), std::nullopt);
}

TEST_F(LumethAIAccessoryRun, TheButtonIsASmallFixedView) {
    // The view comes as a raw pointer, and the test takes ownership of it.
    std::unique_ptr<QWidget> button(LumethAIAccessory::view(*plugin));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->size(), QSize(22, 22));
}

}  // namespace
}  // namespace vantrel
