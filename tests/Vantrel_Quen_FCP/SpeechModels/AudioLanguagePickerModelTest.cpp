/*
 * Tests the language list shown for speech models: its fixed table, the search, and which rows are
 * enabled for the chosen model. Picker::present builds a snapshot from the manager, the search
 * text and the set of languages with a profanity list; Picker::choose writes a row's language back
 * to the manager. A snapshot does not follow later changes, so the tests call present again after
 * changing the model or language. The manager runs inside a sandbox so that its settings go to a
 * temporary folder.
 */
#include "Vantrel_Quen_FCP/SpeechModels/AudioLanguagePickerModel.hpp"

#include "tests/Vantrel_Quen_FCP/SpeechModelSandbox.hpp"

#include <gtest/gtest.h>

using namespace vantrel;
using Family = AudioModelManager::ProcessorFamily;
using Picker = AudioLanguagePickerModel;

namespace {

std::vector<std::string> names(const std::vector<Picker::Row>& rows) {
    std::vector<std::string> listed;
    for (const auto& row : rows) {
        listed.push_back(row.name);
    }
    return listed;
}

// Returns a reference into the rows of the given presentation, so it must not be kept once that
// presentation is reassigned or destroyed. An unknown id throws, which fails the test with the id
// in the message.
const Picker::Row& rowOf(const Picker::Presentation& shown, const std::string& id) {
    for (const auto& row : shown.rows) {
        if (row.id() == id) {
            return row;
        }
    }
    throw std::runtime_error("no row " + id);
}

}  // namespace

TEST(AudioLanguagePickerModel, TableIsSortedByNameWithUniqueCodes) {
    const auto& table = Picker::languages();
    ASSERT_EQ(table.size(), 100u);
    EXPECT_EQ(table.front().name, "Afrikaans");
    EXPECT_EQ(table.back().name, "Yoruba");
    std::set<std::string> codes;
    for (std::size_t i = 0; i < table.size(); ++i) {
        codes.insert(table[i].code);
        if (i > 0) {
            // The strict comparison rules out duplicate names as well as wrong order. The set of
            // codes then shows that no code occurs twice.
            EXPECT_LT(table[i - 1].name, table[i].name);
        }
    }
    EXPECT_EQ(codes.size(), 100u);
}

TEST(AudioLanguagePickerModel, SearchMatchesNameOrCodeIgnoringCase) {
    struct Case {
        const char* name;
        std::string search;
        std::vector<std::string> expected;  // after "Auto-detect"
    };
    // The text may match anywhere in a name: "en" is found inside Armenian and French. "jw" occurs
    // in no listed name and finds Javanese by its code. A single space is not trimmed to an empty
    // search, so it finds no language.
    const Case cases[] = {
        {"upper case", "EN", {"Armenian", "Bengali", "English", "French", "Slovenian", "Turkmen"}},
        {"lower case", "en", {"Armenian", "Bengali", "English", "French", "Slovenian", "Turkmen"}},
        {"three-letter code", "haw", {"Hawaiian"}},
        {"code only", "jw", {"Javanese"}},
        {"one space", " ", {}},
        {"non-ASCII", "ü", {}},
    };
    vantrel::testing::SpeechModelSandbox sandbox;
    AudioSetupSettings settings;
    auto manager = vantrel::testing::startManager(Family::appleSilicon, settings);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto expected = c.expected;
        // "Auto-detect" is no language of the table and stays at the top whatever the search is,
        // even when nothing matches.
        expected.insert(expected.begin(), "Auto-detect");
        EXPECT_EQ(names(Picker::present(*manager, c.search, {}).rows), expected);
    }
    // An empty search lists all 100 languages plus "Auto-detect".
    EXPECT_EQ(Picker::present(*manager, "", {}).rows.size(), 101u);
}

TEST(AudioLanguagePickerModel, RowsFollowTheChosenModel) {
    vantrel::testing::SpeechModelSandbox sandbox;
    AudioSetupSettings settings;
    auto manager = vantrel::testing::startManager(Family::appleSilicon, settings);
    // Set by hand after startManager has run its detection, so the test needs no model files and
    // the detection does not replace the set.
    manager->downloadedModels = {"openai_whisper-base", "parakeet-tdt-0.6b-v2", "parakeet-tdt-0.6b-v3"};
    const std::set<std::string> profanity = {"en", "de"};

    // A Whisper model: everything enabled, the switch shown and disabled only for English.
    manager->selectedModel = std::string("openai_whisper-base");
    // No language means automatic detection, which the picker presents as the row with the id
    // "auto".
    manager->selectedLanguage = std::nullopt;
    auto shown = Picker::present(*manager, "", profanity);
    EXPECT_TRUE(shown.showsTranslateToggle);
    EXPECT_FALSE(shown.translateDisabled);
    EXPECT_FALSE(shown.englishOnlyLock);
    EXPECT_EQ(shown.scrollTargetID, "auto");
    EXPECT_TRUE(rowOf(shown, "auto").selected);
    EXPECT_FALSE(rowOf(shown, "auto").hasProfanityList);
    EXPECT_TRUE(rowOf(shown, "en").hasProfanityList);
    EXPECT_FALSE(rowOf(shown, "fr").hasProfanityList);
    for (const auto& row : shown.rows) {
        EXPECT_FALSE(row.disabled) << row.name;
    }
    manager->translateToEnglish = true;
    // Choosing English also turns translation off in the manager, since there is nothing to
    // translate. The next snapshot therefore disables the switch.
    Picker::choose(*manager, rowOf(shown, "en"));
    EXPECT_EQ(manager->selectedLanguage.get(), "en");
    EXPECT_FALSE(manager->translateToEnglish.get());
    shown = Picker::present(*manager, "", profanity);
    EXPECT_TRUE(shown.translateDisabled);
    EXPECT_TRUE(rowOf(shown, "en").selected);
    EXPECT_EQ(shown.scrollTargetID, "en");

    // Parakeet v3: no switch, "Auto-detect" and the languages outside its set dimmed and inert.
    manager->selectedModel = std::string("parakeet-tdt-0.6b-v3");
    shown = Picker::present(*manager, "", profanity);
    EXPECT_FALSE(shown.showsTranslateToggle);
    EXPECT_FALSE(shown.englishOnlyLock);
    EXPECT_TRUE(rowOf(shown, "auto").disabled);
    EXPECT_TRUE(rowOf(shown, "ja").disabled);
    EXPECT_FALSE(rowOf(shown, "de").disabled);
    // choose checks the row's disabled flag itself: picking Japanese leaves "en" in place, while
    // German, which this model covers, is written.
    Picker::choose(*manager, rowOf(shown, "ja"));
    EXPECT_EQ(manager->selectedLanguage.get(), "en");
    Picker::choose(*manager, rowOf(shown, "de"));
    EXPECT_EQ(manager->selectedLanguage.get(), "de");

    // Parakeet v2: locked to English (the manager has already moved the language there).
    manager->selectedModel = std::string("parakeet-tdt-0.6b-v2");
    shown = Picker::present(*manager, "", profanity);
    EXPECT_TRUE(shown.englishOnlyLock);
    EXPECT_FALSE(shown.showsTranslateToggle);
    EXPECT_FALSE(rowOf(shown, "en").disabled);
    EXPECT_TRUE(rowOf(shown, "de").disabled);
    EXPECT_TRUE(rowOf(shown, "auto").disabled);
    // Auto-detect is refused as well, because this model must keep an explicit language.
    Picker::choose(*manager, rowOf(shown, "auto"));
    EXPECT_EQ(manager->selectedLanguage.get(), "en");
}
