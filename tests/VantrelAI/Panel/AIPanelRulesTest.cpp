#include "VantrelAI/Keychain/AIKeyState.hpp"
#include "VantrelAI/Panel/AIActionTabModel.hpp"
#include "VantrelAI/Panel/AIButtonRules.hpp"
#include "VantrelAI/Panel/AIPromptExample.hpp"
#include "VantrelAI/Panel/AISettingsPopoverModel.hpp"
#include "VantrelAI/Panel/AIUpdateCheck.hpp"
#include "VantrelAI/Panel/LocalModelsRules.hpp"
#include "VantrelAI/State/AIDraftState.hpp"
#include "VantrelAI/State/AIUpdateState.hpp"
#include "Platform/Foundation/DispatchQueue.hpp"
#include "tests/Support/TemporaryFolder.hpp"

#include <gtest/gtest.h>

#include <thread>

namespace vantrel {
namespace {

using AIButtonRules::SparkleState;

TEST(AIButtonRules, IconStateTakesTheFirstMatchingRule) {
    struct Case {
        bool hasAnyKey, isRouting, completed, answered;
        SparkleState expected;
        const char* tooltip;
    };
    const Case cases[] = {
        {false, false, false, false, SparkleState::unconfigured, "Configure Vesk"},
        {false, true, true, true, SparkleState::unconfigured, "Configure Vesk"},  // the key check comes first
        {true, false, false, false, SparkleState::idle, "Ask Vesk"},
        {true, true, true, false, SparkleState::running, "Working"},
        {true, false, true, false, SparkleState::done, "Done - click to review"},
        {true, false, false, true, SparkleState::done, "Done - click to review"},
    };
    for (const Case& c : cases) {
        const SparkleState state = AIButtonRules::iconState(c.hasAnyKey, c.isRouting, c.completed, c.answered);
        EXPECT_EQ(state, c.expected) << c.hasAnyKey << c.isRouting << c.completed << c.answered;
        EXPECT_EQ(AIButtonRules::helpText(state), c.tooltip);
    }

    AIDraftState draft;
    draft.didCompleteMutation = true;
    draft.didAnswerQuestion = true;
    AIButtonRules::clearDoneFlags(draft);
    EXPECT_FALSE(draft.didCompleteMutation.get());
    EXPECT_FALSE(draft.didAnswerQuestion.get());

    EXPECT_EQ(AIButtonRules::placeholder(std::nullopt), "Describe what to do to the selected transcriptions\u2026");
    EXPECT_EQ(AIButtonRules::placeholder(std::string()), "") << "an empty placeholder stays empty";
}

TEST(AIButtonRules, RunningSparkleTurnsEverySixSecondsAndBreathes) {
    EXPECT_DOUBLE_EQ(AIButtonRules::sparkleFrame(0).angleDegrees, 0);
    EXPECT_NEAR(AIButtonRules::sparkleFrame(1.5).angleDegrees, 90, 1e-9);
    EXPECT_NEAR(AIButtonRules::sparkleFrame(6).angleDegrees, 0, 1e-9) << "one full turn in 6 s";
    EXPECT_NEAR(AIButtonRules::sparkleFrame(6.5).angleDegrees, 30, 1e-9);
    double lowest = 10, highest = 0;
    for (double t = 0; t < 3; t += 0.01) {
        const auto frame = AIButtonRules::sparkleFrame(t);
        lowest = std::min(lowest, frame.glowRadius);
        highest = std::max(highest, frame.glowRadius);
        EXPECT_GE(frame.glowOpacity, 0.35 - 1e-12);
        EXPECT_LE(frame.glowOpacity, 0.60 + 1e-12);
    }
    EXPECT_NEAR(lowest, 3, 1e-3);
    EXPECT_NEAR(highest, 5, 1e-3);
    const double period = 2 * 3.141592653589793 / 2.2;
    EXPECT_NEAR(AIButtonRules::sparkleFrame(0.4 + period).pulse, AIButtonRules::sparkleFrame(0.4).pulse, 1e-9);
}

TEST(AIActionTabModel, TheErrorLineIsOneLineOfAtMostItsLength) {
    const std::size_t length = AIActionTabModel::kErrorLineLength;
    std::string accents;
    for (std::size_t i = 0; i < length + 1; ++i) {
        accents += "é";
    }
    struct Case {
        const char* name;
        std::string failure;
        std::string expected;
    };
    const Case cases[] = {
        {"a short error whole", R"(HTTP 529: {"type":"error","error":{"type":"overloaded_error"}})",
         R"(HTTP 529: {"type":"error","error":{"type":"overloaded_error"}})"},
        {"line breaks and runs of spaces become one space", "HTTP 502:\r\n<html>\n\t<body>  x  \n",
         "HTTP 502: <html> <body> x"},
        {"exactly the length", std::string(length, 'a'), std::string(length, 'a')},
        {"one character more", std::string(length + 1, 'a'), std::string(length, 'a') + "…"},
        {"characters, not bytes", accents, accents.substr(0, 2 * length) + "…"},
        {"a space at the cut goes", std::string(length, 'a') + " b", std::string(length, 'a') + "…"},
        {"empty", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AIActionTabModel::errorLineText(c.failure), c.expected);
    }
}

TEST(AIPromptExample, DefaultsAndPairsFromPlugins) {
    const auto& defaults = AIPromptExample::dictralDefaults();
    ASSERT_EQ(defaults.size(), 5u);
    EXPECT_EQ(defaults[0], (AIPromptExample{"Translate to\u2026", "Translate into "}));
    EXPECT_EQ(defaults[4].value, "Expand all contractions (don't \u2192 do not)");

    EXPECT_TRUE(AIPromptExample::fromPairs({}).empty());
    EXPECT_EQ(AIPromptExample::fromPairs({{"Glow", "Add a glow"}, {"one"}, {"a", "b", "c"}, {"Blur", "Blur it"}}),
              (std::vector<AIPromptExample>{{"Glow", "Add a glow"}, {"Blur", "Blur it"}}));
}

TEST(AIPanelTabs, RawValuesLabelsAndSymbols) {
    EXPECT_EQ(AIPanelTabs::allCases(), (std::vector<AIPanelTab>{AIPanelTab::action, AIPanelTab::config}));
    EXPECT_EQ(AIPanelTabs::fromRawValue("action"), AIPanelTab::action);
    EXPECT_EQ(AIPanelTabs::fromRawValue("config"), AIPanelTab::config);
    EXPECT_EQ(AIPanelTabs::fromRawValue("Config"), std::nullopt);
    EXPECT_EQ(AIPanelTabs::fromRawValue(""), std::nullopt);
    EXPECT_EQ(AIPanelTabs::label(AIPanelTab::action), "Ask Vesk");
    EXPECT_EQ(AIPanelTabs::label(AIPanelTab::config), "Config");
    EXPECT_EQ(AIPanelTabs::systemImage(AIPanelTab::action), "wand.and.stars");
    EXPECT_EQ(AIPanelTabs::systemImage(AIPanelTab::config), "key.fill");
}

// A key state whose configured providers the test sets, with its own settings.
class AIPopoverModelTest : public ::testing::Test {
protected:
    std::shared_ptr<AIKeyState> makeKeyState(AIProvider active) {
        settings.set(std::string(AIKeyState::kActiveProviderKey), std::string(rawValue(active)));
        AIKeyState::Environment environment;
        environment.settings = &settings;
        environment.supportsLocal = true;
        environment.isHelperInstalled = [] { return true; };
        environment.providersWithKeys = [this] { return withKeys; };
        return AIKeyState::create(std::move(environment));
    }

    std::unique_ptr<AISettingsPopoverModel> makePopover(AIKeyState& keys, bool pluginMode) {
        return std::make_unique<AISettingsPopoverModel>(
            keys, update, pluginMode, [this](const std::string& text) { ran.push_back(text); },
            [this] { ++dismissals; }, AIProviders::availableCases(true));
    }

    testing::TemporaryFolder folder;
    UserDefaults settings{"com.vantrel", folder / "config"};
    std::vector<AIProvider> withKeys;
    AIUpdateState update;
    std::vector<std::string> ran;
    int dismissals = 0;
};

TEST_F(AIPopoverModelTest, TabFollowsTheUsableProviders) {
    struct Case {
        const char* name;
        std::vector<AIProvider> withKeys;
        AIProvider active;
        AIPanelTab opensOn;
    };
    const Case cases[] = {
        {"nothing configured", {}, AIProvider::anthropic, AIPanelTab::config},
        {"active configured", {AIProvider::anthropic}, AIProvider::anthropic, AIPanelTab::action},
        {"another configured", {AIProvider::openai}, AIProvider::local, AIPanelTab::config},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        withKeys = c.withKeys;
        auto keys = makeKeyState(c.active);
        auto popover = makePopover(*keys, false);
        EXPECT_EQ(popover->tab.get(), c.opensOn);
        EXPECT_EQ(popover->isTabEnabled(AIPanelTab::action), c.opensOn == AIPanelTab::action);
        EXPECT_TRUE(popover->isTabEnabled(AIPanelTab::config));
    }

    // The active provider is not configured, another is: picking that one enables the action tab
    // but leaves the page; picking one without a key leads to the config page.
    withKeys = {AIProvider::openai};
    auto keys = makeKeyState(AIProvider::local);
    auto popover = makePopover(*keys, false);
    popover->selectTab(AIPanelTab::action);
    EXPECT_EQ(popover->tab.get(), AIPanelTab::config) << "a disabled tab ignores clicks";
    popover->pick(AIProvider::openai);
    EXPECT_EQ(keys->activeProvider.get(), AIProvider::openai);
    EXPECT_EQ(settings.string(std::string(AIKeyState::kActiveProviderKey)), "openai");
    EXPECT_EQ(popover->tab.get(), AIPanelTab::config);
    popover->selectTab(AIPanelTab::action);
    EXPECT_EQ(popover->tab.get(), AIPanelTab::action);
    popover->pick(AIProvider::anthropic);
    EXPECT_EQ(popover->tab.get(), AIPanelTab::config);
    popover->selectTab(AIPanelTab::action);
    EXPECT_EQ(popover->tab.get(), AIPanelTab::config);

    // The last usable provider going moves the page; a refresh that keeps one does not.
    popover->pick(AIProvider::openai);
    popover->selectTab(AIPanelTab::action);
    keys->refresh();
    EXPECT_EQ(popover->tab.get(), AIPanelTab::action);
    withKeys = {};
    keys->refresh();
    EXPECT_EQ(popover->tab.get(), AIPanelTab::config);
}

TEST_F(AIPopoverModelTest, ProviderMenuBadgesAndRunsByMode) {
    withKeys = {AIProvider::anthropic};
    auto keys = makeKeyState(AIProvider::anthropic);
    auto popover = makePopover(*keys, false);
    const auto rows = popover->menuRows();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].name, "Local");
    EXPECT_EQ(rows[0].badge, "No model");
    EXPECT_EQ(rows[1].name, "Claude");
    EXPECT_EQ(rows[1].badge, std::nullopt);
    EXPECT_TRUE(rows[1].isActive);
    EXPECT_EQ(rows[2].name, "ChatGPT");
    EXPECT_EQ(rows[2].badge, "No key");
    EXPECT_FALSE(rows[2].isActive);

    AISettingsPopoverModel cloudOnly(*keys, update, false, {}, {}, AIProviders::availableCases(false));
    EXPECT_EQ(cloudOnly.menuRows().size(), 2u) << "a machine without local models lists the two cloud providers";

    popover->run("translate to german");
    EXPECT_EQ(ran, std::vector<std::string>{"translate to german"});
    EXPECT_EQ(dismissals, 1) << "the extension's popover closes after a run";
    auto plugin = makePopover(*keys, true);
    plugin->run("make it glow");
    EXPECT_EQ(dismissals, 1) << "a plug-in's popover stays open";
}

TEST_F(AIPopoverModelTest, UpdateBannerAndChecks) {
    auto keys = makeKeyState(AIProvider::anthropic);
    auto popover = makePopover(*keys, true);
    popover->appeared();  // no handler: nothing happens

    int checks = 0;
    std::optional<std::thread> replier;
    AIUpdateCheck::install(update, [&](AIUpdateCheck::Reply reply) {
        ++checks;
        // Checkers answer on threads of their own; the state changes only on the main queue.
        replier.emplace([reply] { reply(std::string("2.1"), std::string("http://vantrel.example/notes")); });
    });
    popover->appeared();
    replier->join();
    EXPECT_EQ(checks, 1);
    EXPECT_FALSE(popover->showsUpdateBanner()) << "nothing applied off the main queue";
    drainMainQueue();
    EXPECT_TRUE(popover->showsUpdateBanner());
    EXPECT_EQ(popover->updateBannerVersion(), "2.1");
    EXPECT_EQ(popover->updateBannerURL(), kAIInformationPageURL) << "release notes open only over https";
    update.notesURL = "https://vantrel.example/notes";
    EXPECT_EQ(popover->updateBannerURL(), "https://vantrel.example/notes");
    update.notesURL.reset();
    EXPECT_EQ(popover->updateBannerURL(), kAIInformationPageURL);

    popover->dismissUpdateBanner();
    EXPECT_FALSE(popover->showsUpdateBanner());
    AIUpdateCheck::install(update, [&](AIUpdateCheck::Reply reply) {
        checks += 10;
        reply(std::string("2.2"), std::nullopt);
    });
    makePopover(*keys, true)->appeared();
    drainMainQueue();
    EXPECT_EQ(checks, 11) << "only the newest check handler runs";
    EXPECT_EQ(update.availableVersion.get(), "2.2");
    EXPECT_FALSE(popover->showsUpdateBanner()) << "a dismissed banner stays away for the process's life";

    update.dismissed = false;
    QVAIUpdate::setAvailableVersion(update, std::string(), std::nullopt);
    EXPECT_FALSE(popover->showsUpdateBanner()) << "an empty version shows no banner";
}

TEST(LocalModelsRules, RowsProgressAndBadges) {
    const auto& catalogue = LocalModelCatalog::models();
    ASSERT_GE(catalogue.size(), 2u);
    const std::string a = catalogue[0].id;
    const std::string b = catalogue[1].id;
    auto rows = LocalModelsRules::rows({a}, std::nullopt, a, b);
    ASSERT_EQ(rows.size(), catalogue.size());
    EXPECT_TRUE(rows[0].downloaded && rows[0].selected && rows[0].canSelect());
    EXPECT_FALSE(rows[0].offersDownload());
    EXPECT_TRUE(rows[1].recommended && rows[1].canDownload());
    EXPECT_FALSE(rows[1].canSelect());

    rows = LocalModelsRules::rows({}, b, std::nullopt, a);
    EXPECT_TRUE(rows[0].offersDownload());
    EXPECT_FALSE(rows[0].canDownload()) << "another model downloads";
    EXPECT_TRUE(rows[1].downloading);
    EXPECT_FALSE(rows[1].offersDownload());

    struct Case {
        double progress;
        bool determinate;
        const char* text;
    };
    for (const Case& c : {Case{0, true, "0%"}, Case{0.5, true, "50%"}, Case{0.987, true, "98%"},
                          Case{0.989, true, "98%"}, Case{0.99, false, "Finalizing"}, Case{1.0, false, "Finalizing"}}) {
        EXPECT_EQ(LocalModelsRules::isDeterminate(c.progress), c.determinate) << c.progress;
        EXPECT_EQ(LocalModelsRules::progressText(c.progress), c.text) << c.progress;
    }
    EXPECT_EQ(LocalModelsRules::memoryBadge(16), "16 GB");
}

}  // namespace
}  // namespace vantrel
