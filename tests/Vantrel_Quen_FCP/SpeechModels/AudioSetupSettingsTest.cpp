/*
 * Checks how the speech settings are read from and written to a JSON file. Constructing
 * AudioSetupSettings loads the record, so the data folder must be redirected, and any file
 * written, before the object is created. save() writes the whole record, and a file that could not
 * be read is kept under another name.
 */
#include "Vantrel_Quen_FCP/SpeechModels/AudioSetupSettings.hpp"

#include "tests/Support/TemporaryFolder.hpp"

#include <fstream>
#include <algorithm>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sstream>

using namespace vantrel;
using vantrel::testing::ScopedEnvironment;
using vantrel::testing::TemporaryFolder;

namespace {

// Returns an empty string when the file cannot be opened. Parsing that as JSON throws, so a
// missing file fails the test instead of passing unnoticed.
std::string readFile(const std::filesystem::path& path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// Member order matters: environment is initialised from data.path(), so data has to be constructed
// before it, and it is destroyed after it.
struct SettingsFolder {
    TemporaryFolder data;
    ScopedEnvironment environment{"XDG_DATA_HOME", data.path().string()};
    std::filesystem::path file() const { return data.path() / "Vantrel" / AudioSetupSettings::kFileName; }
    void write(const std::string& text) const {
        // An ofstream does not create missing folders. The temporary stream closes at the end of
        // its statement, so the text is in the file before any settings object reads it.
        std::filesystem::create_directories(file().parent_path());
        std::ofstream(file()) << text;
    }
};

}  // namespace

TEST(AudioSetupSettings, LoadsTheStoredRecord) {
    struct Case {
        const char* name;
        const char* text;  // nothing written when null
        std::optional<std::string> model;
        std::optional<std::string> language;
        bool translate;
        std::vector<std::string> terms;
    };
    // A null drops only its own key, while a wrong type drops the whole record: the valid term
    // next to "yes" is not loaded either.
    const Case cases[] = {
        {"no file", nullptr, std::nullopt, std::nullopt, false, {}},
        {"only terms", R"({"hotWords":["Vantrel","Dictral"]})", std::nullopt, std::nullopt, false, {"Vantrel", "Dictral"}},
        {"everything, extra key ignored",
         R"({"selectedModel":"ggml-base-q5_1","selectedLanguage":"de","translateToEnglish":true,"hotWords":[],"theme":"dark"})",
         "ggml-base-q5_1", "de", true, {}},
        {"null counts as absent", R"({"selectedModel":null,"hotWords":["a"]})", std::nullopt, std::nullopt, false, {"a"}},
        {"wrong type rejects everything", R"({"translateToEnglish":"yes","hotWords":["kept?"]})", std::nullopt, std::nullopt, false, {}},
        {"not an object", R"(["ggml-base-q5_1"])", std::nullopt, std::nullopt, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each case keeps one case's file from being loaded by the next.
        SettingsFolder folder;
        if (c.text) {
            folder.write(c.text);
        }
        AudioSetupSettings settings;
        EXPECT_EQ(settings.selectedModel, c.model);
        EXPECT_EQ(settings.selectedLanguage, c.language);
        EXPECT_EQ(settings.translateToEnglish, c.translate);
        EXPECT_EQ(settings.terms, c.terms);
    }
}

TEST(AudioSetupSettings, SavesWholeRecordWithoutAbsentValues) {
    SettingsFolder folder;
    AudioSetupSettings settings;
    settings.save();
    // Both sides are parsed, so key order and spacing do not matter. Unset optionals must be
    // missing rather than null, while false and the empty list are written out.
    EXPECT_EQ(nlohmann::json::parse(readFile(folder.file())), nlohmann::json::parse(R"({"translateToEnglish":false,"hotWords":[]})"));

    settings.selectedModel = "openai_whisper-small";
    settings.terms = {"Pallix"};
    settings.save();
    EXPECT_EQ(nlohmann::json::parse(readFile(folder.file())),
              nlohmann::json::parse(R"({"selectedModel":"openai_whisper-small","translateToEnglish":false,"hotWords":["Pallix"]})"));
}

// An unreadable file used to be overwritten by the first save, losing the user's terms for good;
// a second damaged file must not replace the first one's copy either.
TEST(AudioSetupSettings, CorruptFilesAreKeptAsideEachUnderANameOfItsOwn) {
    SettingsFolder folder;
    const std::string damaged[] = {
        R"({"hotWords":["Important term"], "translateToEnglish": "yes"})",
        R"({"hotWords":["Second term"], "selectedModel": 7})",
    };
    for (const auto& text : damaged) {
        folder.write(text);
        // Created anew in each round because the damage is met while loading. The second round
        // overwrites the good file that the first save left.
        AudioSetupSettings settings;
        settings.save();
        EXPECT_EQ(nlohmann::json::parse(readFile(folder.file()))["hotWords"], nlohmann::json::array());
    }
    std::vector<std::string> kept;
    for (const auto& entry : std::filesystem::directory_iterator(folder.file().parent_path())) {
        if (entry.path().filename().string().starts_with("audio_setup_settings.json.corrupt-")) {
            kept.push_back(readFile(entry.path()));
        }
    }
    // Directory iteration has no specified order, so both lists are sorted. Comparing full
    // contents shows that each damaged text survived unchanged and that there is no extra copy.
    std::sort(kept.begin(), kept.end());
    std::vector<std::string> expected(std::begin(damaged), std::end(damaged));
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(kept, expected);
}
