/*
 * Drives model downloads through the helper's connection and checks three views of each one: the
 * frames sent to the client, the files left on disk and the log lines. Each test creates its own
 * world with a hub and a container folder, so files can be held or replaced before a download
 * starts. Holding a file stops a transfer half-way, which gives the test time to ask for status or
 * to cancel from a second connection. The last test measures a folder directly, without any
 * server.
 */
#include "VantrelAILocal/ModelDownload.hpp"

#include "Platform/Foundation/Logger.hpp"
#include "VantrelAI/Providers/LocalModelCatalog.hpp"
#include "tests/VantrelAILocal/HelperModelWorld.hpp"
#include "tests/VantrelAILocal/HelperTestConnection.hpp"

#include <algorithm>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

// Frames are written with designated initializers naming only the fields a frame carries.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

using namespace vantrel;
using vantrel::testing::control;
using vantrel::testing::HelperModelWorld;
using vantrel::testing::HelperTestConnection;
using vantrel::testing::HelperTestContext;

namespace {

// Downloads never generate; a runner that is never called stands in.
class IdleRunner : public LocalLLMRunner {
public:
    std::string complete(const std::string&, const std::string&, const std::string&,
                         const std::optional<std::string>&, bool) override {
        // ADD_FAILURE marks the test as failed but does not leave the function, so a value still
        // has to be returned.
        ADD_FAILURE() << "a download must not generate";
        return {};
    }
};

// Reads in binary mode so that the marker byte is compared exactly. A file that cannot be opened
// gives an empty string, which makes a missing marker fail the comparison.
std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

std::vector<std::string> helperLines(const LogCapture& capture) {
    std::vector<std::string> lines;
    for (const auto& record : capture.records()) {
        if (record.category == "ai.helper") {
            // Takes the whole formatted line, unlike a check on the message alone, so the expected
            // strings also pin the subsystem, category and level.
            lines.push_back(record.line());
        }
    }
    return lines;
}

bool contains(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

class ModelDownloadTest : public ::testing::Test {
protected:
    // Declared before helper, which refers to it and so must be destroyed first.
    IdleRunner runner;
    HelperTestContext helper{runner};
};

}  // namespace

TEST_F(ModelDownloadTest, FinishedDownloadIsMarkedComplete) {
    HelperModelWorld world;
    world.start();
    LogCapture capture;
    HelperTestConnection connection(helper.context);
    connection.send(control("download", HelperModelWorld::kSpeaking));
    const auto frames = connection.readExchange();
    EXPECT_EQ(frames.back(), (HelperResponse{.done = true, .downloadProgress = 1.0}));
    // Writing the bound as i + 1 avoids subtracting from an unsigned size.
    for (std::size_t i = 0; i + 1 < frames.size(); ++i) {
        // A frame without progress counts as 2 and fails the limit. Progress is capped at 0.99
        // until the end, so 1.0 appears only together with done.
        EXPECT_LE(frames[i].downloadProgress.value_or(2), 0.99) << "interim frames carry only progress";
    }

    const auto folder = world.repoFolder(HelperModelWorld::kSpeaking);
    // The marker is a single byte of value 1.
    EXPECT_EQ(readFile(folder / ".qvcomplete"), std::string(1, '\x01'));
    const auto model = *LocalModelCatalog::model(HelperModelWorld::kSpeaking);
    EXPECT_EQ(world.hub.downloadCount(model.ggufRepoID, "README.md"), 0) << "only the model's GGUF file is fetched";
    EXPECT_TRUE(contains(helperLines(capture), "com.vantrel:ai.helper default helper: download " + model.repoID));
    // Checked right after the last frame without waiting, so the helper has to clear its current
    // download before it sends that frame.
    EXPECT_EQ(helper.downloads.current(), std::nullopt);
}

TEST_F(ModelDownloadTest, ReportsProgressAndCancelRemovesThePartialFolder) {
    HelperModelWorld world;
    const auto model = *LocalModelCatalog::model(HelperModelWorld::kBabbling);
    // The hold is set up before the download is requested, otherwise the small file could arrive
    // in full before the cancel.
    world.hub.holdFile(model.ggufRepoID, model.ggufFileName);
    world.start();
    LogCapture capture;

    HelperTestConnection downloading(helper.context);
    downloading.send(control("download", HelperModelWorld::kBabbling));
    // The helper polls the bytes on disk, so under load its first frames may still say 0; half the
    // file arrives before the hub holds the rest, so a frame above 0 must follow.
    HelperResponse progress = downloading.read();
    // The loop also ends on a frame without progress, such as an error, which the assertion below
    // then reports instead of reading on.
    while (progress.downloadProgress.has_value() && *progress.downloadProgress == 0.0) {
        progress = downloading.read();
    }
    ASSERT_TRUE(progress.downloadProgress.has_value()) << "half the file arrives, then the hub holds the rest";
    EXPECT_GT(*progress.downloadProgress, 0.0);
    EXPECT_LE(*progress.downloadProgress, 0.99);
    // Comparing with a frame that has nothing but this progress value shows that no other field is
    // set.
    EXPECT_EQ(progress, HelperResponse{.downloadProgress = progress.downloadProgress});

    HelperTestConnection controller(helper.context);
    controller.send(control("status"));
    const auto status = controller.read();
    EXPECT_EQ(status.downloadingModelID, HelperModelWorld::kBabbling);
    // As with the interim frames, a missing value becomes 2 and fails.
    EXPECT_LE(status.downloadProgress.value_or(2), 0.99);
    controller.send(control("cancel-download"));
    // The reply to a cancel is an empty object; the outcome itself is reported on the connection
    // that started the download.
    EXPECT_EQ(controller.readBody(), "{}");

    // Further progress frames may still arrive before the cancel takes effect, so only the last
    // frame is fixed.
    auto frames = downloading.readExchange();
    EXPECT_EQ(frames.back(), HelperResponse{.cancelled = true});
    // There is no wait between the cancelled frame and this check, so the partial folder must be
    // gone before the frame is sent.
    EXPECT_FALSE(std::filesystem::exists(world.repoFolder(HelperModelWorld::kBabbling)));
    const auto lines = helperLines(capture);
    EXPECT_TRUE(contains(lines, "com.vantrel:ai.helper default helper: cancel-download (stopped)"));
    EXPECT_TRUE(contains(lines, "com.vantrel:ai.helper default helper: download cancelled " + model.repoID +
                                    "; partial removed"));
    world.hub.releaseHeldFiles();
}

TEST_F(ModelDownloadTest, CancelledRedownloadKeepsTheInstalledModel) {
    HelperModelWorld installedWorld;
    installedWorld.start();
    {
        // The inner scope closes this connection once the first download is complete, before the
        // second world is set up.
        HelperTestConnection connection(helper.context);
        connection.send(control("download", HelperModelWorld::kBabbling));
        ASSERT_EQ(connection.readExchange().back().done, true);
    }
    const auto folder = installedWorld.repoFolder(HelperModelWorld::kBabbling);
    // The content of refs/main names the snapshot folder, so it serves both as part of the path
    // below and as the value that must be unchanged at the end.
    const auto refs = readFile(folder / "refs" / "main");
    const auto model = *LocalModelCatalog::model(HelperModelWorld::kBabbling);
    const auto installedFile = folder / "snapshots" / refs / model.ggufFileName;
    ASSERT_TRUE(std::filesystem::exists(installedFile));

    // The hub has a new revision of the model; fetching it is cancelled half-way.
    HelperModelWorld updatedWorld;
    // Another seed gives the file different content under the same name, which makes it a new
    // revision and not a copy of what is installed.
    updatedWorld.hub.addFile(model.ggufRepoID, model.ggufFileName,
                             HelperModelWorld::modelBytes(vantrel::testing::TinyGGUFModelOptions{.seed = 7}));
    updatedWorld.hub.holdFile(model.ggufRepoID, model.ggufFileName);
    updatedWorld.start();
    // Points the second download at the folder that already holds the model. It comes after
    // updatedWorld.start() so that this container is the one in effect when the download begins.
    vantrel::testing::ScopedEnvironment sameContainer("VANTREL_GROUP_CONTAINER", installedWorld.container().string());

    HelperTestConnection downloading(helper.context);
    downloading.send(control("download", HelperModelWorld::kBabbling));
    // A progress frame proves that the download is running, so the cancel has something to stop.
    ASSERT_TRUE(downloading.read().downloadProgress.has_value());
    HelperTestConnection controller(helper.context);
    controller.send(control("cancel-download"));
    EXPECT_EQ(controller.readBody(), "{}");
    EXPECT_EQ(downloading.readExchange().back(), HelperResponse{.cancelled = true});

    // In contrast to a cancelled first download, the folder must survive here: the marker, the
    // reference and the model file all still belong to the earlier revision.
    EXPECT_EQ(readFile(folder / ".qvcomplete"), std::string(1, '\x01'));
    EXPECT_EQ(readFile(folder / "refs" / "main"), refs);
    EXPECT_TRUE(std::filesystem::exists(installedFile)) << "the working model is still there";
    updatedWorld.hub.releaseHeldFiles();
}

TEST_F(ModelDownloadTest, FailuresEndInAnErrorFrame) {
    HelperModelWorld world;
    world.start();
    LogCapture capture;
    HelperTestConnection connection(helper.context);

    SCOPED_TRACE("a model that is not in the catalogue");
    connection.send(control("download", "mlx-community/Qwen3-14B-4bit"));
    // The refusal is the only frame, and the same connection goes on to serve the next request.
    EXPECT_EQ(connection.readExchange(),
              std::vector<HelperResponse>{{.error = "helper: cannot download mlx-community/Qwen3-14B-4bit"}});

    SCOPED_TRACE("the hub answers 404 for the file");
    connection.send(control("download", HelperModelWorld::kMissing));
    const auto failed = connection.readExchange().back();
    // Must hold before the text is read, because the checks below dereference the optional.
    ASSERT_TRUE(failed.error.has_value());
    EXPECT_FALSE(failed.error->empty());
    EXPECT_FALSE(std::filesystem::exists(world.repoFolder(HelperModelWorld::kMissing) / ".qvcomplete"));
    const auto model = *LocalModelCatalog::model(HelperModelWorld::kMissing);
    // The log line ends with the same text the client received, so both reports of a failure can
    // be matched.
    EXPECT_TRUE(contains(helperLines(capture), "com.vantrel:ai.helper error helper: download failed " + model.repoID +
                                                   ": " + *failed.error));
    EXPECT_EQ(helper.downloads.current(), std::nullopt);
}

TEST(ModelDownload, DirectorySizeCountsEveryFileBelowAFolder) {
    vantrel::testing::TemporaryFolder folder;
    std::filesystem::create_directories(folder / "blobs" / "deeper");
    // Each temporary stream closes at the end of its statement, so the bytes are on disk before
    // the folder is measured.
    std::ofstream(folder / "blobs" / "a") << std::string(10, 'a');
    std::ofstream(folder / "blobs" / ".hidden.incomplete") << std::string(5, 'h');
    std::ofstream(folder / "blobs" / "deeper" / "b") << std::string(7, 'b');
    std::filesystem::create_symlink(folder / "blobs" / "a", folder / "blobs" / "link");
    // The sum is 10 + 5 + 7 = 22: hidden and nested files count, while the link adds nothing.
    // Following it would count file a twice and give 32.
    EXPECT_EQ(LocalAIHelperServer::directorySize(folder / "blobs"), 22);
    // A folder that does not exist has size 0 and is not an error.
    EXPECT_EQ(LocalAIHelperServer::directorySize(folder / "missing"), 0);
}
