/*
 * Looks up a class name in the Info.plist of extension bundles, one from the source tree and
 * several broken ones written to a temporary folder, and checks the process-wide host object that
 * is set and fetched through free functions.
 */
#include "Platform/ProApps/ProExtensionHost.hpp"

#include "tests/Support/TemporaryFolder.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace vantrel {
namespace {

TEST(ProExtensionHost, FindsThePrincipalViewControllerOfTheExtensionBundle) {
    // The variable must be set, as a path cannot be built from a null pointer. Going up twice
    // turns /r/tests/data into /r, but a trailing slash would use up one of the two steps.
    const std::filesystem::path data = std::getenv("VANTREL_TEST_DATA");
    const auto bundle = data.parent_path().parent_path() / "Vantrel_Quen_FCP" / "Resources" / "Vantrel_Quen_FCP.bundle";
    EXPECT_EQ(principalViewControllerClass(bundle), "Vantrel_Quen_FCPViewController");

    testing::TemporaryFolder folder;
    const auto write = [&](const std::string& name, const std::string& text) {
        std::filesystem::create_directories(folder / name);
        std::ofstream(folder / name / "Info.plist") << text;
        return folder / name;
    };
    const std::string head = R"(<?xml version="1.0" encoding="UTF-8"?><plist version="1.0"><dict>)";
    // The first folder is never created; the others fail one stage later each, from unparsable XML
    // to an empty class name.
    for (const auto& broken : {folder / "missing",
                               write("damaged", "<plist><dict><key>NSExtension"),
                               write("no-extension", head + "<key>CFBundleIdentifier</key><string>x</string></dict></plist>"),
                               write("empty-name", head + "<key>NSExtension</key><dict><key>ProExtensionPrincipalViewControllerClass</key><string></string></dict></dict></plist>")}) {
        SCOPED_TRACE(broken.filename().string());
        EXPECT_THROW(principalViewControllerClass(broken), ProAppsError);
    }
}

TEST(ProExtensionHost, TheInstalledHostAnswersForTheEditingHost) {
    struct Host : FCPXHost {
        std::string name() const override { return "Editor"; }
        std::string versionString() const override { return "11.1"; }
        bool movePlayheadTo(double) override { return true; }
    };
    EXPECT_EQ(ProExtensionHostSingleton(), nullptr);
    setProExtensionHost(std::make_shared<Host>());
    ASSERT_NE(ProExtensionHostSingleton(), nullptr);
    EXPECT_EQ(ProExtensionHostSingleton()->versionString(), "11.1");
    // The host outlives the test unless it is cleared, and the null check above relies on none
    // being left installed.
    setProExtensionHost(nullptr);
}

}  // namespace
}  // namespace vantrel
