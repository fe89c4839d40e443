#include "VantrelAI/Keychain/AIKeychain.hpp"

#include "Platform/Foundation/Logger.hpp"
#include "Platform/Keychain/Keychain.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <unistd.h>

namespace vantrel {
namespace {

// The key service is fixed, so these tests work on the session keyring's real items; ctest never
// runs two of them at once, and each starts and ends with no key stored.
class AIKeychainTest : public ::testing::Test {
protected:
    void SetUp() override {
        removeAllKeys();
        changes = 0;
    }
    void TearDown() override { removeAllKeys(); }

    static void removeAllKeys() {
        for (AIProvider provider : AIProviders::allCases()) {
            AIKeychain::deleteKey(provider);
        }
    }

    std::atomic<int> changes{0};
    AIKeychain::KeyChangeSubscription subscription = AIKeychain::subscribeToKeyChanges([this] { ++changes; });
};

TEST_F(AIKeychainTest, SavesLoadsReplacesAndDeletesKeys) {
    EXPECT_EQ(AIKeychain::load(AIProvider::anthropic), std::nullopt);

    AIKeychain::save("sk-ant-first", AIProvider::anthropic);
    EXPECT_EQ(AIKeychain::load(AIProvider::anthropic), "sk-ant-first");
    AIKeychain::save("sk-ant-second", AIProvider::anthropic);
    EXPECT_EQ(AIKeychain::load(AIProvider::anthropic), "sk-ant-second");
    EXPECT_EQ(AIKeychain::load(AIProvider::openai), std::nullopt) << "accounts are kept apart";

    // The item is a generic password of the fixed service, with the provider's raw value as account.
    EXPECT_EQ(Keychain("com.vantrel.ai-keys").find("anthropic"), "sk-ant-second");

    AIKeychain::deleteKey(AIProvider::anthropic);
    EXPECT_EQ(AIKeychain::load(AIProvider::anthropic), std::nullopt);
    EXPECT_NO_THROW(AIKeychain::deleteKey(AIProvider::anthropic)) << "deleting a missing key is no error";
}

TEST_F(AIKeychainTest, StoresKeysExactlyAsGiven) {
    const std::string keys[] = {"", " sk-with spaces ", "schl\xc3\xbc" "ssel-\xe2\x82\xac"};
    for (const std::string& key : keys) {
        SCOPED_TRACE(key);
        AIKeychain::save(key, AIProvider::openai);
        EXPECT_EQ(AIKeychain::load(AIProvider::openai), key);
    }
}

TEST_F(AIKeychainTest, ListsProvidersWithReadableKeysInCaseOrder) {
    EXPECT_TRUE(AIKeychain::providersWithKeys().empty());
    AIKeychain::save("sk-o", AIProvider::openai);
    AIKeychain::save("", AIProvider::anthropic);  // an empty key still counts
    EXPECT_THAT(AIKeychain::providersWithKeys(), ::testing::ElementsAre(AIProvider::anthropic, AIProvider::openai));

    // Data that is not UTF-8 (put there by another program) reads as no key.
    Keychain("com.vantrel.ai-keys").add("openai", std::string("\xff\xfe", 2));
    EXPECT_EQ(AIKeychain::load(AIProvider::openai), std::nullopt);
    EXPECT_THAT(AIKeychain::providersWithKeys(), ::testing::ElementsAre(AIProvider::anthropic));
}

TEST_F(AIKeychainTest, TellsListenersAboutAddedAndDeletedKeysOnly) {
    AIKeychain::save("sk-1", AIProvider::openai);
    EXPECT_EQ(changes, 1) << "a first key was added";
    AIKeychain::save("sk-2", AIProvider::openai);
    EXPECT_EQ(changes, 1) << "replacing a key changes no provider's availability";
    AIKeychain::deleteKey(AIProvider::openai);
    EXPECT_EQ(changes, 2);
    AIKeychain::deleteKey(AIProvider::openai);
    EXPECT_EQ(changes, 3) << "a delete of nothing is still followed by a refresh";
    EXPECT_THROW(AIKeychain::save("bad\n", AIProvider::openai), AIKeychainError);
    EXPECT_EQ(changes, 3) << "a failed save tells nobody";
}

TEST_F(AIKeychainTest, RefusesKeysThatCouldBreakAHeader) {
    struct Case {
        const char* name;
        std::string key;
        AIKeychainError::Kind expected;
    };
    const Case cases[] = {
        {"trailing line feed", "sk-ant-abc\n", AIKeychainError::Kind::invalidKey},
        {"carriage return and header", "sk-abc\r\nX-Evil: 1", AIKeychainError::Kind::invalidKey},
        {"tab", "sk-\tabc", AIKeychainError::Kind::invalidKey},
        {"zero byte", std::string("sk-\0abc", 7), AIKeychainError::Kind::invalidKey},
        {"delete", "sk-\x7f", AIKeychainError::Kind::invalidKey},
        {"next line (C1)", "sk-\xc2\x85", AIKeychainError::Kind::invalidKey},
        {"not UTF-8", "sk-\xff", AIKeychainError::Kind::dataEncodingFailed},
        {"overlong encoding", "sk-\xc0\xaf", AIKeychainError::Kind::dataEncodingFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            AIKeychain::save(c.key, AIProvider::openai);
            ADD_FAILURE() << "saved";
        } catch (const AIKeychainError& error) {
            EXPECT_EQ(error.kind(), c.expected);
            EXPECT_FALSE(std::string(error.what()).empty());
        }
        EXPECT_EQ(AIKeychain::load(AIProvider::openai), std::nullopt) << "nothing was stored";
    }
    EXPECT_EQ(std::string(AIKeychain::kControlCharacterMessage).find("line break") != std::string::npos, true);
}

TEST_F(AIKeychainTest, NeverLogsAKey) {
    LogCapture logs;
    const std::string key = "sk-ant-secret-0123456789";
    AIKeychain::save(key, AIProvider::anthropic);
    AIKeychain::load(AIProvider::anthropic);
    AIKeychain::providersWithKeys();
    AIKeychain::deleteKey(AIProvider::anthropic);
    for (const auto& line : logs.lines()) {
        EXPECT_EQ(line.find("secret-0123456789"), std::string::npos) << line;
    }
}

TEST(AIKeychainWithoutKeyring, ReportsTheStatusAndListsNoKeys) {
    // The bus connection is made once per process, so the missing keyring is met in a fresh one.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/vantrel-bus", 1);
            int failures = 0;
            for (const auto& operation : std::vector<std::function<void()>>{
                     [] { AIKeychain::save("sk-key", AIProvider::openai); },
                     [] { AIKeychain::load(AIProvider::openai); },
                     [] { AIKeychain::deleteKey(AIProvider::openai); },
                 }) {
                try {
                    operation();
                } catch (const AIKeychainError& error) {
                    if (error.kind() == AIKeychainError::Kind::unexpectedStatus &&
                        error.status() == KeychainError::kNotAvailable) {
                        ++failures;
                    }
                }
            }
            const bool listsNothing = AIKeychain::providersWithKeys().empty();
            // _exit skips the leak check, which would count the bus library's process-wide caches.
            ::_exit(failures == 3 && listsNothing ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace vantrel
