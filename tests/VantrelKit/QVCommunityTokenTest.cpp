#include "VantrelKit/QVCommunityToken.hpp"
#include "VantrelKit/QVCommunityTokenForm.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>
#include <unistd.h>

namespace vantrel {
namespace {

// An API address of this test process alone, so tests side by side in one keyring never share an item.
std::string uniqueAPI(const std::string& name) {
    return "http://" + name + "-" + std::to_string(::getpid()) + ".test:8080/api";
}

TEST(QVCommunityToken, TheOriginNamesTheHostTheTokenMayGoTo) {
    struct Case {
        const char* base;
        std::optional<std::string> origin;
    };
    const Case cases[] = {
        {"https://api.github.com", "https://api.github.com"},
        {"https://API.GitHub.com/", "https://api.github.com"},
        {"http://127.0.0.1:4321/api", "http://127.0.0.1:4321"},
        {"https://git.example.org/api/v3?x=1", "https://git.example.org"},
        {"https://user:pass@api.github.com", std::nullopt},
        {"https://evil.example@api.github.com", std::nullopt},
        {"api.github.com", std::nullopt},
        {"https://", std::nullopt},
        {"https:///path", std::nullopt},
        {"https://bad host", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.base);
        EXPECT_EQ(QVCommunityToken::originOf(c.base), c.origin);
    }
}

TEST(QVCommunityToken, APastedTokenLosesItsSurroundingBlanksAndMustBeOneWord) {
    struct Case {
        const char* name;
        std::string typed;
        std::optional<std::string> token;
    };
    const Case cases[] = {
        {"plain", "ghp_abc123", "ghp_abc123"},
        {"with a line end, as copied", " ghp_abc123\r\n", "ghp_abc123"},
        {"blank", " \t\n", std::nullopt},
        {"two words", "ghp abc", std::nullopt},
        {"a line break inside", "ghp\nabc", std::nullopt},
        {"NUL", std::string("ghp\0abc", 7), std::nullopt},
        {"not ASCII", "ghp_\xC3\xA9", std::nullopt},
        {"the longest", std::string(QVCommunityToken::kMaximumLength, 'a'), std::string(QVCommunityToken::kMaximumLength, 'a')},
        {"too long", std::string(QVCommunityToken::kMaximumLength + 1, 'a'), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(QVCommunityToken::cleaned(c.typed), c.token);
    }
}

// In the session's keyring: one token per host, shared by every address on that host, and found
// by the publishers' provider.
TEST(QVCommunityToken, KeepsOneTokenPerHost) {
    const std::string api = uniqueAPI("one");
    const std::string sameHost = api.substr(0, api.rfind('/')) + "/other/path";
    const std::string otherHost = uniqueAPI("two");
    EXPECT_EQ(QVCommunityToken::load(api), std::nullopt);
    QVCommunityToken::save(api, "first");
    QVCommunityToken::save(api, "second");
    EXPECT_EQ(QVCommunityToken::load(api), "second");
    EXPECT_EQ(QVCommunityToken::load(sameHost), "second");
    EXPECT_EQ(QVCommunityToken::load(otherHost), std::nullopt);
    EXPECT_EQ(QVCommunityToken::provider(api)(), "second");
    EXPECT_EQ(QVCommunityToken::load("not an address"), std::nullopt);
    EXPECT_TRUE(QVCommunityToken::remove(api));
    EXPECT_FALSE(QVCommunityToken::remove(api));
    EXPECT_EQ(QVCommunityToken::provider(api)(), std::nullopt);
}

// Stored without a desktop the way the README says, with the standard command-line tool, which
// keeps the line break the token was typed with: the publishers find the token without it, and
// take what is no token as no token rather than send it.
TEST(QVCommunityToken, ATokenStoredWithSecretToolIsFoundWithoutItsLineBreak) {
    struct Case {
        std::string typed;
        std::optional<std::string> found;
    };
    const std::vector<Case> cases{{"ghp_typed\n", "ghp_typed"}, {"two words\n", std::nullopt}};
    const std::string api = uniqueAPI("tool");
    const std::string command =
        "secret-tool store --label='Vantrel publishing token' xdg:schema com.vantrel.GenericPassword "
        "service com.vantrel.community account " +
        api.substr(0, api.rfind('/'));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        FILE* tool = ::popen(command.c_str(), "w");
        ASSERT_NE(tool, nullptr);
        std::fputs(c.typed.c_str(), tool);
        ASSERT_EQ(::pclose(tool), 0) << command;
        EXPECT_EQ(QVCommunityToken::provider(api)(), c.found);
        EXPECT_TRUE(QVCommunityToken::remove(api));
    }
}

struct FakeKeyring {
    std::map<std::string, std::string> items;
    bool failing = false;
    QVCommunityTokenForm::Services services() {
        return {[this](const std::string& api) -> std::optional<std::string> {
                    if (failing) throw std::runtime_error("The system keyring is locked. Unlock it and try again.");
                    const auto found = items.find(api);
                    return found == items.end() ? std::nullopt : std::optional(found->second);
                },
                [this](const std::string& api, const std::string& token) {
                    if (failing) throw std::runtime_error("The system keyring is locked. Unlock it and try again.");
                    items[api] = token;
                },
                [this](const std::string& api) {
                    if (failing) throw std::runtime_error("The system keyring is locked. Unlock it and try again.");
                    return items.erase(api) > 0;
                }};
    }
};

TEST(QVCommunityTokenForm, StoresReplacesAndRemovesWithoutShowingTheToken) {
    FakeKeyring keyring;
    QVCommunityTokenForm form("https://api.github.com", keyring.services());
    EXPECT_EQ(form.host(), "api.github.com");
    EXPECT_EQ(form.statusText(), "No token is stored for api.github.com.");
    EXPECT_EQ(form.placeholder(), "Paste your token");
    EXPECT_FALSE(form.canSave());
    EXPECT_FALSE(form.canRemove());

    form.setInput("  ghp_first\n");
    ASSERT_TRUE(form.canSave());
    form.save();
    EXPECT_EQ(keyring.items.at("https://api.github.com"), "ghp_first");
    EXPECT_EQ(form.input(), "");
    EXPECT_EQ(form.notice(), "Token saved.");
    EXPECT_EQ(form.statusText(), "A token is stored for api.github.com.");
    EXPECT_EQ(form.placeholder(), "Paste a new token to replace it");

    form.setInput("ghp_second");
    EXPECT_EQ(form.notice(), std::nullopt);
    form.save();
    EXPECT_EQ(form.notice(), "Token replaced.");
    EXPECT_EQ(keyring.items.at("https://api.github.com"), "ghp_second");

    form.remove();
    EXPECT_TRUE(keyring.items.empty());
    EXPECT_EQ(form.notice(), "Token removed.");
    EXPECT_FALSE(form.canRemove());
    // A second form on the same keyring sees what the first stored.
    form.setInput("ghp_third");
    form.save();
    EXPECT_TRUE(QVCommunityTokenForm("https://api.github.com", keyring.services()).hasStoredToken());
}

TEST(QVCommunityTokenForm, SaysWhyNothingWasStored) {
    FakeKeyring keyring;
    QVCommunityTokenForm form("https://api.github.com", keyring.services());
    form.setInput("two words");
    form.save();
    ASSERT_TRUE(form.error());
    EXPECT_NE(form.error()->find("one word"), std::string::npos) << *form.error();
    EXPECT_EQ(form.input(), "two words");
    EXPECT_TRUE(keyring.items.empty());
    form.setInput("ghp_ok");
    EXPECT_EQ(form.error(), std::nullopt);

    keyring.failing = true;
    form.save();
    EXPECT_EQ(form.error(), "The system keyring is locked. Unlock it and try again.");
    EXPECT_FALSE(form.hasStoredToken());
    EXPECT_EQ(QVCommunityTokenForm("https://api.github.com", keyring.services()).error(),
              "The system keyring is locked. Unlock it and try again.");

    // Settings that name no host: nothing can be kept, and the form says so.
    QVCommunityTokenForm nowhere("not an address", keyring.services());
    nowhere.setInput("ghp_ok");
    EXPECT_FALSE(nowhere.canSave());
    EXPECT_NE(nowhere.statusText().find("names no host"), std::string::npos);
}

}  // namespace
}  // namespace vantrel
