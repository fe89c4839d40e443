/*
 * Runs the hub client against a local fake hub and inspects the cache folder it leaves on disk.
 * The fixture owns the hub, a temporary cache and one large body of weights; tests register files,
 * held transfers and failures, start the hub, and then request snapshots. Every call to client()
 * builds a new client, so whatever a later snapshot reuses must come from the disk cache. Results
 * are judged by the folder layout, the progress reports, the hub's request counters and the type
 * of error thrown.
 */
#include "Platform/LM/ModelHubClient.hpp"

#include "tests/Support/FakeModelHub.hpp"
#include "tests/Support/TemporaryFolder.hpp"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/stat.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

namespace vantrel {
namespace {

namespace fs = std::filesystem;
using testing::FakeModelHub;
using testing::TemporaryFolder;

constexpr const char* kRepo = "tiny-org/Tiny-Model-GGUF";

// Reads raw bytes, following links. A path that cannot be opened gives an empty string, so a
// comparison with real content fails instead of throwing.
std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Searches the whole tree and returns bare names, not paths. A folder that does not exist gives an
// empty list because the iterator is built with an error code.
std::vector<std::string> filesNamed(const fs::path& folder, std::string_view suffix) {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : fs::recursive_directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        // The length check must come first: the sizes are unsigned, and a name shorter than the
        // suffix would wrap the subtraction to a huge offset.
        if (name.size() >= suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
            names.push_back(name);
        }
    }
    return names;
}

// Finds a loopback address that refuses connections: binding with port 0 lets the system pick a
// free port, getsockname reads it back, and closing the socket leaves nobody listening there.
std::string closedPortURL() {
    const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    ::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(probe);
    return "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port));
}

class ModelHubClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        weights_ = std::string(200000, 'w');
        for (std::size_t i = 0; i < weights_.size(); ++i) {
            // Seven shares no factor with 256, so the bytes run through all 256 values before
            // repeating (index 36 gives 252, index 37 gives 3). Zero bytes and line ends are
            // included, which exposes any text handling.
            weights_[i] = static_cast<char>(i * 7 % 256);
        }
        hub_.addFile(kRepo, "tiny-Q4_K_M.gguf", weights_);
        hub_.addFile(kRepo, "config.json", R"({"model_type":"llama"})", false);
        // The nested path makes the client create a subfolder and link to the blob from one level
        // deeper.
        hub_.addFile(kRepo, "docs/README.md", "# Tiny", false);
    }

    // An empty address selects the running hub, so start() has to come before this call; another
    // address lets a test go offline while keeping the same cache.
    ModelHubClient client(std::string baseURL = {}) const {
        return ModelHubClient({.cacheFolder = cache_.path(), .baseURL = baseURL.empty() ? hub_.baseURL() : baseURL,
                               .userAgent = std::nullopt});
    }

    FakeModelHub hub_;
    TemporaryFolder cache_;
    std::string weights_;
};

TEST_F(ModelHubClientTest, SnapshotFillsTheCacheLayoutAndReportsTotals) {
    hub_.start();
    std::vector<HubSnapshotProgress> reports;
    // The callback appends to a plain vector without a lock, so this relies on progress calls not
    // overlapping, even when several files are in transfer.
    const fs::path snapshot = client().snapshot({.repoID = kRepo}, [&](const HubSnapshotProgress& p) { reports.push_back(p); });

    const fs::path repo = cache_ / "models--tiny-org--Tiny-Model-GGUF";
    const std::string commit = hub_.commit(kRepo);
    EXPECT_EQ(snapshot, repo / "snapshots" / commit);
    // The ref must hold the bare commit; a trailing line end would break this equality.
    EXPECT_EQ(readFile(repo / "refs" / "main"), commit);
    EXPECT_EQ(readFile(snapshot / "tiny-Q4_K_M.gguf"), weights_);
    EXPECT_EQ(readFile(snapshot / "docs" / "README.md"), "# Tiny");
    EXPECT_TRUE(fs::is_symlink(snapshot / "docs" / "README.md"));
    EXPECT_EQ(readFile(repo / "blobs" / hub_.etag(kRepo, "tiny-Q4_K_M.gguf")), weights_);
    EXPECT_TRUE(filesNamed(repo, ".incomplete").empty());

    // The two small files are 22 and 6 bytes, so the total is 200000 + 22 + 6 = 200028. Each
    // report must already carry that full total, including the first one with nothing completed.
    const std::int64_t total = static_cast<std::int64_t>(weights_.size() + 22 + 6);
    ASSERT_FALSE(reports.empty());
    for (std::size_t i = 0; i < reports.size(); ++i) {
        EXPECT_EQ(reports[i].totalBytes, total);
        if (i > 0) {
            EXPECT_GE(reports[i].completedBytes, reports[i - 1].completedBytes);
        }
    }
    EXPECT_EQ(reports.front().completedBytes, 0);
    EXPECT_EQ(reports.back().completedBytes, total);
}

TEST_F(ModelHubClientTest, CachedFilesAreNotFetchedAgainAndPatternsSelectFiles) {
    hub_.start();
    const auto request = ModelHubClient::SnapshotRequest{.repoID = kRepo, .filePatterns = {"*.gguf"}};
    const fs::path first = client().snapshot(request);
    EXPECT_TRUE(fs::exists(first / "tiny-Q4_K_M.gguf"));
    EXPECT_FALSE(fs::exists(first / "config.json"));
    // A file that the pattern leaves out must not even be requested, which its absence from the
    // snapshot folder alone would not prove.
    EXPECT_EQ(hub_.downloadCount(kRepo, "config.json"), 0);

    std::vector<HubSnapshotProgress> reports;
    const fs::path second = client().snapshot(request, [&](const HubSnapshotProgress& p) { reports.push_back(p); });
    EXPECT_EQ(second, first);
    EXPECT_EQ(hub_.downloadCount(kRepo, "tiny-Q4_K_M.gguf"), 1);
    // With everything cached there is a single report, already complete, so a caller showing
    // progress still reaches the end.
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].completedBytes, reports[0].totalBytes);

    // A damaged blob (wrong size) is fetched again.
    const fs::path blob = cache_ / "models--tiny-org--Tiny-Model-GGUF" / "blobs" / hub_.etag(kRepo, "tiny-Q4_K_M.gguf");
    // The snapshot's link still names this blob, so only a look at the blob itself, 18 bytes
    // instead of 200000, can reveal the damage. The temporary stream closes at the end of the
    // statement, so the bytes are on disk before the next snapshot.
    std::ofstream(blob, std::ios::trunc) << "<html>error</html>";
    client().snapshot(request);
    EXPECT_EQ(hub_.downloadCount(kRepo, "tiny-Q4_K_M.gguf"), 2);
    EXPECT_EQ(readFile(blob), weights_);
}

// Snapshots of one repository run side by side in the helper (a load for each tool that asks) and
// in other processes; none may take away a link that another has made or is opening.
TEST_F(ModelHubClientTest, LinksInPlaceAreKeptAndOthersReplacedWhole) {
    hub_.start();
    const fs::path snapshot = client().snapshot({.repoID = kRepo});
    const fs::path weights = snapshot / "tiny-Q4_K_M.gguf";
    const fs::path readme = snapshot / "docs" / "README.md";
    const fs::path config = snapshot / "config.json";
    // An old time is stamped on the link itself, not on its blob, thanks to AT_SYMLINK_NOFOLLOW. A
    // link that was removed and made again would carry the current time, even with the same
    // target.
    const timespec made[2] = {{978307200, 0}, {978307200, 0}};  // 2001-01-01
    ASSERT_EQ(::utimensat(AT_FDCWD, weights.c_str(), made, AT_SYMLINK_NOFOLLOW), 0);
    fs::remove(readme);
    // This link points at nothing, so a check that follows links would take the place for empty
    // although a link stands there.
    fs::create_symlink("../../blobs/elsewhere", readme);
    fs::remove(config);
    std::ofstream(config) << "stray";

    client().snapshot({.repoID = kRepo});
    struct stat status {};
    // lstat reads the link's own time; stat would follow it and report the blob's.
    ASSERT_EQ(::lstat(weights.c_str(), &status), 0);
    EXPECT_EQ(status.st_mtim.tv_sec, made[0].tv_sec) << "a link that names its blob is left alone";
    EXPECT_EQ(readFile(readme), "# Tiny") << "a link to another blob is replaced";
    EXPECT_TRUE(fs::is_symlink(config)) << "so is a file in a link's place";
    EXPECT_EQ(readFile(config), R"({"model_type":"llama"})");
    EXPECT_TRUE(filesNamed(cache_.path(), ".link").empty()) << "no link under a temporary name is left";

    // A link that cannot be put in place says what stood in its way, not that the disk is full.
    fs::remove(config);
    // The folder is given content so that it cannot simply be removed like an empty one. The
    // snapshot must then fail with the system's "is a directory" reason in its message.
    fs::create_directories(config / "inside");
    try {
        client().snapshot({.repoID = kRepo});
        FAIL() << "a folder in a link's place went unnoticed";
    } catch (const LMError& error) {
        EXPECT_EQ(error.kind(), LMError::Kind::fileSystem);
        EXPECT_EQ(std::string(error.what()), "The model's files could not be put in place in the model cache (" +
                                                 std::make_error_code(std::errc::is_a_directory).message() + ").");
    }
}

TEST_F(ModelHubClientTest, StoresUnderAnotherRepositoryNameWhenAsked) {
    hub_.start();
    const fs::path snapshot =
        client().snapshot({.repoID = kRepo, .filePatterns = {"*.gguf"}, .cacheAsRepoID = "mlx-org/Tiny-Model-4bit"});
    // Two steps up from the commit folder lead past "snapshots" to the repository folder, which
    // must bear the requested name while the bytes still come from kRepo.
    EXPECT_EQ(snapshot.parent_path().parent_path(), cache_ / "models--mlx-org--Tiny-Model-4bit");
    EXPECT_EQ(readFile(snapshot / "tiny-Q4_K_M.gguf"), weights_);
    EXPECT_FALSE(fs::exists(cache_ / "models--tiny-org--Tiny-Model-GGUF"));
}

TEST_F(ModelHubClientTest, FailuresLeaveNoPartialFiles) {
    hub_.addFile("tiny-org/Broken", "model.gguf", weights_);
    hub_.addFile("tiny-org/Broken", "config.json", "{}", false);
    hub_.failFile("tiny-org/Broken", "model.gguf", 500);
    // From snapshots/<commit> inside the repository folder, three steps up reach the cache root,
    // so a client that followed this path would write outside the repository's own folder.
    hub_.addFile("tiny-org/Escaping", "../../../escaped.txt", "x", false);
    hub_.start();

    struct Case {
        const char* name;
        std::string repoID;
        // An empty value means that the case expects a NetError with the given httpStatus;
        // otherwise an LMError of this kind is expected and httpStatus is unused.
        std::optional<LMError::Kind> lmKind;
        int httpStatus;
    };
    const Case cases[] = {
        {"no slash", "justaname", LMError::Kind::invalidRepositoryID, 0},
        {"two slashes", "a/b/c", LMError::Kind::invalidRepositoryID, 0},
        {"dot-dot name", "../etc", LMError::Kind::invalidRepositoryID, 0},
        {"unknown repository", "tiny-org/Nothing", std::nullopt, 404},
        {"file answered with an error page", "tiny-org/Broken", std::nullopt, 500},
        {"listing naming a path outside the folder", "tiny-org/Escaping", LMError::Kind::hubResponse, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int listingsBefore = hub_.listingCount();
        try {
            client().snapshot({.repoID = c.repoID});
            FAIL() << "must throw";
        } catch (const LMError& error) {
            // This must be an ASSERT, since the next line dereferences the optional.
            ASSERT_TRUE(c.lmKind.has_value()) << error.what();
            EXPECT_EQ(error.kind(), *c.lmKind);
            if (error.kind() == LMError::Kind::invalidRepositoryID) {
                EXPECT_EQ(hub_.listingCount(), listingsBefore) << "no network for a bad id";
            }
        } catch (const NetError& error) {
            EXPECT_FALSE(c.lmKind.has_value()) << error.what();
            EXPECT_EQ(error.kind(), NetError::Kind::httpStatus);
            EXPECT_EQ(error.httpStatus(), c.httpStatus);
        }
    }
    EXPECT_TRUE(filesNamed(cache_.path(), ".incomplete").empty());
    EXPECT_TRUE(filesNamed(cache_.path(), "escaped.txt").empty());
    // Looks beside the cache as well, because the search above covers only what lies inside it.
    EXPECT_FALSE(fs::exists(cache_.path().parent_path() / "escaped.txt"));
    const fs::path brokenBlob = cache_ / "models--tiny-org--Broken" / "blobs" / hub_.etag("tiny-org/Broken", "model.gguf");
    EXPECT_FALSE(fs::exists(brokenBlob)) << "an error page must never become a blob";
}

TEST_F(ModelHubClientTest, CancelStopsTransfersAndRemovesTheirTemporaryFiles) {
    hub_.holdFile(kRepo, "tiny-Q4_K_M.gguf");
    hub_.start();
    std::stop_source stop;
    const fs::path repo = cache_ / "models--tiny-org--Tiny-Model-GGUF";
    bool sawTemporaryFile = false;
    try {
        client().snapshot({.repoID = kRepo}, [&](const HubSnapshotProgress& p) {
            // Half of the weights have arrived and the rest is held back: stop now.
            if (p.completedBytes >= static_cast<std::int64_t>(weights_.size() / 2)) {
                // The look for the temporary file comes before the stop request, since cancelling
                // may remove it at once. It also gives the later check for no leftovers a meaning:
                // there was something to clean up.
                sawTemporaryFile = !filesNamed(repo, ".incomplete").empty();
                stop.request_stop();
            }
        }, stop.get_token());
        FAIL() << "a cancelled snapshot must throw";
    } catch (const NetError& error) {
        EXPECT_EQ(error.kind(), NetError::Kind::cancelled);
    }
    EXPECT_TRUE(sawTemporaryFile);
    EXPECT_TRUE(filesNamed(repo, ".incomplete").empty());
    EXPECT_FALSE(fs::exists(repo / "blobs" / hub_.etag(kRepo, "tiny-Q4_K_M.gguf")));
}

TEST_F(ModelHubClientTest, AtMostEightTransfersRunAtOnce) {
    const std::string repo = "tiny-org/Sharded";
    for (int shard = 0; shard < 10; ++shard) {
        const std::string name = "shard-" + std::to_string(shard) + ".gguf";
        // Each shard repeats its own letter, from 'a' to 'j', so no two have the same content.
        hub_.addFile(repo, name, std::string(1000, static_cast<char>('a' + shard)));
        hub_.holdFile(repo, name);
    }
    hub_.start();
    // Every transfer stops half-way, so the first eight never finish and no ninth may begin.
    std::stop_source stop;
    EXPECT_THROW(client().snapshot({.repoID = repo}, [&](const HubSnapshotProgress& p) {
        // Each held shard delivers 500 of its 1000 bytes, so 4000 bytes can be reached only when
        // eight transfers are open together. With fewer, the threshold stays out of reach.
        if (p.completedBytes >= 8 * 500) {
            stop.request_stop();
        }
    }, stop.get_token()), NetError);
    int started = 0;
    for (int shard = 0; shard < 10; ++shard) {
        // None of these transfers completes, so the count has to cover downloads that merely
        // began; a ninth would make the sum 9.
        started += hub_.downloadCount(repo, "shard-" + std::to_string(shard) + ".gguf");
    }
    EXPECT_EQ(started, 8);
}

TEST_F(ModelHubClientTest, UnreachableHubFallsBackToTheCachedSnapshotOnly) {
    hub_.start();
    const std::string offline = closedPortURL();
    try {
        client(offline).snapshot({.repoID = kRepo});
        FAIL() << "nothing cached yet";
    } catch (const NetError& error) {
        // With nothing to fall back on, the caller gets the original connection error and not a
        // complaint about the cache.
        EXPECT_EQ(error.kind(), NetError::Kind::cannotConnect);
    }
    const fs::path online = client().snapshot({.repoID = kRepo});
    // The cache was filled through the real hub just before, so the refused connection is now
    // hidden and the same snapshot path comes back.
    EXPECT_EQ(client(offline).snapshot({.repoID = kRepo}), online);
    EXPECT_EQ(client(offline).snapshot({.repoID = kRepo, .localFilesOnly = true}), online);
}

TEST(ModelHubClient, RepositoryIDsAndConfiguredAddress) {
    struct Case {
        const char* id;
        bool valid;
    };
    // An accepted id has one slash with a non-empty name on each side; dots, dashes and
    // underscores may appear within a name, but a space or a name of ".." is refused.
    const Case cases[] = {{"ORG/NAME", true},  {"lmstudio-community/Qwen3-14B-GGUF", true},
                          {"a.b/c_d", true},   {"org/", false},
                          {"/name", false},    {"org/na me", false},
                          {"org/..", false},   {"", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(ModelHubClient::isValidRepositoryID(c.id), c.valid);
    }
    ModelHubClient client({.cacheFolder = "/cache", .baseURL = "", .userAgent = std::nullopt});
    EXPECT_EQ(client.repositoryFolder("ORG/NAME"), fs::path("/cache/models--ORG--NAME"));

    {
        // The address is expected back unchanged, with its final slash. The inner block ends this
        // override before the next one for the same variable begins.
        testing::ScopedEnvironment endpoint("HF_ENDPOINT", "http://127.0.0.1:9/");
        EXPECT_EQ(ModelHubClient::configuredBaseURL(), "http://127.0.0.1:9/");
    }
    testing::ScopedEnvironment noEndpoint("HF_ENDPOINT", std::nullopt);
    // Pointing the configuration folder at a path that does not exist keeps the settings of the
    // machine running the test from replacing the default address.
    testing::ScopedEnvironment config("XDG_CONFIG_HOME", "/nonexistent-vantrel-test");
    EXPECT_EQ(ModelHubClient::configuredBaseURL(), "https://huggingface.co");
}

}  // namespace
}  // namespace vantrel
