#include "VantrelAI/Localization/AILoc.hpp"

#include "tests/Support/TemporaryFolder.hpp"

#include <fstream>
#include <gtest/gtest.h>

using namespace vantrel;
using vantrel::testing::ScopedEnvironment;
using vantrel::testing::TemporaryFolder;

TEST(AILoc, LooksUpThePreferredLanguageAndFallsBackToTheKey) {
    TemporaryFolder bundle;
    std::filesystem::create_directories(bundle / "de.lproj");
    std::ofstream(bundle / "de.lproj" / "Localizable.json") << R"({"Fast and capable": "Schnell und fähig"})";
    AILocalizer german(bundle.path(), {"de_DE", "de", "en"});
    EXPECT_EQ(german.lookup("Fast and capable"), "Schnell und fähig");
    EXPECT_EQ(german.lookup("Smartest, heaviest"), "Smartest, heaviest");

    AILocalizer missing(std::nullopt, {"en"});
    EXPECT_EQ(missing.lookup("Fast and capable"), "Fast and capable");
}

TEST(AILoc, PreferredLanguagesComeFromTheLocaleVariables) {
    ScopedEnvironment all("LC_ALL", std::nullopt);
    ScopedEnvironment messages("LC_MESSAGES", std::nullopt);
    {
        ScopedEnvironment lang("LANG", "de_DE.UTF-8");
        EXPECT_EQ(AILocalizer::preferredLanguages(), (std::vector<std::string>{"de_DE", "de", "en"}));
    }
    ScopedEnvironment lang("LANG", "C.UTF-8");
    EXPECT_EQ(AILocalizer::preferredLanguages(), std::vector<std::string>{"en"});
}

TEST(AILoc, FindsTheBundleBesideTheProgram) {
    EXPECT_TRUE(AILocalizer::findBundle().has_value());
    EXPECT_EQ(AILoc("Balanced, low memory"), "Balanced, low memory");
}

TEST(AILoc, FormatFillsTextAndNumberSlotsInOrder) {
    EXPECT_EQ(AILocFormat("%lld selected · transforms apply here", {"3"}), "3 selected · transforms apply here");
    EXPECT_EQ(AILocFormat("No key for %@", {"Claude"}), "No key for Claude");
    EXPECT_EQ(AILocFormat("%@ of %lld", {"%lld", "7"}), "%lld of 7") << "an argument is never filled itself";
    EXPECT_EQ(AILocFormat("Vesk %@ available", {}), "Vesk %@ available");
}
