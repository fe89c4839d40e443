/*
 * Covers the small services other code leans on: logging, stored settings, folder locations,
 * observable values and process identity. Tests that touch the disk work in a temporary folder and
 * steer the default locations through scoped environment variables. A LogCapture collects the
 * lines written while it lives, which lets the settings test compare the log as well as the files.
 * Several checks depend on the order in which scopes end.
 */
#include "Platform/Foundation/FileLocations.hpp"
#include "Platform/Foundation/Logger.hpp"
#include "Platform/Foundation/Observable.hpp"
#include "Platform/Foundation/ProcessInfo.hpp"
#include "Platform/Foundation/UserDefaults.hpp"
#include "tests/Support/TemporaryFolder.hpp"

#include <fstream>
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace vantrel;
using vantrel::testing::ScopedEnvironment;
using vantrel::testing::TemporaryFolder;

TEST(Logger, CaptureSeesExactLinesOfItsLifetimeOnly) {
    Logger helper("com.vantrel", "ai.helper");
    helper.notice("helper: before");
    // Created after the first notice, so "before" must be missing from its lines.
    LogCapture outer;
    helper.notice("helper: listening on /tmp/x.sock");
    std::vector<std::string> innerLines;
    {
        LogCapture inner;
        Logger("com.vantrel", "ai.local").error("download failed: 404");
        // Copied out here because the inner capture ends with the block; the outer one must
        // receive the same line too.
        innerLines = inner.lines();
    }
    // Joined at once, so the line is written before the outer capture is read, and its place as
    // the last one is certain.
    std::thread([] { Logger("com.vantrel", "ai.helper").debug("from a thread"); }).join();
    EXPECT_EQ(innerLines, std::vector<std::string>{"com.vantrel:ai.local error download failed: 404"});
    EXPECT_EQ(outer.lines(), (std::vector<std::string>{"com.vantrel:ai.helper default helper: listening on /tmp/x.sock",
                                                        "com.vantrel:ai.local error download failed: 404",
                                                        "com.vantrel:ai.helper debug from a thread"}));
}

TEST(UserDefaults, PersistsAcrossInstancesAndSurvivesGarbage) {
    TemporaryFolder folder;
    {
        UserDefaults defaults("com.vantrel", folder.path());
        defaults.set("com.vantrel.ai.activeProvider", "anthropic");
        defaults.set("flag", true);
        defaults.set("list", std::vector<std::string>{"a", "b"});
    }
    // A second instance on the same folder has to find the values in the file, as the first one is
    // gone.
    UserDefaults reopened("com.vantrel", folder.path());
    EXPECT_EQ(reopened.string("com.vantrel.ai.activeProvider"), "anthropic");
    EXPECT_EQ(reopened.boolean("flag"), true);
    EXPECT_EQ(reopened.stringArray("list"), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(reopened.string("flag"), std::nullopt) << "a value of another type reads as absent";
    reopened.remove("flag");
    EXPECT_EQ(reopened.value("flag"), std::nullopt);
    // No temporary file may stay beside the settings once a write is done.
    EXPECT_FALSE(std::filesystem::exists(reopened.filePath().string() + ".tmp"));

}

TEST(UserDefaults, UnreadableFileIsKeptAsideBeforeTheNextWrite) {
    struct Case {
        const char* name;
        std::string stored;
        bool keptAside;
    };
    // Text that can't be read as a JSON object must be kept aside, while an empty or blank file
    // holds nothing worth keeping. The number 1e400 is beyond the range of a double, so that whole
    // file counts as unreadable although "b" is fine.
    const Case cases[] = {
        {"not JSON", "{ \"com.vantrel.ai.activeProvider\": \"anthropic\", ", true},
        {"not an object", "[\"anthropic\"]", true},
        {"a number no double holds", "{\"a\": 1e400, \"b\": \"kept\"}", true},
        {"empty", "", false},
        {"white space only", " \n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryFolder folder;
        UserDefaults defaults("com.vantrel", folder.path());
        // The stream is a temporary that closes at the end of the statement, so the text is on
        // disk before the next read.
        std::ofstream(defaults.filePath()) << c.stored;
        EXPECT_EQ(defaults.value("com.vantrel.ai.activeProvider"), std::nullopt) << "unreadable reads as empty";
        // Starts after the read above, so the lines compared below come from the write onwards.
        LogCapture logs;
        defaults.set("fresh", 1);
        EXPECT_EQ(defaults.value("fresh"), 1);

        // The name kept aside has a changing ending, so the folder is searched by prefix.
        std::vector<std::filesystem::path> asides;
        for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
            if (entry.path().filename().string().starts_with("com.vantrel.json.corrupt-")) {
                asides.push_back(entry.path());
            }
        }
        if (!c.keptAside) {
            EXPECT_TRUE(asides.empty());
            EXPECT_TRUE(logs.lines().empty());
            continue;
        }
        ASSERT_EQ(asides.size(), 1u);
        std::ifstream kept(asides[0]);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), c.stored) << "the old settings are all there";
        EXPECT_EQ(logs.lines(), std::vector<std::string>{"com.vantrel:defaults error UserDefaults: com.vantrel.json could "
                                                         "not be read; kept it as " +
                                                         asides[0].filename().string() + " and started empty"});
    }
}

TEST(UserDefaults, BoundedIntegersNeverOverflowAndCapAtTheMaximum) {
    TemporaryFolder folder;
    UserDefaults defaults("com.vantrel", folder.path());
    struct Case {
        const char* name;
        nlohmann::json stored;
        std::optional<std::int64_t> expected;
    };
    // The large values are picked to expose narrowing: 4294967297 is 2^32 + 1 and would become 1,
    // a valid answer, in 32 bits; 3000000000 would turn negative in an int, and the largest
    // unsigned value would become -1 in 64 signed bits. Above the maximum the answer is the
    // maximum, below the minimum it is absent.
    const Case cases[] = {
        {"within the range", 250, 250},
        {"a fraction is dropped", 2.75, 2},
        {"the minimum", 1, 1},
        {"below the minimum", 0, std::nullopt},
        {"negative", -5, std::nullopt},
        {"past 32 bits", 4294967297ull, 3600000},
        {"past int", 3000000000ull, 3600000},
        {"past every integer type", 1e300, 3600000},
        {"the largest unsigned", 18446744073709551615ull, 3600000},
        {"not a number", "120000", std::nullopt},
        {"a boolean", true, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        defaults.set("value", c.stored);
        EXPECT_EQ(defaults.boundedInteger("value", 1, 3600000), c.expected);
    }
    EXPECT_EQ(defaults.boundedInteger("absent", 1, 10), std::nullopt);
}

TEST(UserDefaults, DefaultFolderFollowsXDGConfigHome) {
    TemporaryFolder folder;
    ScopedEnvironment config("XDG_CONFIG_HOME", folder.path().string());
    UserDefaults defaults("com.example.test");
    defaults.set("k", "v");
    EXPECT_TRUE(std::filesystem::exists(folder / "vantrel" / "com.example.test.json"));
}

TEST(FileLocations, ContainerAndApplicationSupportFollowTheEnvironment) {
    TemporaryFolder folder;
    {
        ScopedEnvironment group("VANTREL_GROUP_CONTAINER", (folder / "group").string());
        // The variable names the container itself: the group name is not appended, unlike under
        // the data folder below.
        EXPECT_EQ(appGroupContainer("group.com.vantrel"), folder / "group");
        EXPECT_TRUE(std::filesystem::is_directory(folder / "group"));
    }
    ScopedEnvironment group("VANTREL_GROUP_CONTAINER", std::nullopt);
    ScopedEnvironment data("XDG_DATA_HOME", (folder / "data").string());
    EXPECT_EQ(appGroupContainer("group.com.vantrel"), folder / "data" / "vantrel" / "group.com.vantrel");
    EXPECT_EQ(applicationSupportDirectory(), folder / "data");
}

TEST(FileLocations, ContainerFoldersAreCreatedForTheUserAlone) {
    TemporaryFolder folder;
    // With this mask a plain mkdir would give 0755, so finding 0700 below shows that the code
    // narrows the mode itself. The mask belongs to the whole process and is put back afterwards.
    const mode_t previous = ::umask(022);
    const auto modeOf = [](const std::filesystem::path& path) {
        struct stat info{};
        ::stat(path.c_str(), &info);
        return info.st_mode & 0777;
    };
    {
        ScopedEnvironment group("VANTREL_GROUP_CONTAINER", std::nullopt);
        ScopedEnvironment data("XDG_DATA_HOME", (folder / "data").string());
        ASSERT_TRUE(appGroupContainer("group.com.vantrel").has_value());
    }
    std::filesystem::create_directory(folder / "chosen");
    ::chmod((folder / "chosen").c_str(), 0755);
    {
        ScopedEnvironment group("VANTREL_GROUP_CONTAINER", (folder / "chosen").string());
        ASSERT_TRUE(appGroupContainer("group.com.vantrel").has_value());
    }
    ::umask(previous);
    // Each level is checked, since one call creates all three.
    for (const auto& created : {folder / "data", folder / "data" / "vantrel", folder / "data" / "vantrel" / "group.com.vantrel"}) {
        SCOPED_TRACE(created.string());
        EXPECT_EQ(modeOf(created), 0700u);
    }
    EXPECT_EQ(modeOf(folder / "chosen"), 0755u) << "a folder that was there keeps its mode";
}

TEST(Observable, SubscriptionEndsWithItsOwnerAndMayOutliveTheValue) {
    // Declared outside the block so that it outlives the observable, while the other subscription
    // ends with the block.
    Observable<int>::Subscription survivor;
    std::vector<int> seen;
    {
        Observable<int> value(1);
        auto subscription = value.subscribe([&](const int& v) { seen.push_back(v); });
        value = 2;
        survivor = value.subscribe([&](const int& v) { seen.push_back(v * 10); });
        value = 3;
    }
    survivor.cancel();  // the observable is gone; cancelling must not touch it
    // Subscribing delivers nothing by itself: 1 is never seen, 2 reaches the first observer, and 3
    // reaches both, as 3 and 30.
    EXPECT_EQ(seen, (std::vector<int>{2, 3, 30}));
}

TEST(Observable, AnObserverEndedDuringANotificationIsNotCalled) {
    Observable<int> value(0);
    std::vector<std::string> calls;
    // Declared before the first observer, which captures it by reference and cancels it later.
    Observable<int>::Subscription second;
    // The first observer ends the second one's subscription, as a view closing a child view does.
    auto first = value.subscribe([&](const int&) {
        calls.push_back("first");
        second.cancel();
    });
    // Stands for something the second observer depends on. It is released before the notification,
    // so a wrong call would record "second after its end".
    auto guard = std::make_shared<int>(1);
    second = value.subscribe([&, weak = std::weak_ptr<int>(guard)](const int&) {
        calls.push_back(weak.expired() ? "second after its end" : "second");
    });
    guard.reset();
    value = 1;
    EXPECT_EQ(calls, std::vector<std::string>{"first"});
}

TEST(ProcessInfo, ReportsPhysicalMemory) { EXPECT_GT(ProcessInfo::physicalMemoryBytes(), 64ull << 20); }

TEST(ProcessInfo, IdentityNamesThisRunOfThisProcess) {
    const auto identity = ProcessInfo::currentProcess();
    EXPECT_EQ(identity.processID, static_cast<std::int32_t>(::getpid()));
    EXPECT_NE(identity.startTime.find('/'), std::string::npos);
    EXPECT_EQ(ProcessInfo::currentProcess(), identity);

    EXPECT_TRUE(ProcessInfo::isRunning(identity));
    EXPECT_TRUE(ProcessInfo::isRunning({identity.processID, ""})) << "no start time: the id decides";
    // The same id with another start is an earlier process that had it.
    EXPECT_FALSE(ProcessInfo::isRunning({identity.processID, identity.startTime + "0"}));
    // The child leaves through _exit, so it runs none of the exit handlers and flushes none of the
    // buffers copied from the test.
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ASSERT_GT(child, 0);
    int status = 0;
    // Until it is waited for, an ended child stays in the process table and its id still exists.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_FALSE(ProcessInfo::isRunning({static_cast<std::int32_t>(child), identity.startTime}))
        << "a process that has ended";
    // To kill(), 0 and numbers below -1 mean process groups, so such ids must not pass for a
    // running process.
    EXPECT_FALSE(ProcessInfo::isRunning({0, ""}));
    EXPECT_FALSE(ProcessInfo::isRunning({-5, ""}));
}
