// The plug-in as `cmake --install` lays it out: the module in lib/ and its resources in
// share/vantrel/Lumeth.bundle, found from the module itself rather than from where it was built.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "Hosts/FxHost/FxEffectHost.hpp"
#include "VantrelKit/QVCustomParams.hpp"
#include "VantrelKit/QVSlots.hpp"
#include "VantrelKit/QVTimeline.hpp"
#include "tests/Support/TemporaryFolder.hpp"

namespace vantrel {
namespace {

QVLane rackEntry(const std::string& entryID) {
    QVLane lane;
    lane.key = QVSlotLaneKey("~Rack", entryID, "Lumeth");
    lane.codeString = "void mainImage(out vec4 c, in vec2 p) { c = vec4(1.0); }";
    return lane;
}

constexpr const char* kOwnProcessVariable = "VANTREL_INSTALLED_PLUGIN_OWN_PROCESS";

// Runs this test alone in a new process of this program; its output when it fails.
std::optional<std::string> failureInOwnProcess() {
    const auto self = std::filesystem::read_symlink("/proc/self/exe");
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    // The child runs the one test whatever share of the program's tests this process runs.
    const std::string command = "env -u GTEST_TOTAL_SHARDS -u GTEST_SHARD_INDEX " + std::string(kOwnProcessVariable) +
                                "=1 \"" + self.string() + "\" --gtest_filter=" +
                                test->test_suite_name() + "." + test->name() + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return "could not start " + command;
    std::string output;
    char buffer[4096];
    while (const std::size_t read = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, read);
    return pclose(pipe) == 0 ? std::nullopt : std::optional<std::string>(output);
}

// In a process of its own: a module loaded earlier in this process (the build tree's) would lend
// the installed module its shared core, and with it the build tree's resources.
TEST(LumethInstalledPlugin, ReadsTheResourcesInstalledBesideIt) {
    if (!std::getenv(kOwnProcessVariable)) {
        const auto failure = failureInOwnProcess();
        EXPECT_FALSE(failure) << *failure;
        return;
    }
    testing::TemporaryFolder prefix;
    const std::string install = std::string("\"") + VANTREL_CMAKE_COMMAND + "\" --install \"" + VANTREL_BUILD_DIR +
                                "\" --component plugins --prefix \"" + prefix.path().string() + "\" > /dev/null";
    ASSERT_EQ(std::system(install.c_str()), 0) << install;
    const auto module = prefix.path() / "lib" / "Lumeth.so";
    const auto bundle = prefix.path() / "share" / "vantrel" / "Lumeth.bundle";
    ASSERT_TRUE(std::filesystem::is_regular_file(bundle / "AIKnowledge" / "directives.md"));
    // A translated build ships its strings table in the same folder; the rack's entries then carry
    // the translated word in the name the plug-in publishes for linking.
    std::ofstream(bundle / "LumethUI.json") << R"({"Shader": "Nuanceur"})";

    testing::ScopedEnvironment noOverride("VANTREL_LUMETH_BUNDLE", std::nullopt);
    testing::TemporaryFolder container;
    testing::ScopedEnvironment group("VANTREL_GROUP_CONTAINER", container.path().string());
    FxEffectHost host(FxPlugInLibrary::load(module), "LumethPlugin",
                      FxEffectHost::Settings{16, 8, FxSurfacePixelFormat::bgra8, 25, 4});
    QVTimeline timeline;
    timeline.slotGroups["~Rack"] = {"a", "b"};
    timeline.lanes = {rackEntry("a"), rackEntry("b")};
    ASSERT_TRUE(host.parameters().hostSetValue(kQVTimelineParameterID, QVTimeline::jsonFromTimeline(timeline)));
    FxTestPatternSource clip(16, 8);
    host.prepareFrame(FxTime::zero(), clip);

    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(container.path())) {
        if (entry.path().extension() != ".json") continue;
        std::ifstream file(entry.path());
        const auto manifest = nlohmann::json::parse(file, nullptr, false);
        if (manifest.is_object() && manifest.contains("displayName")) names.push_back(manifest["displayName"]);
    }
    EXPECT_EQ(names, std::vector<std::string>{"Nuanceur > Nuanceur 2"});
}

}  // namespace
}  // namespace vantrel
