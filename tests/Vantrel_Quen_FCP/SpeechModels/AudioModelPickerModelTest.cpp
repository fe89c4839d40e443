/*
 * Checks how the picker turns the state of an AudioModelManager into what a list draws: groups,
 * row states, badges, trailing controls and menus. Grouping and percentage text are checked on
 * plain values, while the row tests start a manager inside a sandbox and assign its fields
 * directly to put it into each situation. In the long row test one manager carries its state from
 * block to block, so the order of the assignments matters.
 */
#include "Vantrel_Quen_FCP/SpeechModels/AudioModelPickerModel.hpp"

#include "tests/Vantrel_Quen_FCP/SpeechModelSandbox.hpp"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace vantrel;
using Family = AudioModelManager::ProcessorFamily;
using Picker = AudioModelPickerModel;
using State = Picker::RowState;
using Trailing = Picker::Trailing;
using Menu = Picker::Row::Menu;
using Item = Picker::MenuItem;

TEST(AudioModelPickerModel, GroupsFollowTheEngineFamilies) {
    const auto silicon = Picker::groups(AudioModelManager::availableModels(Family::appleSilicon));
    ASSERT_EQ(silicon.size(), 2u);
    EXPECT_EQ(silicon[0].title, "Whisper");
    EXPECT_EQ(silicon[0].models.size(), 5u);
    EXPECT_EQ(silicon[1].title, "Parakeet");
    EXPECT_EQ(silicon[1].models.size(), 2u);
    const auto intel = Picker::groups(AudioModelManager::availableModels(Family::intel));
    ASSERT_EQ(intel.size(), 1u);
    EXPECT_EQ(intel[0].models.size(), 3u);
    // A family that comes back after another opens a group of its own.
    const auto& models = AudioModelManager::availableModels(Family::appleSilicon);
    // Indexes 0 to 4 form the first group and 5 to 6 the second, so the order 0, 5, 1 switches
    // family twice and gives three groups. Merging by title would give two.
    EXPECT_EQ(Picker::groups({models[0], models[5], models[1]}).size(), 3u);
    EXPECT_TRUE(Picker::groups({}).empty());
}

TEST(AudioModelPickerModel, PercentTextTruncates) {
    struct Case {
        double fraction;
        const char* expected;
    };
    // The fraction is cut, not rounded, so 0.999 stays at 99% and a download does not look
    // complete early. Values outside 0 to 1 are clamped. NaN needs a case of its own because every
    // ordered comparison with it is false, so a plain clamp can let it through, and converting it
    // to an integer is undefined.
    const Case cases[] = {{0, "0%"},     {0.5, "50%"},  {0.999, "99%"},
                          {1, "100%"},   {1.5, "100%"}, {-0.2, "0%"},
                          {std::nan(""), "0%"}, {std::numeric_limits<double>::infinity(), "100%"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fraction);
        EXPECT_EQ(Picker::percentText(c.fraction), c.expected);
    }
}

TEST(AudioModelPickerModel, RowStatesBadgesControlsAndMenus) {
    // Declared first so that it is destroyed last, after the local settings and manager.
    vantrel::testing::SpeechModelSandbox sandbox;
    AudioSetupSettings settings;
    auto manager = vantrel::testing::startManager(Family::appleSilicon, settings);
    const auto& models = AudioModelManager::availableModels(Family::appleSilicon);
    const auto& tiny = models[0];
    const auto& large = models[4];
    const auto& parakeet = models[6];
    // 16ull << 30 is 16 GiB in bytes, 17179869184. The ull suffix keeps the shift in 64 bits, as
    // the result does not fit a 32-bit int.
    const std::string recommended = AudioModelManager::recommendedModelID(Family::appleSilicon, 16ull << 30);
    EXPECT_EQ(recommended, "openai_whisper-large-v3");

    // The large model is left out of the installed ids, which is what makes its row available
    // rather than installed.
    manager->downloadedModels = {tiny.id, parakeet.id};
    manager->selectedModel = tiny.id;
    manager->hasCtcModel = false;

    struct Case {
        const char* name;
        AudioModelManager::ModelInfo model;
        State state;
        Trailing trailing;
        bool showsBadges;
        bool recommended;
        // Compared as a whole, so the order of the entries counts too. The second value of an
        // entry is its disabled flag.
        std::vector<Menu> menu;
    };
    // The tiny model is both installed and selected, and selected wins. The recommended mark
    // follows the id passed to row(), so it also appears on a model that is not installed.
    const Case idle[] = {
        {"selected Whisper", tiny, State::selected, Trailing::none, true, false, {{Item::uninstall, false}}},
        {"available", large, State::available, Trailing::downloadButton, true, true, {}},
        {"installed Parakeet without terms engine", parakeet, State::installed, Trailing::none, true, false,
         {{Item::downloadTermsEngine, false}, {Item::uninstall, false}}},
    };
    for (const auto& c : idle) {
        SCOPED_TRACE(c.name);
        const auto row = Picker::row(*manager, c.model, recommended);
        EXPECT_EQ(row.state, c.state);
        EXPECT_EQ(row.trailing, c.trailing);
        EXPECT_EQ(row.showsBadges, c.showsBadges);
        EXPECT_EQ(row.recommended, c.recommended);
        EXPECT_EQ(row.menu, c.menu);
        // Nothing is downloading yet, so the flag is false even for rows that have no download
        // button.
        EXPECT_FALSE(row.downloadButtonDisabled);
    }
    EXPECT_EQ(Picker::row(*manager, large, recommended).memoryBadge, "16 GB");

    // While the large model downloads: its row shows the progress instead of badges, every other
    // download button and the terms-engine item are disabled.
    manager->downloadingModel = large.id;
    // Just below 1, to show that the row's text goes through the same truncation and reads 99%.
    manager->downloadProgress = 0.999;
    const auto downloading = Picker::row(*manager, large, recommended);
    EXPECT_EQ(downloading.state, State::downloading);
    EXPECT_EQ(downloading.trailing, Trailing::progress);
    EXPECT_FALSE(downloading.showsBadges);
    EXPECT_EQ(downloading.progressText, "99%");
    EXPECT_TRUE(Picker::row(*manager, models[1], recommended).downloadButtonDisabled);
    // Uninstall stays enabled for this row, since the running download belongs to another model.
    EXPECT_EQ(Picker::row(*manager, parakeet, recommended).menu,
              (std::vector<Menu>{{Item::downloadTermsEngine, true}, {Item::uninstall, false}}));

    // The terms engine fetched for an installed Parakeet row shows that row as downloading.
    manager->downloadingModel = parakeet.id;
    // The model is still in downloadedModels, so this also shows that downloading takes precedence
    // over installed. The menu keeps both entries meanwhile.
    const auto fetching = Picker::row(*manager, parakeet, recommended);
    EXPECT_EQ(fetching.state, State::downloading);
    EXPECT_EQ(fetching.menu.size(), 2u);
    // Once the engine is present its download entry disappears instead of being disabled. Ending
    // the download here also makes the large row available again for the click below.
    manager->downloadingModel = std::nullopt;
    manager->hasCtcModel = true;
    EXPECT_EQ(Picker::row(*manager, parakeet, recommended).menu, (std::vector<Menu>{{Item::uninstall, false}}));

    // A click selects only an installed row.
    Picker::click(*manager, Picker::row(*manager, large, recommended));
    EXPECT_EQ(manager->selectedModel.get(), tiny.id);
    // This comes last because it moves the selection away from the tiny model, which the check
    // above still expects.
    Picker::click(*manager, Picker::row(*manager, parakeet, recommended));
    EXPECT_EQ(manager->selectedModel.get(), parakeet.id);
    EXPECT_FALSE(Picker::showsIntelNote(*manager));
}

TEST(AudioModelPickerModel, IntelRowsNeverOfferTheTermsEngine) {
    vantrel::testing::SpeechModelSandbox sandbox;
    AudioSetupSettings settings;
    auto manager = vantrel::testing::startManager(Family::intel, settings);
    // In the cases above, a row that is not installed has an empty menu. One installed id gives
    // the inner loop something to check.
    manager->downloadedModels = {"ggml-base-q5_1"};
    EXPECT_TRUE(Picker::showsIntelNote(*manager));
    for (const auto& model : AudioModelManager::availableModels(Family::intel)) {
        for (const auto& menu : Picker::row(*manager, model, "").menu) {
            EXPECT_NE(menu.item, Item::downloadTermsEngine);
        }
    }
}
