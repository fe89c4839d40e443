#include "VantrelAI/Keychain/AIKeyState.hpp"

#include "Platform/Foundation/DispatchQueue.hpp"
#include "VantrelAI/Providers/LocalAIHelperSocket.hpp"
#include "VantrelAI/Providers/LocalModelCatalog.hpp"
#include "tests/Support/TemporaryFolder.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

namespace vantrel {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Works on the session keyring's real key items (see AIKeychainTest), with its own user defaults
// and its own model cache.
class AIKeyStateTest : public ::testing::Test {
protected:
    void SetUp() override {
        removeAllKeys();
        drainMainQueue();
    }
    void TearDown() override { removeAllKeys(); }

    static void removeAllKeys() {
        for (AIProvider provider : AIProviders::allCases()) {
            AIKeychain::deleteKey(provider);
        }
    }

    // A downloaded and selected local model.
    void makeLocalModelReady() {
        const auto marker = LocalAIHelperSocket::repoCompleteMarker(LocalModelCatalog::model("qwen3-14b")->repoID);
        std::filesystem::create_directories(marker->parent_path());
        std::ofstream(*marker) << '\1';
        localModels->refreshDownloaded();
    }

    std::shared_ptr<AIKeyState> makeState(bool supportsLocal) {
        AIKeyState::Environment environment;
        environment.settings = &settings;
        environment.supportsLocal = supportsLocal;
        environment.localModels = localModels;
        environment.isHelperInstalled = [this] { return helperInstalled; };
        return AIKeyState::create(std::move(environment));
    }

    std::optional<std::string> storedActive() const { return settings.string(std::string(AIKeyState::kActiveProviderKey)); }

    testing::TemporaryFolder folder;
    testing::ScopedEnvironment container{"VANTREL_GROUP_CONTAINER", (folder / "group").string()};
    UserDefaults settings{"com.vantrel", folder / "config"};
    std::shared_ptr<LocalModelStore> localModels =
        LocalModelStore::create(settings, {[] { return std::shared_ptr<LocalLLMRunner>(); }, std::chrono::seconds(1)});
    bool helperInstalled = true;
};

TEST_F(AIKeyStateTest, ChoosesTheStoredProviderOrTheMachinesDefault) {
    struct Case {
        const char* name;
        std::optional<std::string> stored;
        bool supportsLocal;
        AIProvider expected;
    };
    const Case cases[] = {
        {"nothing stored, local supported", std::nullopt, true, AIProvider::local},
        {"nothing stored, no local", std::nullopt, false, AIProvider::anthropic},
        {"stored openai", "openai", true, AIProvider::openai},
        {"stored local where local can't run", "local", false, AIProvider::local},
        {"display name stored", "ChatGPT", false, AIProvider::anthropic},
        {"empty text stored", "", true, AIProvider::local},
        {"other letter case", "OpenAI", false, AIProvider::anthropic},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.stored) {
            settings.set(std::string(AIKeyState::kActiveProviderKey), *c.stored);
        } else {
            settings.remove(std::string(AIKeyState::kActiveProviderKey));
        }
        auto state = makeState(c.supportsLocal);
        EXPECT_EQ(state->activeProvider.get(), c.expected);
        EXPECT_EQ(storedActive(), std::string(rawValue(c.expected))) << "the choice is written back";
        EXPECT_THAT(state->configuredProviders.get(), IsEmpty());
    }
}

TEST_F(AIKeyStateTest, FirstKeyRefreshesAndReplacementDoesNot) {
    auto state = makeState(false);
    int refreshes = 0;
    auto counting = state->configuredProviders.subscribe([&](const auto&) { ++refreshes; });

    AIKeychain::save("sk-ant-1", AIProvider::anthropic);
    EXPECT_EQ(refreshes, 0) << "the refresh runs after the calling code returned";
    drainMainQueue();
    EXPECT_EQ(refreshes, 1);
    EXPECT_THAT(state->configuredProviders.get(), ElementsAre(AIProvider::anthropic));
    EXPECT_TRUE(state->hasAnyKey());
    EXPECT_TRUE(state->activeIsConfigured());

    AIKeychain::save("sk-ant-2", AIProvider::anthropic);
    drainMainQueue();
    EXPECT_EQ(refreshes, 1);

    AIKeychain::deleteKey(AIProvider::openai);  // nothing to delete, still a refresh
    drainMainQueue();
    EXPECT_EQ(refreshes, 2);
}

TEST_F(AIKeyStateTest, DeletingTheActiveKeyMovesToAnotherKey) {
    AIKeychain::save("sk-ant", AIProvider::anthropic);
    AIKeychain::save("sk-o", AIProvider::openai);
    settings.set(std::string(AIKeyState::kActiveProviderKey), "anthropic");
    auto state = makeState(false);
    EXPECT_THAT(state->configuredProviders.get(), ElementsAre(AIProvider::anthropic, AIProvider::openai));

    AIKeychain::deleteKey(AIProvider::anthropic);
    drainMainQueue();
    EXPECT_EQ(state->activeProvider.get(), AIProvider::openai);
    EXPECT_EQ(storedActive(), "openai");

    AIKeychain::deleteKey(AIProvider::openai);
    drainMainQueue();
    EXPECT_EQ(state->activeProvider.get(), AIProvider::openai) << "an empty list changes nothing";
    EXPECT_THAT(state->configuredProviders.get(), IsEmpty());
    EXPECT_FALSE(state->hasAnyKey());
    EXPECT_FALSE(state->activeIsConfigured());
}

TEST_F(AIKeyStateTest, ActiveLocalStaysWhenLocalIsNotReady) {
    AIKeychain::save("sk-o", AIProvider::openai);
    auto state = makeState(true);
    EXPECT_EQ(state->activeProvider.get(), AIProvider::local);
    EXPECT_THAT(state->configuredProviders.get(), ElementsAre(AIProvider::openai));
    EXPECT_FALSE(state->activeIsConfigured());
}

TEST_F(AIKeyStateTest, ReadyLocalModelCountsOnlyWithTheHelperInstalledWhereLocalRuns) {
    settings.set(std::string(AIKeyState::kActiveProviderKey), "openai");
    makeLocalModelReady();

    helperInstalled = false;
    EXPECT_THAT(makeState(true)->configuredProviders.get(), IsEmpty());
    helperInstalled = true;
    EXPECT_THAT(makeState(false)->configuredProviders.get(), IsEmpty()) << "a machine that can't run local models";

    auto state = makeState(true);
    EXPECT_THAT(state->configuredProviders.get(), ElementsAre(AIProvider::local));
    EXPECT_EQ(state->activeProvider.get(), AIProvider::local) << "an unconfigured cloud provider is repaired";
    EXPECT_EQ(storedActive(), "local");
}

TEST_F(AIKeyStateTest, FollowsTheLocalModelSelection) {
    auto state = makeState(true);
    EXPECT_THAT(state->configuredProviders.get(), IsEmpty());

    makeLocalModelReady();  // the rescan selects the model it found
    EXPECT_THAT(state->configuredProviders.get(), IsEmpty()) << "the refresh is a main-queue item";
    drainMainQueue();
    EXPECT_THAT(state->configuredProviders.get(), ElementsAre(AIProvider::local));

    localModels->selectedModelID = std::nullopt;
    drainMainQueue();
    EXPECT_THAT(state->configuredProviders.get(), IsEmpty());
}

}  // namespace
}  // namespace vantrel
