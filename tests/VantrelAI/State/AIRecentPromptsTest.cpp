#include "VantrelAI/State/AIRecentPrompts.hpp"

#include "tests/Support/TemporaryFolder.hpp"

#include <gtest/gtest.h>

using namespace vantrel;
using vantrel::testing::TemporaryFolder;
using Prompts = std::vector<std::string>;

TEST(AIRecentPrompts, RecordsTrimmedNewestFirstWithoutDuplicates) {
    TemporaryFolder folder;
    UserDefaults defaults("test", folder.path());
    AIRecentPrompts recent(defaults);
    recent.record("  fade in\n");
    recent.record("zoom out");
    recent.record("fade in");
    recent.record("Fade In");
    EXPECT_EQ(recent.prompts.get(), (Prompts{"Fade In", "fade in", "zoom out"}));
    EXPECT_EQ(defaults.stringArray(AIRecentPrompts::kDefaultsKey), recent.prompts.get());

    recent.record(" \n\t ");
    EXPECT_EQ(recent.prompts.get().size(), 3u);
}

TEST(AIRecentPrompts, CanonicallyEquivalentPromptsAreOneEntry) {
    TemporaryFolder folder;
    UserDefaults defaults("test", folder.path());
    AIRecentPrompts recent(defaults);
    recent.record("caf\u00e9");   // precomposed
    recent.record("cafe\u0301");  // e + combining acute
    EXPECT_EQ(recent.prompts.get(), Prompts{"cafe\u0301"});
}

TEST(AIRecentPrompts, KeepsFiveAfterRecordingAndLoadsStoredListAsIs) {
    TemporaryFolder folder;
    UserDefaults defaults("test", folder.path());
    defaults.set(AIRecentPrompts::kDefaultsKey, Prompts{"1", "2", "3", "4", "5", "6", "7", " 8 "});
    AIRecentPrompts recent(defaults);
    EXPECT_EQ(recent.prompts.get().size(), 8u);
    recent.record("new");
    EXPECT_EQ(recent.prompts.get(), (Prompts{"new", "1", "2", "3", "4"}));
}

TEST(AIRecentPrompts, IgnoresStoredValueOfWrongShapeAndClearRemovesTheDefault) {
    TemporaryFolder folder;
    UserDefaults defaults("test", folder.path());
    defaults.set(AIRecentPrompts::kDefaultsKey, nlohmann::json::array({"ok", 3}));
    AIRecentPrompts recent(defaults);
    EXPECT_TRUE(recent.prompts.get().empty());
    recent.record("one");
    recent.clear();
    EXPECT_TRUE(recent.prompts.get().empty());
    EXPECT_EQ(defaults.value(AIRecentPrompts::kDefaultsKey), std::nullopt);
}
