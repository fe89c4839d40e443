/*
 * Exercises the community client against a fake repository and checks what its callbacks deliver
 * for listings, downloads and publications. Results arrive through the main queue, so a test
 * starts a request and then runs that queue until a flag or a marker text changes, for at most 30
 * seconds. The fake keeps a log of the requests it receives; clearing it and looking at it again
 * tells whether an answer came from the cache or from the repository. Scripted replies stand in
 * for server failures.
 */
#include "Lumeth/Plugin/Community/QVCommunityClient.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "Platform/Foundation/DispatchQueue.hpp"
#include "Platform/Foundation/UserDefaults.hpp"
#include "tests/Support/FakeCommunityRepository.hpp"

namespace vantrel {
namespace {

// Holds what one listing callback handed over. A failure has no entries and an error text; an
// empty catalogue has entries that are present but hold nothing, which is why entries is an
// optional and not a plain list.
struct Listing {
    bool delivered = false;
    bool onMainThread = false;
    std::optional<QVCommunityClient::Entries> entries;
    std::optional<std::string> error;
};

// The listing cache is process-wide and keyed by catalogue folder, so each test lists a folder of
// its own.
class QVCommunityClientTest : public ::testing::Test {
protected:
    // Makes a new client on every call, so whatever two listings in a test share must live outside
    // the client. The token provider owns a copy of the token and does not refer back to the
    // fixture.
    std::shared_ptr<QVCommunityClient> client(const std::string& folder) const {
        return QVCommunityClient::make({fake.owner(), fake.repo(), "main", folder, fake.apiBase(), fake.rawBase()},
                                       [token = fake.token()]() -> std::optional<std::string> { return token; });
    }

    Listing list(const std::string& folder, bool force) {
        Listing listing;
        // The pointer returned by client() is a temporary that ends with this statement, so the
        // request has to complete without the caller keeping the client.
        client(folder)->fetchEntries(force, [&](auto entries, auto error) {
            listing.delivered = true;
            listing.onMainThread = isMainThread();
            listing.entries = std::move(entries);
            listing.error = std::move(error);
        });
        EXPECT_FALSE(listing.delivered);  // never on the caller's stack
        // A timeout is recorded as a failure but the record is still returned, with delivered
        // false and both optionals empty.
        EXPECT_TRUE(runMainQueueUntil([&] { return listing.delivered; }, std::chrono::seconds(30)));
        return listing;
    }

    // Stores the one file that makes an entry appear in a listing. For example ("CacheA", "a1",
    // "Wave") becomes CacheA/a1/Wave/metadata.json on the main branch, with {"name":"Wave"}
    // inside.
    void putEntry(const std::string& folder, const std::string& id, const std::string& name) {
        fake.putFile("main", folder + "/" + id + "/" + name + "/metadata.json", nlohmann::json({{"name", name}}).dump());
    }

    testing::FakeCommunityRepository fake;
};

TEST_F(QVCommunityClientTest, ListingsAreCachedUntilARefreshIsForced) {
    putEntry("CacheA", "a1", "Wave");
    auto first = list("CacheA", false);
    ASSERT_TRUE(first.entries);
    EXPECT_FALSE(first.error);
    EXPECT_TRUE(first.onMainThread);
    ASSERT_EQ(first.entries->size(), 1u);
    EXPECT_EQ(first.entries->at(0)->name(), "Wave");

    // From here the repository holds two entries and the cache one, so a count of 1 below means
    // the old listing was served and a count of 2 means a new one was fetched.
    putEntry("CacheA", "b2", "Dots");
    fake.clearRequests();
    auto cached = list("CacheA", false);  // a new client, the same process-wide cache
    EXPECT_TRUE(fake.requests().empty());
    ASSERT_EQ(cached.entries->size(), 1u);

    auto forced = list("CacheA", true);
    EXPECT_FALSE(fake.requests().empty());
    EXPECT_EQ(forced.entries->size(), 2u);
    fake.clearRequests();
    EXPECT_EQ(list("CacheA", false).entries->size(), 2u);  // the forced listing replaced the cached one
    EXPECT_TRUE(fake.requests().empty());
}

TEST_F(QVCommunityClientTest, FailuresDeliverOnlyTheirTextAndLeaveTheCache) {
    putEntry("CacheB", "a1", "Wave");
    ASSERT_TRUE(list("CacheB", false).entries);
    // Both the tree and the raw index.json are made to fail, so neither can supply the forced
    // listing.
    fake.script("GET", "/api/repos/maker/community/git/trees/main", 500, "down");
    fake.script("GET", "/raw/maker/community/main/CacheB/index.json", 500, "down");
    const auto failed = list("CacheB", true);
    EXPECT_FALSE(failed.entries);
    ASSERT_TRUE(failed.error);
    EXPECT_NE(failed.error->find("500"), std::string::npos);
    // The failed refresh must neither replace nor drop the earlier listing, so an unforced request
    // still finds its single entry.
    EXPECT_EQ(list("CacheB", false).entries->size(), 1u);

    // An empty catalogue is a listing like any other; a folder that is not a plain name is refused.
    const auto empty = list("CacheEmpty", false);
    ASSERT_TRUE(empty.entries);
    EXPECT_TRUE(empty.entries->empty());
    fake.clearRequests();
    // The second request for the empty catalogue causes no traffic: an empty result is cached too
    // and is not mistaken for an absent one.
    EXPECT_TRUE(list("CacheEmpty", false).entries->empty());
    EXPECT_TRUE(fake.requests().empty());
    EXPECT_TRUE(list("../CacheB", false).error);
}

TEST_F(QVCommunityClientTest, DownloadsAndPublicationsReportOnTheMainThread) {
    putEntry("CacheC", "a1", "Wave");
    fake.putFile("main", "CacheC/a1/Wave/image.glsl", "void mainImage(out vec4 c, in vec2 p) { c = vec4(1.0); }");
    // Takes the list by value, because the Listing it comes out of is a temporary.
    const auto entries = *list("CacheC", false).entries;
    std::optional<std::map<std::string, std::string>> files;
    bool downloaded = false;
    client("CacheC")->downloadFiles(entries.at(0), [&](auto result, auto) {
        files = std::move(result);
        downloaded = true;
    });
    ASSERT_TRUE(runMainQueueUntil([&] { return downloaded; }, std::chrono::seconds(30)));
    ASSERT_TRUE(files);
    EXPECT_EQ(files->count("image.glsl"), 1u);
    EXPECT_EQ(files->count("metadata.json"), 0u);

    // Success is reported as an empty error, so an empty optional could not tell "succeeded" from
    // "not called yet". The marker text stands for the latter, and an empty optional compares
    // unequal to it, which ends the wait.
    std::optional<std::string> outcome = "not yet";
    client("CacheC")->publish("a1", "Wave", "Ana", 1, {{"image.glsl", "x"}}, R"({"name":"Wave"})",
                              [&](auto, auto error) { outcome = std::move(error); });
    ASSERT_TRUE(runMainQueueUntil([&] { return outcome != "not yet"; }, std::chrono::seconds(30)));
    EXPECT_FALSE(outcome) << *outcome;
    EXPECT_EQ(fake.pullRequests().size(), 1u);

    // The error text is built from the message field of the reply: "Blob too large" arrives as
    // "GitHub: Blob too large".
    fake.script("POST", "/api/repos/maker/community/git/blobs", 422, R"({"message":"Blob too large"})");
    // The marker must be set again, since the success above left outcome empty and the wait would
    // end at once.
    outcome = "not yet";
    client("CacheC")->publish("a2", "Dots", "", 1, {{"image.glsl", "x"}}, "{}",
                              [&](auto, auto error) { outcome = std::move(error); });
    ASSERT_TRUE(runMainQueueUntil([&] { return outcome != "not yet"; }, std::chrono::seconds(30)));
    EXPECT_EQ(outcome, "GitHub: Blob too large");
}

// A listing belongs to its repository: after the settings name another one, the next listing comes
// from there, not from the cache of the first.
TEST_F(QVCommunityClientTest, TheCacheHoldsEachRepositorysListingApart) {
    // Both repositories use the folder CacheE, so the folder name alone cannot keep their listings
    // apart.
    testing::FakeCommunityRepository other("someone", "elsewhere");
    putEntry("CacheE", "a1", "Wave");
    other.putFile("main", "CacheE/b2/Dots/metadata.json", nlohmann::json({{"name", "Dots"}}).dump());
    // Clients made from a folder name alone take their repository from these defaults. All four
    // keys are written before such a client is made, so that it does not get a mix of two
    // repositories.
    const auto configure = [](const testing::FakeCommunityRepository& repository) {
        UserDefaults::standard().set("LumethCommunityAPIBase", repository.apiBase());
        UserDefaults::standard().set("LumethCommunityRawBase", repository.rawBase());
        UserDefaults::standard().set("LumethCommunityOwner", repository.owner());
        UserDefaults::standard().set("LumethCommunityRepository", repository.repo());
    };
    const auto listed = [](const std::shared_ptr<QVCommunityClient>& client) {
        Listing listing;
        client->fetchEntries(false, [&](auto entries, auto error) {
            listing.delivered = true;
            listing.entries = std::move(entries);
            listing.error = std::move(error);
        });
        EXPECT_TRUE(runMainQueueUntil([&] { return listing.delivered; }, std::chrono::seconds(30)));
        std::vector<std::string> names;
        // A failed listing turns into an empty list here and then shows up as a mismatch in the
        // names.
        for (const auto& entry : listing.entries.value_or(QVCommunityClient::Entries{})) names.push_back(entry->name());
        return names;
    };
    configure(fake);
    EXPECT_EQ(listed(QVCommunityClient::make("CacheE")), (std::vector<std::string>{"Wave"}));
    configure(other);
    EXPECT_EQ(listed(QVCommunityClient::make("CacheE")), (std::vector<std::string>{"Dots"}));
    EXPECT_FALSE(other.requests().empty());
    // Back to the first: its own listing, still fresh, from the cache.
    configure(fake);
    fake.clearRequests();
    EXPECT_EQ(listed(QVCommunityClient::make("CacheE")), (std::vector<std::string>{"Wave"}));
    EXPECT_TRUE(fake.requests().empty());
}

// Without a token of the user's own nothing is sent: no token is built in.
TEST_F(QVCommunityClientTest, NoTokenNoRequest) {
    UserDefaults::standard().set("LumethCommunityAPIBase", fake.apiBase());
    UserDefaults::standard().set("LumethCommunityRawBase", fake.rawBase());
    UserDefaults::standard().set("LumethCommunityOwner", fake.owner());
    UserDefaults::standard().set("LumethCommunityRepository", fake.repo());
    // One client serves both halves of the test: publishing is refused, while the listing further
    // down succeeds, so reading does not depend on a token.
    const auto configured = QVCommunityClient::make("CacheD");
    std::optional<std::string> outcome = "not yet";
    configured->publish("a1", "Wave", "", 1, {}, "{}", [&](auto, auto error) { outcome = std::move(error); });
    ASSERT_TRUE(runMainQueueUntil([&] { return outcome != "not yet"; }, std::chrono::seconds(30)));
    ASSERT_TRUE(outcome);
    EXPECT_NE(outcome->find("token"), std::string::npos);
    // The refusal has to come before any traffic, not as an answer from the server.
    EXPECT_TRUE(fake.requests().empty());

    // The configured repository is the one listed.
    putEntry("CacheD", "a1", "Wave");
    Listing listing;
    configured->fetchEntries(false, [&](auto entries, auto error) {
        listing.delivered = true;
        listing.entries = std::move(entries);
        listing.error = std::move(error);
    });
    ASSERT_TRUE(runMainQueueUntil([&] { return listing.delivered; }, std::chrono::seconds(30)));
    ASSERT_TRUE(listing.entries) << listing.error.value_or("");
    EXPECT_EQ(listing.entries->size(), 1u);
}

}  // namespace
}  // namespace vantrel
