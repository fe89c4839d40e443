/*
 * Checks storing, finding, updating and removing secrets in the desktop keyring, and the error
 * raised when no keyring can be reached. The fixture holds two keychains with different service
 * names, so tests can show that items are kept apart, and it removes their items after each test.
 * The last test runs in a child process with a bus address that leads nowhere.
 */
#include "Platform/Keychain/Keychain.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

namespace vantrel {
namespace {

// Each test process gets services of its own, so tests running side by side in one keyring never
// see each other's items.
std::string uniqueService(const std::string& name) {
    // The process ID sets concurrent runs apart: name "a" in process 4711 gives
    // "com.vantrel.test.a.4711".
    return "com.vantrel.test." + name + "." + std::to_string(::getpid());
}

class KeychainTest : public ::testing::Test {
protected:
    // Items live in the keyring, not in these objects, so they would outlast the process. This
    // also runs after a failed assertion, and removing an absent account merely returns false. An
    // account used by a new test must be added to this list.
    void TearDown() override {
        for (const char* account : {"anthropic", "openai", "local"}) {
            keychain.remove(account);
            other.remove(account);
        }
    }

    Keychain keychain{uniqueService("a")};
    Keychain other{uniqueService("b")};
};

TEST_F(KeychainTest, StoresFindsReplacesAndRemovesAnItem) {
    EXPECT_EQ(keychain.find("anthropic"), std::nullopt);
    EXPECT_FALSE(keychain.update("anthropic", "first")) << "update must not create an item";
    EXPECT_EQ(keychain.find("anthropic"), std::nullopt);

    keychain.add("anthropic", "first");
    EXPECT_EQ(keychain.find("anthropic"), "first");
    EXPECT_TRUE(keychain.update("anthropic", "second"));
    EXPECT_EQ(keychain.find("anthropic"), "second");

    EXPECT_TRUE(keychain.remove("anthropic"));
    EXPECT_EQ(keychain.find("anthropic"), std::nullopt);
    EXPECT_FALSE(keychain.remove("anthropic")) << "removing an absent item is not an error";
}

TEST_F(KeychainTest, KeepsDataByteForByte) {
    struct Case {
        const char* name;
        std::string data;
    };
    // The explicit lengths matter: built from the bare literal, the string with the zero byte
    // would end after "ab".
    const Case cases[] = {
        {"empty", ""},
        {"surrounding white space", "  key with spaces \n"},
        {"embedded zero byte", std::string("ab\0cd", 5)},
        {"not UTF-8", std::string("\xff\xfe\x80", 3)},
        {"non-ASCII", "schl\xc3\xbcssel-\xe2\x82\xac"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each pass adds to the same account, so from the second case on, add must replace the
        // data already there.
        keychain.add("openai", c.data);
        EXPECT_EQ(keychain.find("openai"), c.data);
    }
}

// An item is identified by service and account together, so the same account under another service
// is a separate item.
TEST_F(KeychainTest, KeepsServicesAndAccountsApart) {
    keychain.add("anthropic", "a-key");
    other.add("anthropic", "b-key");
    keychain.add("openai", "o-key");

    EXPECT_EQ(keychain.find("anthropic"), "a-key");
    EXPECT_EQ(other.find("anthropic"), "b-key");
    EXPECT_EQ(other.find("openai"), std::nullopt);

    EXPECT_TRUE(other.remove("anthropic"));
    EXPECT_EQ(keychain.find("anthropic"), "a-key");
}

TEST(KeychainWithoutService, FailsWithNotAvailable) {
    // The bus connection is made once per process, so the missing bus is tried in a fresh one.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child's exit code tells the outcomes apart: 0 for the expected error with a message
    // mentioning the keyring, 1 if nothing was thrown, 2 for a KeychainError with another status
    // or message.
    EXPECT_EXIT(
        {
            ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/vantrel-bus", 1);
            int code = 1;
            try {
                Keychain(uniqueService("gone")).find("anthropic");
            } catch (const KeychainError& e) {
                const bool explained = std::string(e.what()).find("keyring") != std::string::npos;
                code = e.status() == KeychainError::kNotAvailable && explained ? 0 : 2;
            }
            // _exit skips the leak check, which would count the bus library's process-wide caches.
            ::_exit(code);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace vantrel
