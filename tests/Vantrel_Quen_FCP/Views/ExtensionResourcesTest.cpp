// The extension's bundle resources as the programs find them: made by the build and staged beside
// the programs, laid out the same way by the install, offered to the AI panel as knowledge, and
// drawn as the product's mark.
#include "Platform/Foundation/FileLocations.hpp"
#include "VantrelAI/Knowledge/AIKnowledgeBridge.hpp"
#include "VantrelAI/Requests/AIRouter.hpp"
#include "Vantrel_Quen_FCP/Captions/FCPCaptionPasteboardBuilder.hpp"
#include "Vantrel_Quen_FCP/Captions/FCPNativePasteboardBuilder.hpp"
#include "Vantrel_Quen_FCP/Captions/FCPTitlePasteboardBuilder.hpp"
#include "Vantrel_Quen_FCP/Model/AudioModel.hpp"
#include "Vantrel_Quen_FCP/Views/AppShell.hpp"
#include "Vantrel_Quen_FCP/Views/ProductLogo.hpp"
#include "tests/Support/QtTestApplication.hpp"
#include "tests/Support/TemporaryFolder.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <set>

namespace vantrel {
namespace {

namespace fs = std::filesystem;
using testing::ScopedEnvironment;
using testing::TemporaryFolder;

// Both tests compare against this set for equality, so adding, removing or renaming a knowledge
// document in the bundle fails them until the set is changed to match.
const std::set<std::string> kDictralTopics = {"dictral-overview", "dictral-transcription", "dictral-editing",
                                              "dictral-export", "dictral-templates", "dictral-analysis"};

// Builds every payload the extension hands to the host from the bundle's templates.
void expectPayloadsFrom(const fs::path& bundle) {
    for (const CaptionFormat format : kAllCaptionFormats) {
        SCOPED_TRACE(label(format));
        // The cue's text has a line break, so every format's template is filled with a two-line
        // caption and must still give a payload.
        EXPECT_TRUE(FCPCaptionPasteboardBuilder::build({{"Hello\nWorld", 1, 2}}, format, "100/2500s", 3600, bundle));
    }
    FCPNativePasteboardBuilder::Style style;
    style.fontPostScript = "Inter-Regular";
    style.fontSize = 48;
    EXPECT_TRUE(FCPNativePasteboardBuilder::build({{{"Title", "Hello", 1, 2, {1, 1.5}}}}, std::vector<double>{0},
                                                  style, "100/2500s", std::nullopt, 3600, {}, "role", bundle));
    EXPECT_FALSE(FCPNativePasteboardBuilder::probePayload(bundle).empty());
    // A set makes the comparison independent of the order in which the provider lists its topics.
    // It would also swallow a repeated id, which the registry test below catches by checking each
    // insertion.
    std::set<std::string> topics;
    for (const auto& topic : BundleMarkdownKnowledgeProvider("Dictral", bundle, "AIKnowledge").topics()) {
        EXPECT_FALSE(topic.summary.empty()) << topic.id;
        topics.insert(topic.id);
    }
    EXPECT_EQ(topics, kDictralTopics);
    EXPECT_TRUE(fs::is_regular_file(bundle / "vantrel-logo.png"));
}

TEST(ExtensionResources, TheBuildStagesThemBesideTheProgramsAndTheInstallLaysThemOutAlike) {
    const auto staged = FCPNativePasteboardBuilder::extensionBundle();
    // Stops the test here when no bundle is found, because the optional is dereferenced from the
    // next line on.
    ASSERT_TRUE(staged.has_value());
    EXPECT_EQ(staged->parent_path().filename(), "vantrel");
    {
        SCOPED_TRACE("build tree");
        expectPayloadsFrom(*staged);
    }

    TemporaryFolder prefix;
    // The quotes keep paths with spaces whole in the shell. Only standard output is dropped, so
    // what a failing install writes to standard error still reaches the test log.
    const std::string install = std::string("\"") + VANTREL_CMAKE_COMMAND + "\" --install \"" + VANTREL_BUILD_DIR +
                                "\" --component extension --prefix \"" + prefix.path().string() + "\" > /dev/null";
    ASSERT_EQ(std::system(install.c_str()), 0) << install;
    // A program installed in bin/ looks in ../share/vantrel.
    const auto installed = prefix.path() / "share" / "vantrel" / "Vantrel_Quen_FCP.bundle";
    // This trace lasts to the end of the test, while the "build tree" one ended with its block, so
    // a failure inside the shared helper names the bundle it came from.
    SCOPED_TRACE("installed");
    EXPECT_TRUE(fs::is_regular_file(installed / "Info.plist"));
    expectPayloadsFrom(installed);
}

TEST(ExtensionResources, TheShownRootViewOffersTheDocumentsToTheAIPanelAndDrawsTheMark) {
    testing::qtTestApplication();
    TemporaryFolder folder;
    // Both variables are set before the model and the shell are made, and they are declared after
    // the folder, so they are destroyed before it.
    ScopedEnvironment data{"XDG_DATA_HOME", (folder / "data").string()};
    ScopedEnvironment config{"XDG_CONFIG_HOME", (folder / "config").string()};
    const auto model = std::make_shared<AudioModel>();
    {
        AppShell shell(model, false);
        shell.resize(1000, 700);
        shell.show();
        QApplication::processEvents();
        // The header's mark: 36 points wide, faint, over the header's middle.
        ASSERT_NE(shell.headerLogo(), nullptr);
        EXPECT_FALSE(productLogoImage().isNull());
        EXPECT_EQ(shell.headerLogo()->width(), 36);
        EXPECT_DOUBLE_EQ(shell.headerLogo()->opacity(), 0.15);
        // At a shell width of 1000 the middle is 500, so a mark 36 wide should start at 482, give
        // or take one point.
        EXPECT_NEAR(shell.headerLogo()->x() + shell.headerLogo()->width() / 2.0, shell.width() / 2.0, 1);
    }

    std::map<std::string, std::set<std::string>> topics;
    // The shell was destroyed at the end of the block above, so the entries have to outlast the
    // view.
    for (const auto& entry : AIKnowledgeRegistry::shared().allEntries()) {
        // The insertion reports false for an id already present, so a source that offers the same
        // topic twice fails here.
        EXPECT_TRUE(topics[entry.source].insert(entry.topic.id).second) << entry.source << " " << entry.topic.id;
    }
    EXPECT_EQ(topics["Dictral"], kDictralTopics);
    EXPECT_EQ(topics["Pallix"], (std::set<std::string>{"audio-pallix", "audio-shader-directive"}));
    // What the panel's prompt cites.
    const auto prompt = AIRouter::buildPrompt("How do I paste captions?", 1, "Dictral", AIProvider::anthropic);
    EXPECT_NE(prompt.system.find("# Dictral"), std::string::npos);
    EXPECT_NE(prompt.system.find("## dictral-export - "), std::string::npos);
    EXPECT_NE(prompt.system.find("# Pallix"), std::string::npos);
}

}  // namespace
}  // namespace vantrel
