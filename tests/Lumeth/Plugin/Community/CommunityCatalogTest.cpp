/*
 * Runs the catalogue's listing, download and cache code and checks both the results and the
 * requests they cause. The fixture fills a fake repository, makes a new catalogue for each call
 * and reads back the fake's request log. That log keeps growing, so a test clears it before the
 * call whose requests it wants to count. Listing is tried with an index, without a usable one and
 * with broken answers; downloads start from a listed entry that is then altered. The cache test
 * needs no repository and moves a clock of its own.
 */
#include "Lumeth/Plugin/Community/CommunityCatalog.hpp"

#include <gtest/gtest.h>

#include "Lumeth/Plugin/Community/CommunityError.hpp"
#include "tests/Support/FakeCommunityRepository.hpp"

namespace vantrel {
namespace {

class CommunityCatalogTest : public ::testing::Test {
protected:
    CommunityRepo repo() const {
        return {fake.owner(), fake.repo(), "main", "Shaders", fake.apiBase(), fake.rawBase()};
    }
    CommunityCatalog catalog(CommunityLimits limits = {}) const { return CommunityCatalog(repo(), limits); }

    // Writes metadata.json and the given files under Shaders/id/folder. A name may hold a slash,
    // as "extra/notes.txt" does, which puts the file one directory deeper than the entry.
    void putEntry(const std::string& id, const std::string& folder, const nlohmann::json& metadata,
                  const std::vector<std::pair<std::string, std::string>>& files = {}) {
        fake.putFile("main", "Shaders/" + id + "/" + folder + "/metadata.json", metadata.dump());
        for (const auto& [name, bytes] : files) fake.putFile("main", "Shaders/" + id + "/" + folder + "/" + name, bytes);
    }

    static std::vector<std::string> namesOf(const std::vector<CommunityEntry>& entries) {
        std::vector<std::string> names;
        for (const auto& entry : entries) names.push_back(entry.name);
        return names;
    }

    std::vector<std::string> targetsOf(const std::string& method) const {
        std::vector<std::string> targets;
        for (const auto& request : fake.requests()) {
            if (request.method == method) targets.push_back(request.target);
        }
        return targets;
    }

    testing::FakeCommunityRepository fake;
};

// The entry without a folder is dropped, which leaves three of the four. Plain byte order would
// put "Alpha" before "alpha"; the expected order ignores case and leaves those two as the index
// lists them, with "beta" moved from first to last.
TEST_F(CommunityCatalogTest, TheIndexListsSortedEntriesAndOnlyAForcedListingBustsItsCache) {
    const nlohmann::json index = {{"entries",
                                   {{{"uuid", "b"}, {"folder", "Beta"}, {"metadata", {{"name", "beta"}}}},
                                    {{"uuid", "a"}, {"folder", "Alpha"}, {"metadata", {{"name", "alpha"}}}, {"files", {"image.glsl"}}},
                                    {{"uuid", "c"}, {"metadata", {{"name", "no folder"}}}},
                                    {{"uuid", "A"}, {"folder", "Alpha2"}, {"metadata", {{"name", "Alpha"}}}}}}};
    fake.putFile("main", "Shaders/index.json", index.dump());
    const auto entries = catalog().fetchEntries(false);
    EXPECT_EQ(namesOf(entries), (std::vector<std::string>{"alpha", "Alpha", "beta"}));
    EXPECT_EQ(entries[0].files.size(), 1u);
    // One request is the whole cost of a listing with a usable index: the tree and the metadata
    // files are not asked for, and the target carries no query.
    EXPECT_EQ(targetsOf("GET"), (std::vector<std::string>{"/raw/maker/community/main/Shaders/index.json"}));

    fake.clearRequests();
    catalog().fetchEntries(true);
    const auto targets = targetsOf("GET");
    ASSERT_EQ(targets.size(), 1u);
    EXPECT_EQ(targets[0].rfind("/raw/maker/community/main/Shaders/index.json?t=", 0), 0u) << targets[0];
    EXPECT_EQ(targets[0].find('&'), std::string::npos);
}

// Without a usable index (none, an error page, no entries, no names) the tree listing and each
// entry's metadata tell the entries; files count only directly in the entry folder.
TEST_F(CommunityCatalogTest, WithoutAUsableIndexTheTreeListsTheEntries) {
    putEntry("a1", "Wave", {{"name", "Wave"}}, {{"image.glsl", "void main(){}"}, {"extra/notes.txt", "n"}});
    putEntry("b2", "Dots", {{"name", "Dots"}});
    fake.putFile("main", "Shaders/c3/0stray.txt", "a file directly in an id directory, listed first");
    // The expected list leaves c3 out even though this metadata has a name. The next file lies
    // outside Shaders and must not be listed either.
    fake.putFile("main", "Shaders/c3/Folder/metadata.json", nlohmann::json({{"name", "Never"}}).dump());
    fake.putFile("main", "Other/x/y/metadata.json", nlohmann::json({{"name", "Elsewhere"}}).dump());
    // The round that writes no index has to come first, because an index written by a later round
    // stays in the repository.
    for (const std::string& index : {std::string(), std::string(R"({"entries": []})"),
                                    std::string(R"({"entries": [{"uuid":"a","folder":"A","metadata":{}}]})"),
                                    std::string(R"({"entries": ["a string"]})")}) {
        SCOPED_TRACE(index);
        if (!index.empty()) fake.putFile("main", "Shaders/index.json", index);
        fake.clearRequests();
        const auto entries = catalog().fetchEntries(false);
        ASSERT_EQ(namesOf(entries), (std::vector<std::string>{"Dots", "Wave"}));
        const auto& wave = entries[1];
        ASSERT_EQ(wave.files.size(), 2u);
        EXPECT_EQ(wave.files[0].name, "image.glsl");
        EXPECT_EQ(wave.files[1].name, "metadata.json");
        for (const auto& target : targetsOf("GET")) {
            if (target.find("index.json") == std::string::npos) {
                EXPECT_EQ(target.find("?t="), std::string::npos) << target;
            }
        }
    }
}

TEST_F(CommunityCatalogTest, ListingFailsOnlyWhenTheTreeCannotBeRead) {
    fake.script("GET", "/api/repos/maker/community/git/trees/main", 500, "<html>Server error</html>");
    try {
        catalog().fetchEntries(false);
        // FAIL() returns from the test and throws nothing, so the catch below cannot swallow it.
        FAIL() << "listing should fail";
    } catch (const CommunityError& e) {
        EXPECT_EQ(e.kind(), CommunityError::Kind::httpStatus);
        EXPECT_NE(std::string(e.what()).find("500"), std::string::npos);
    }
    fake.script("GET", "/api/repos/maker/community/git/trees/main", 200, "not json");
    EXPECT_THROW(catalog().fetchEntries(false), CommunityError);
    // A tree item that is not an object is passed over, so this answer gives an empty list where
    // the unparsable one before it gives an error.
    fake.script("GET", "/api/repos/maker/community/git/trees/main", 200, R"({"tree": [1]})");
    EXPECT_TRUE(catalog().fetchEntries(false).empty());
    EXPECT_TRUE(catalog().fetchEntries(false).empty());  // a repository without blobs in the folder

    CommunityLimits small;
    // The index written next is 15 bytes long, over this limit of 10. The listing must then fail
    // as too large and not pass for an empty catalogue.
    small.listingBytes = 10;
    fake.putFile("main", "Shaders/index.json", R"({"entries": []})");
    try {
        catalog(small).fetchEntries(false);
        FAIL() << "an oversized listing should fail";
    } catch (const CommunityError& e) {
        EXPECT_EQ(e.kind(), CommunityError::Kind::tooLarge);
    }
}

TEST_F(CommunityCatalogTest, DownloadsDeliverOnlyWholeGoodAnswers) {
    putEntry("a1", "Wave", {{"name", "Wave"}}, {{"image.glsl", "void mainImage(){}"}, {"preview.jpg", "JPEG"}});
    auto entries = catalog().fetchEntries(false);
    ASSERT_EQ(entries.size(), 1u);
    fake.clearRequests();
    const auto files = catalog().downloadFiles(entries[0]);
    // The entry lists three files, but metadata.json is left out of the download, hence two
    // results and two requests.
    EXPECT_EQ(files, (std::map<std::string, std::string>{{"image.glsl", "void mainImage(){}"}, {"preview.jpg", "JPEG"}}));
    const auto targets = targetsOf("GET");
    ASSERT_EQ(targets.size(), 2u);
    // With "?t=" taking three characters, a size above 10 means a value of at least eight. Without
    // the marker, substr would throw and fail the test.
    const std::string buster = targets[0].substr(targets[0].find("?t="));
    EXPECT_GT(buster.size(), 10u);
    EXPECT_EQ(targets[1].substr(targets[1].find("?t=")), buster);  // one value per download

    CommunityEntry withQuery = entries[0];
    // An address that already has a query gets the cache value joined with "&", since a second "?"
    // would not start a new parameter.
    withQuery.files = {{"image.glsl", withQuery.files[0].downloadURL + "?a=1"}};
    fake.clearRequests();
    catalog().downloadFiles(withQuery);
    EXPECT_NE(targetsOf("GET").at(0).find("?a=1&t="), std::string::npos);

    // An error page is never delivered as a shader, nor is a source larger than the limit, nor a
    // file named outside the entry's folder.
    CommunityEntry missing = entries[0];
    // One file that cannot be fetched fails the whole call, so the caller never gets the remaining
    // files as if they were the complete entry.
    missing.files.push_back({"gone.glsl", fake.rawBase() + "/maker/community/main/Shaders/a1/Wave/gone.glsl"});
    EXPECT_THROW(catalog().downloadFiles(missing), CommunityError);
    CommunityLimits small;
    // The shader source is 18 bytes, well over this limit of 5.
    small.sourceBytes = 5;
    EXPECT_THROW(catalog(small).downloadFiles(entries[0]), CommunityError);
    CommunityEntry hostile = entries[0];
    // The address is a good one, so only the name can cause the refusal, and the empty request log
    // shows that it comes before anything is fetched.
    hostile.files = {{"../../.bashrc", entries[0].files[0].downloadURL}};
    fake.clearRequests();
    EXPECT_THROW(catalog().downloadFiles(hostile), CommunityError);
    EXPECT_TRUE(fake.requests().empty());

    CommunityEntry none = entries[0];
    // An entry with nothing but metadata.json gives an empty map, not an error.
    none.files = {{"metadata.json", "http://127.0.0.1:1/never"}};
    EXPECT_TRUE(catalog().downloadFiles(none).empty());
}

TEST(CommunityCache, ListingsStayFreshFor900Seconds) {
    auto clock = std::chrono::system_clock::time_point(std::chrono::seconds(1'000'000));
    // The clock is captured by reference, so changing the variable moves the cache's time without
    // waiting.
    CommunityCache cache([&] { return clock; });
    EXPECT_FALSE(cache.entries("Shaders"));
    CommunityEntry entry;
    entry.name = "A";
    cache.setEntries({entry}, "Shaders");
    clock += std::chrono::seconds(899);
    ASSERT_TRUE(cache.entries("Shaders"));
    EXPECT_EQ(cache.entries("Shaders")->at(0).name, "A");
    EXPECT_FALSE(cache.entries("Other"));
    // The age is now exactly 900 seconds, which already counts as stale; 899 was still fresh.
    clock += std::chrono::seconds(1);
    EXPECT_FALSE(cache.entries("Shaders"));
    // A stored empty list is a hit and differs from having nothing stored, so an empty catalogue
    // is remembered too.
    cache.setEntries({}, "Shaders");
    // The listing now lies 5000 seconds in the future, and such a negative age still counts as
    // fresh.
    clock -= std::chrono::seconds(5000);  // the clock went back
    ASSERT_TRUE(cache.entries("Shaders"));
    EXPECT_TRUE(cache.entries("Shaders")->empty());
}

}  // namespace
}  // namespace vantrel
