#include "Platform/Foundation/DispatchQueue.hpp"
#include "VantrelAI/Keychain/AIKeyState.hpp"
#include "VantrelAI/Keychain/AIKeychain.hpp"
#include "VantrelAI/Panel/AIConfigTabModel.hpp"
#include "VantrelAI/Providers/AIProviderEndpoints.hpp"
#include "tests/Support/LocalHttpServer.hpp"
#include "tests/Support/TemporaryFolder.hpp"

#include <gtest/gtest.h>

#include <atomic>

namespace vantrel {
namespace {

using Kind = AIConfigTabModel::Status::Kind;
using Tone = AIConfigTabModel::StatusLine::Tone;

// The key form against a provider on a local HTTP server, which accepts one key, and the real
// keyring of the test session.
class AIConfigTabModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        drainMainQueue();
        server.server().Get("/v1/models", [this](const httplib::Request& request, httplib::Response& response) {
            ++requests;
            const std::string key = request.has_header("x-api-key") ? request.get_header_value("x-api-key")
                                                                     : request.get_header_value("Authorization");
            response.status = key == "sk-ant-good" || key == "Bearer sk-good" ? 200 : 401;
            response.set_content(R"({"data":[]})", "application/json");
        });
        server.start();
        UserDefaults::standard().set(std::string(AIProviderEndpoints::kAnthropicBaseURLKey), server.baseURL());
        UserDefaults::standard().set(std::string(AIProviderEndpoints::kOpenAIBaseURLKey), server.baseURL());
        removeKeys();

        settings.set(std::string(AIKeyState::kActiveProviderKey), std::string("anthropic"));
        AIKeyState::Environment environment;
        environment.settings = &settings;
        keyState = AIKeyState::create(std::move(environment));
    }
    void TearDown() override {
        removeKeys();
        server.stop();
    }
    static void removeKeys() {
        AIKeychain::deleteKey(AIProvider::anthropic);
        AIKeychain::deleteKey(AIProvider::openai);
    }

    // Saves what is typed and waits for the outcome.
    void save(AIConfigTabModel& form, const std::string& key) {
        form.setKeyInput(key);
        bool finished = false;
        form.saveWithValidation([&] { finished = true; });
        EXPECT_EQ(form.status.get().kind, Kind::validating);
        EXPECT_FALSE(form.isFieldEnabled());
        EXPECT_FALSE(form.isSaveEnabled());
        ASSERT_TRUE(runMainQueueUntil([&] { return finished; }, std::chrono::seconds(20)));
    }

    testing::LocalHttpServer server;
    std::atomic<int> requests{0};
    testing::TemporaryFolder folder;
    UserDefaults settings{"com.vantrel", folder / "config"};
    std::shared_ptr<AIKeyState> keyState;
};

TEST_F(AIConfigTabModelTest, SavesOnlyAKeyTheProviderAccepts) {
    auto form = AIConfigTabModel::create(*keyState);
    EXPECT_TRUE(form->showsKeyForm());
    EXPECT_FALSE(form->showsDelete());
    EXPECT_EQ(form->placeholder(), "Paste sk-ant-\u2026");
    EXPECT_EQ(form->statusLine(), std::nullopt);
    EXPECT_FALSE(form->isSaveEnabled()) << "an empty field";
    form->setKeyInput("  ");
    EXPECT_TRUE(form->isSaveEnabled()) << "blanks are a key to test";
    EXPECT_TRUE(form->consoleURL().has_value());

    save(*form, "sk-ant-bad");
    EXPECT_EQ(form->status.get(), (AIConfigTabModel::Status{Kind::failure, "Key rejected by provider"}));
    EXPECT_EQ(form->statusLine()->tone, Tone::failure);
    EXPECT_EQ(form->keyInput(), "sk-ant-bad") << "a refused key stays in the field";
    EXPECT_EQ(AIKeychain::load(AIProvider::anthropic), std::nullopt);

    save(*form, "sk-ant-good");
    EXPECT_EQ(form->status.get().kind, Kind::success);
    EXPECT_EQ(form->statusLine()->text, "Key works");
    EXPECT_EQ(form->statusLine()->symbol, "checkmark.circle.fill");
    EXPECT_EQ(form->keyInput(), "");
    EXPECT_TRUE(form->showsDelete());
    EXPECT_EQ(form->placeholder(), "Saved - paste to replace");
    EXPECT_EQ(AIKeychain::load(AIProvider::anthropic), "sk-ant-good");
    drainMainQueue();
    EXPECT_EQ(keyState->configuredProviders.get(), std::vector<AIProvider>{AIProvider::anthropic})
        << "a first key makes the key state refresh";

    save(*form, "sk-ant-worse");
    EXPECT_EQ(AIKeychain::load(AIProvider::anthropic), "sk-ant-good") << "a refused key never replaces a stored one";

    const int before = requests;
    save(*form, "sk-ant-good\r\nX-Injected: 1");
    EXPECT_EQ(form->status.get().kind, Kind::failure);
    EXPECT_EQ(form->status.get().message, std::string(AIKeychain::kControlCharacterMessage));
    EXPECT_EQ(requests, before) << "a key with a line break is never sent";

    form->deleteKey();
    EXPECT_FALSE(form->showsDelete());
    EXPECT_EQ(form->status.get().kind, Kind::idle);
    EXPECT_EQ(AIKeychain::load(AIProvider::anthropic), std::nullopt);
    form->deleteKey();
    EXPECT_EQ(form->status.get().kind, Kind::idle) << "deleting a missing key succeeds";
}

TEST_F(AIConfigTabModelTest, ProviderChangesResetTheFormAndAKeyIsStoredForTheProviderItWasTestedWith) {
    AIKeychain::save("sk-stored", AIProvider::openai);
    auto form = AIConfigTabModel::create(*keyState);
    form->setKeyInput("sk-ant-good");
    bool finished = false;
    form->saveWithValidation([&] { finished = true; });
    keyState->activeProvider = AIProvider::openai;  // while the test runs
    EXPECT_EQ(form->status.get().kind, Kind::idle);
    EXPECT_EQ(form->keyInput(), "");
    EXPECT_TRUE(form->showsDelete()) << "openai has a stored key";
    EXPECT_EQ(form->placeholder(), "Saved - paste to replace");
    ASSERT_TRUE(runMainQueueUntil([&] { return finished; }, std::chrono::seconds(20)));
    EXPECT_EQ(AIKeychain::load(AIProvider::anthropic), "sk-ant-good");
    EXPECT_EQ(AIKeychain::load(AIProvider::openai), "sk-stored");
    EXPECT_EQ(form->status.get().kind, Kind::idle) << "the openai form shows nothing of the anthropic test";

    keyState->activeProvider = AIProvider::local;
    EXPECT_FALSE(form->showsKeyForm());

    // The same provider picked again leaves a typed key alone.
    keyState->activeProvider = AIProvider::openai;
    form->setKeyInput("sk-typing");
    keyState->activeProvider = AIProvider::openai;
    EXPECT_EQ(form->keyInput(), "sk-typing");
}

TEST_F(AIConfigTabModelTest, NetworkAndKeyringFailuresShowTheirMessage) {
    server.stop();  // nothing listens any more
    auto form = AIConfigTabModel::create(*keyState);
    save(*form, "sk-ant-good");
    EXPECT_EQ(form->status.get().kind, Kind::failure);
    EXPECT_EQ(form->status.get().message.rfind("Network error: ", 0), 0u) << form->status.get().message;

    AIConfigTabModel::Services failing;
    failing.load = [](AIProvider) -> std::optional<std::string> { return "stored"; };
    failing.remove = [](AIProvider) { throw std::runtime_error("The keyring is locked."); };
    auto locked = AIConfigTabModel::create(*keyState, failing);
    locked->deleteKey();
    EXPECT_EQ(locked->status.get(), (AIConfigTabModel::Status{Kind::failure, "Couldn't delete: The keyring is locked."}));
    EXPECT_TRUE(locked->showsDelete());
}

}  // namespace
}  // namespace vantrel
