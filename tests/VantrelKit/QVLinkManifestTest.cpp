/*
 * Tests the manifest files through which effect instances announce their lanes, using real files
 * in a temporary container. A manifest is written under its UUID and read back by the bus, which
 * skips what is not a regular file of acceptable size. The writer recorded in it, a process id
 * with a start time, decides whether pruning or an ending publisher may remove it. Thumbnails are
 * found by the same UUID and go with their manifest.
 */
#include "VantrelKit/QVLinkManifest.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "Platform/Foundation/AtomicFile.hpp"
#include "Platform/FxPlug/FxInMemoryHost.hpp"
#include "VantrelKit/QVInstanceState.hpp"
#include "tests/Support/TemporaryFolder.hpp"

namespace vantrel {
namespace {

// Manifests in a private app-group container.
class QVLinkManifests : public ::testing::Test {
protected:
    std::filesystem::path manifests() const { return container_.path() / "Links" / "Manifests"; }
    std::filesystem::path thumbnails() const { return container_.path() / "Links" / "Thumbnails"; }
    std::filesystem::path manifestFile(const std::string& uuid) const { return manifests() / (uuid + ".json"); }

    // The writer stays unset here; QVLinkWriteManifest records the current process when it writes.
    static QVLinkManifest manifest(const std::string& uuid) {
        QVLinkManifest made;
        made.uuid = uuid;
        made.effectName = "Skorra";
        made.clipStartSec = 3;
        made.clipDurSec = 8;
        QVLane lane = QVLane::laneWithKey("Level", "Level");
        lane.insertKeypose(QVKeyPose::keyposeAtTime(0.0, {5.0}));
        made.lanes = {lane};
        return made;
    }
    // A manifest as a writer other than this process left it.
    void writeAs(const std::string& uuid, std::optional<ProcessInfo::Identity> writer) {
        QVLinkManifest made = manifest(uuid);
        made.writer = std::move(writer);
        // The file is written directly, so the chosen writer is kept and not replaced by this
        // process. The folder may not exist yet, since nothing need have been published before.
        std::filesystem::create_directories(manifests());
        writeFileAtomically(manifestFile(uuid), QVLinkManifestToJSON(made));
    }
    static ProcessInfo::Identity endedProcess() {
        const pid_t child = ::fork();
        // The child leaves with _exit, so it neither runs the test program's exit handlers nor
        // flushes output buffers it inherited.
        if (child == 0) ::_exit(0);
        int status = 0;
        ::waitpid(child, &status, 0);
        // Waiting has reaped the child, so its id no longer belongs to a process, not even to a
        // zombie.
        return {static_cast<std::int32_t>(child), ProcessInfo::currentProcess().startTime};
    }

    // Must be declared before the environment variable, whose value is this folder's path. Members
    // are destroyed in reverse, so the folder outlives the variable.
    testing::TemporaryFolder container_;
    testing::ScopedEnvironment group_{"VANTREL_GROUP_CONTAINER", container_.path().string()};
};

TEST_F(QVLinkManifests, OnlyRegularFilesWithinTheLimitAreRead) {
    ASSERT_TRUE(QVLinkWriteManifest(manifest("GOOD")));
    const auto good = QVLinkBus::manifestForUUID("GOOD");
    ASSERT_TRUE(good);
    EXPECT_EQ(good->clipDurSec, 8);
    ASSERT_TRUE(good->writer);
    EXPECT_EQ(*good->writer, ProcessInfo::currentProcess());

    // Beyond the limit (a sparse file, which takes no room), and a pipe named like a manifest,
    // which a reader would wait on for ever.
    std::ofstream(manifestFile("HUGE")) << QVLinkManifestToJSON(manifest("HUGE"));
    // The file grows to one byte past the limit, the smallest size that must be refused.
    std::filesystem::resize_file(manifestFile("HUGE"), kQVLinkManifestMaxSizeBytes + 1);
    ASSERT_EQ(::mkfifo(manifestFile("PIPE").c_str(), 0600), 0);
    EXPECT_FALSE(QVLinkBus::manifestForUUID("HUGE"));
    EXPECT_FALSE(QVLinkBus::manifestForUUID("PIPE"));
    const auto all = QVLinkBus::allManifests();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0]->uuid, "GOOD");
}

TEST_F(QVLinkManifests, AManifestTooLargeToReadIsWrittenWithoutItsLanes) {
    // A limit of a few kilobytes stands for the readers' 64 MB.
    QVLinkManifest large = manifest("LARGE");
    // One expression of 8192 characters alone exceeds the limit of 4096, so the lanes are what has
    // to go.
    large.lanes[0].linkExpression.assign(8192, 'x');
    ASSERT_TRUE(QVLinkWriteManifest(large, 4096));
    EXPECT_LT(std::filesystem::file_size(manifestFile("LARGE")), 4096u);
    const auto read = QVLinkBus::manifestForUUID("LARGE");
    ASSERT_TRUE(read);
    EXPECT_TRUE(read->lanes.empty());
    EXPECT_EQ(read->clipStartSec, 3) << "the clip timing stays";
}

TEST_F(QVLinkManifests, PruningRemovesWhatEndedProcessesLeft) {
    writeAs("ENDED", endedProcess());
    // The id is that of this running process but the start time is not. Both must match, or an id
    // that the system has handed out again would keep a dead manifest alive.
    writeAs("REUSED", ProcessInfo::Identity{ProcessInfo::currentProcess().processID, "another boot/1"});
    writeAs("RUNNING", ProcessInfo::currentProcess());
    // Without a writer only the age of the file can decide: 49 hours is too old, while the fresh
    // RECENT stays.
    writeAs("OLD", std::nullopt);
    std::filesystem::last_write_time(manifestFile("OLD"),
                                     std::filesystem::file_time_type::clock::now() - std::chrono::hours(49));
    writeAs("RECENT", std::nullopt);
    ASSERT_EQ(::mkfifo(manifestFile("PIPE").c_str(), 0600), 0);
    std::ofstream(manifests() / "notes.txt") << "not a manifest";
    ASSERT_TRUE(QVLinkBus::writeThumbnailJPEG("jpeg", "ENDED"));
    ASSERT_TRUE(QVLinkBus::writeThumbnailJPEG("jpeg", "ENDED", "layer-1"));
    // This UUID begins with a removed one, so matching thumbnails by bare prefix would delete it
    // wrongly.
    ASSERT_TRUE(QVLinkBus::writeThumbnailJPEG("jpeg", "ENDEDNOT"));

    // The count covers the manifests ENDED, REUSED and OLD and leaves out the two thumbnails
    // removed with the first.
    EXPECT_EQ(QVLinkPruneStaleManifests(), 3u);
    for (const char* gone : {"ENDED", "REUSED", "OLD"}) EXPECT_FALSE(std::filesystem::exists(manifestFile(gone))) << gone;
    for (const char* kept : {"RUNNING", "RECENT", "PIPE"}) EXPECT_TRUE(std::filesystem::exists(manifestFile(kept))) << kept;
    EXPECT_TRUE(std::filesystem::exists(manifests() / "notes.txt"));
    EXPECT_FALSE(std::filesystem::exists(thumbnails() / "ENDED.jpg"));
    EXPECT_FALSE(std::filesystem::exists(thumbnails() / "ENDED.layer-1.jpg"));
    EXPECT_TRUE(std::filesystem::exists(thumbnails() / "ENDEDNOT.jpg"));
}

// A plug-in's lanes for its manifest.
class Source : public QVLinkManifestSource {
public:
    // A source without lanes is allowed, and its manifest is written all the same.
    std::shared_ptr<const std::vector<QVLane>> linkableLanesForManifest() override { return nullptr; }
    std::string linkManifestEffectName() const override { return "Test"; }
    std::string linkManifestDisplayName() override { return "Test"; }
};

TEST_F(QVLinkManifests, AnInstancesManifestGoesWhenItEnds) {
    FxInMemoryHost host;
    // The publishers use the UUID of the same host, so this names the file they write.
    const std::string uuid = QVInstanceUUIDForAPI(&host);
    Source source;
    // Another process left a manifest behind; the first publish removes it.
    writeAs("LEFT", endedProcess());
    auto publisher = std::make_unique<QVLinkManifestPublisher>(&host);
    ASSERT_TRUE(publisher->writeLinkManifestWithClipStartSec(source, 1, 2));
    EXPECT_FALSE(std::filesystem::exists(manifestFile("LEFT")));
    ASSERT_TRUE(QVLinkBus::writeThumbnailJPEG("jpeg", uuid));
    // Two instances of this process under one UUID: the manifest stays while one lives.
    auto twin = std::make_unique<QVLinkManifestPublisher>(&host);
    ASSERT_TRUE(twin->writeLinkManifestWithClipStartSec(source, 1, 2));
    // The first of the two to end must leave the file alone; only the last one takes the manifest
    // and its thumbnail away.
    twin.reset();
    EXPECT_TRUE(std::filesystem::exists(manifestFile(uuid)));
    publisher.reset();
    EXPECT_FALSE(std::filesystem::exists(manifestFile(uuid)));
    EXPECT_FALSE(std::filesystem::exists(thumbnails() / (uuid + ".jpg")));

    // A manifest someone else has written since is theirs.
    publisher = std::make_unique<QVLinkManifestPublisher>(&host);
    ASSERT_TRUE(publisher->writeLinkManifestWithClipStartSec(source, 1, 2));
    writeAs(uuid, endedProcess());
    // The added space changes the size of the file and remains valid JSON. The temporary stream
    // closes at the end of the statement, so the byte is on disk before the publisher ends.
    std::ofstream(manifestFile(uuid), std::ios::app) << " ";
    // The recorded writer is no longer this process, so the publisher must not delete the file it
    // once wrote.
    publisher.reset();
    EXPECT_TRUE(std::filesystem::exists(manifestFile(uuid)));
    // Takes the host's pointer, so it has to run before the host goes out of scope.
    QVInstanceStateRemoveForAPI(&host);
}

}  // namespace
}  // namespace vantrel
