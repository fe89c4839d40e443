/*
 * Checks two lookups that fall back to built-in values: the helper program's path with its install
 * notice, and the base address of each cloud provider. Every test uses settings in its own
 * temporary folder, so each starts with nothing configured.
 */
#include "VantrelAI/Providers/QVAIEngine.hpp"

#include "VantrelAI/Providers/AIProviderEndpoints.hpp"
#include "tests/Support/TemporaryFolder.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace vantrel {
namespace {

TEST(QVAIEngine, LooksForTheHelperAtTheConfiguredPath) {
    testing::TemporaryFolder folder;
    UserDefaults settings("com.vantrel", folder / "config");
    // Only the last three parts, libexec/vantrel/qv-ai-helper, are fixed here; the prefix may
    // differ between installations.
    EXPECT_EQ(QVAIEngine::defaultHelperPath().filename(), "qv-ai-helper");
    EXPECT_EQ(QVAIEngine::defaultHelperPath().parent_path().filename(), "vantrel");
    EXPECT_EQ(QVAIEngine::defaultHelperPath().parent_path().parent_path().filename(), "libexec");
    EXPECT_EQ(QVAIEngine::helperPath(settings), QVAIEngine::defaultHelperPath());

    settings.set(std::string(QVAIEngine::kHelperPathKey), "");
    EXPECT_EQ(QVAIEngine::helperPath(settings), QVAIEngine::defaultHelperPath()) << "an empty setting is no path";

    const auto program = folder / "qv-ai-helper";
    // The setting names a file that does not exist yet. It is not swapped for the default path, so
    // the helper counts as not installed and the notice shows.
    settings.set(std::string(QVAIEngine::kHelperPathKey), program.string());
    EXPECT_FALSE(QVAIEngine::isInstalled(settings));
    EXPECT_TRUE(QVAIEngine::showInstallNotice(settings));

    // Creating the file is enough to flip both answers, with no restart and no change of settings;
    // it is never run here.
    std::ofstream(program) << "#!/bin/sh\n";
    EXPECT_TRUE(QVAIEngine::isInstalled(settings));
    EXPECT_FALSE(QVAIEngine::showInstallNotice(settings));
}

TEST(AIProviderEndpoints, UsesTheRealHostsUnlessASettingSaysOtherwise) {
    testing::TemporaryFolder folder;
    UserDefaults settings("com.vantrel", folder / "config");
    EXPECT_EQ(AIProviderEndpoints::url(AIProvider::anthropic, "/v1/models", settings),
              "https://api.anthropic.com/v1/models");
    EXPECT_EQ(AIProviderEndpoints::url(AIProvider::openai, "/v1/models", settings), "https://api.openai.com/v1/models");
    // The local provider has no web address, so the result is nullopt and not an empty string.
    EXPECT_EQ(AIProviderEndpoints::url(AIProvider::local, "/v1/models", settings), std::nullopt);

    // The base ends in a slash and the path begins with one; the joined address must contain just
    // one between them.
    settings.set(std::string(AIProviderEndpoints::kOpenAIBaseURLKey), "http://127.0.0.1:8080/");
    EXPECT_EQ(AIProviderEndpoints::url(AIProvider::openai, "/v1/models", settings), "http://127.0.0.1:8080/v1/models");
    EXPECT_EQ(AIProviderEndpoints::url(AIProvider::anthropic, "/v1/models", settings),
              "https://api.anthropic.com/v1/models")
        << "each provider has its own setting";
}

}  // namespace
}  // namespace vantrel
