#include "Skorra/Plugin/Tools/SkorraAnchorSelectionSync.hpp"

#include <fstream>
#include <set>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "Platform/Foundation/AtomicFile.hpp"
#include "tests/Support/TemporaryFolder.hpp"
#include "VantrelKit/QVUUID.hpp"

namespace vantrel {
namespace {

using testing::ScopedEnvironment;
using testing::TemporaryFolder;

// Each test gets its own runtime folder and instance, so generations seen by earlier tests of this
// process do not carry over.
class SkorraAnchorSelectionSyncTest : public ::testing::Test {
protected:
    TemporaryFolder folder;
    ScopedEnvironment runtime{"XDG_RUNTIME_DIR", folder.path().string()};
    std::string uuid = QVMakeUUIDString();

    nlohmann::json file() const { return SkorraReadAnchorSelectionFile(uuid).value_or(nlohmann::json()); }
};

TEST_F(SkorraAnchorSelectionSyncTest, TheOtherSurfaceTakesAPublicationOnceAndNeverItsOwn) {
    SkorraPublishAnchorSelection(uuid, "mini", "L1", {3, 1});
    EXPECT_EQ(readFileContents(*SkorraAnchorSelectionPath(uuid)), R"({"writer":"mini","gen":1,"layer":"L1","idx":[1,3]})");
    EXPECT_EQ(*SkorraAnchorSelectionPath(uuid), folder.path() / "vantrel" / ("skorra-anchorsel-" + uuid + ".json"));

    EXPECT_FALSE(SkorraConsumeAnchorSelection(uuid, "mini", "L1"));
    EXPECT_EQ(SkorraConsumeAnchorSelection(uuid, "osc", "L1"), (SkorraAnchorIndexSet{1, 3}));
    EXPECT_FALSE(SkorraConsumeAnchorSelection(uuid, "osc", "L1"));
    EXPECT_FALSE(SkorraConsumeAnchorSelection(uuid, "", "L1"));

    // An empty selection is a selection: the reader clears its own.
    SkorraPublishAnchorSelection(uuid, "mini", "L1", {});
    EXPECT_EQ(file()["idx"], nlohmann::json::array());
    EXPECT_EQ(SkorraConsumeAnchorSelection(uuid, "osc", "L1"), SkorraAnchorIndexSet{});

    // Publishing without a writer tag does nothing.
    SkorraPublishAnchorSelection(uuid, "", "L1", {7});
    EXPECT_EQ(file()["gen"], 2);
}

TEST_F(SkorraAnchorSelectionSyncTest, APublicationForAnotherLayerWaitsUntilThatLayerIsSelected) {
    SkorraPublishAnchorSelection(uuid, "osc", "A", {2});
    EXPECT_FALSE(SkorraConsumeAnchorSelection(uuid, "mini", "B"));
    EXPECT_FALSE(SkorraConsumeAnchorSelection(uuid, "mini", ""));
    EXPECT_EQ(SkorraConsumeAnchorSelection(uuid, "mini", "A"), SkorraAnchorIndexSet{2});
}

TEST_F(SkorraAnchorSelectionSyncTest, GenerationsGrowAcrossWritersAndSurviveADeletedFile) {
    for (int i = 0; i < 4; ++i) SkorraPublishAnchorSelection(uuid, "osc", "A", {1});
    EXPECT_EQ(file()["gen"], 4);
    SkorraPublishAnchorSelection(uuid, "mini", "A", {2});
    EXPECT_EQ(file()["gen"], 5);
    EXPECT_EQ(SkorraConsumeAnchorSelection(uuid, "osc", "A"), SkorraAnchorIndexSet{2});

    // Deleting the file must not restart the count: the reader has applied generation 5 and would
    // ignore a new generation 1.
    std::filesystem::remove(*SkorraAnchorSelectionPath(uuid));
    SkorraPublishAnchorSelection(uuid, "mini", "A", {0});
    EXPECT_EQ(file()["gen"], 6);
    EXPECT_EQ(SkorraConsumeAnchorSelection(uuid, "osc", "A"), SkorraAnchorIndexSet{0});
}

TEST_F(SkorraAnchorSelectionSyncTest, WritersPublishingAtOnceNeverShareAGeneration) {
    std::vector<std::thread> writers;
    for (int w = 0; w < 4; ++w) {
        writers.emplace_back([this, w] {
            for (int i = 0; i < 10; ++i) SkorraPublishAnchorSelection(uuid, w % 2 ? "osc" : "mini", "A", {1});
        });
    }
    for (std::thread& writer : writers) writer.join();
    EXPECT_EQ(file()["gen"], 40);
}

TEST_F(SkorraAnchorSelectionSyncTest, InstancesAreKeptApartAndOddFilesAreReadSafely) {
    const std::string other = QVMakeUUIDString();
    SkorraPublishAnchorSelection(uuid, "osc", "A", {1});
    EXPECT_FALSE(SkorraConsumeAnchorSelection(other, "mini", "A"));

    // Instances without a UUID share one file.
    SkorraPublishAnchorSelection("", "osc", "A", {4});
    EXPECT_EQ(*SkorraAnchorSelectionPath(""), folder.path() / "vantrel" / "skorra-anchorsel.json");
    EXPECT_EQ(SkorraConsumeAnchorSelection("", "mini", "A"), SkorraAnchorIndexSet{4});

    // A malformed UUID names no file, so it can never reach outside the folder.
    EXPECT_FALSE(SkorraAnchorSelectionPath("../../etc/x"));
    SkorraPublishAnchorSelection("../../etc/x", "osc", "A", {1});
    EXPECT_FALSE(SkorraConsumeAnchorSelection("../../etc/x", "mini", "A"));

    struct Case {
        const char* name;
        const char* text;
        std::optional<SkorraAnchorIndexSet> expected;
    };
    const Case cases[] = {
        {"junk among indices", R"({"writer":"osc","gen":10,"layer":"A","idx":[1,"x",null,2.0,-3]})",
         SkorraAnchorIndexSet{1, 2}},
        {"missing indices", R"({"writer":"osc","gen":11,"layer":"A"})", SkorraAnchorIndexSet{}},
        {"layer not a string", R"({"writer":"osc","gen":12,"layer":5,"idx":[1]})", std::nullopt},
        {"not an object", R"([1,2])", std::nullopt},
        {"not JSON", "{", std::nullopt},
        {"empty", "", std::nullopt},
        {"older generation", R"({"writer":"osc","gen":3,"layer":"A","idx":[1]})", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFileAtomically(*SkorraAnchorSelectionPath(uuid), c.text);
        EXPECT_EQ(SkorraConsumeAnchorSelection(uuid, "mini", "A"), c.expected);
    }
    // A file that is not an object counts as none: publishing starts from what was seen before.
    writeFileAtomically(*SkorraAnchorSelectionPath(uuid), "[]");
    SkorraPublishAnchorSelection(uuid, "osc", "A", {});
    EXPECT_GT(file()["gen"].get<int>(), 12);
}

}  // namespace
}  // namespace vantrel
