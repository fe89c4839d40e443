/*
 * Turns a fixed language table, the manager's current choice and a search text into picker rows,
 * and writes a clicked row back to the manager. It keeps no state besides the table: present()
 * builds everything anew from the manager's values at each call. filtered() supplies the
 * languages, the selected model decides which are disabled, and choose() obeys that flag. After a
 * choice, present() must run again before the rows show it.
 */
#include "Vantrel_Quen_FCP/SpeechModels/AudioLanguagePickerModel.hpp"

#include "Platform/Text/UnicodeCharacters.hpp"

namespace vantrel {

// Nothing sorts the table, so a new entry must be put in its alphabetical place by hand. The codes
// are compared exactly with the manager's selection and its language sets.
const std::vector<AudioLanguagePickerModel::Language>& AudioLanguagePickerModel::languages() {
    static const std::vector<Language> table = {
        {"Afrikaans", "af"},  {"Albanian", "sq"},   {"Amharic", "am"},       {"Arabic", "ar"},
        {"Armenian", "hy"},   {"Assamese", "as"},   {"Azerbaijani", "az"},   {"Bashkir", "ba"},
        {"Basque", "eu"},     {"Belarusian", "be"}, {"Bengali", "bn"},       {"Bosnian", "bs"},
        {"Breton", "br"},     {"Bulgarian", "bg"},  {"Cantonese", "yue"},    {"Catalan", "ca"},
        {"Chinese", "zh"},    {"Croatian", "hr"},   {"Czech", "cs"},         {"Danish", "da"},
        {"Dutch", "nl"},      {"English", "en"},    {"Estonian", "et"},      {"Faroese", "fo"},
        {"Finnish", "fi"},    {"French", "fr"},     {"Galician", "gl"},      {"Georgian", "ka"},
        {"German", "de"},     {"Greek", "el"},      {"Gujarati", "gu"},      {"Haitian", "ht"},
        {"Hausa", "ha"},      {"Hawaiian", "haw"},  {"Hebrew", "he"},        {"Hindi", "hi"},
        {"Hungarian", "hu"},  {"Icelandic", "is"},  {"Indonesian", "id"},    {"Italian", "it"},
        {"Japanese", "ja"},   {"Javanese", "jw"},   {"Kannada", "kn"},       {"Kazakh", "kk"},
        {"Khmer", "km"},      {"Korean", "ko"},     {"Lao", "lo"},           {"Latin", "la"},
        {"Latvian", "lv"},    {"Lingala", "ln"},    {"Lithuanian", "lt"},    {"Luxembourgish", "lb"},
        {"Macedonian", "mk"}, {"Malagasy", "mg"},   {"Malay", "ms"},         {"Malayalam", "ml"},
        {"Maltese", "mt"},    {"Maori", "mi"},      {"Marathi", "mr"},       {"Mongolian", "mn"},
        {"Myanmar", "my"},    {"Nepali", "ne"},     {"Norwegian", "no"},     {"Nynorsk", "nn"},
        {"Occitan", "oc"},    {"Pashto", "ps"},     {"Persian", "fa"},       {"Polish", "pl"},
        {"Portuguese", "pt"}, {"Punjabi", "pa"},    {"Romanian", "ro"},      {"Russian", "ru"},
        {"Sanskrit", "sa"},   {"Serbian", "sr"},    {"Shona", "sn"},         {"Sindhi", "sd"},
        {"Sinhala", "si"},    {"Slovak", "sk"},     {"Slovenian", "sl"},     {"Somali", "so"},
        {"Spanish", "es"},    {"Sundanese", "su"},  {"Swahili", "sw"},       {"Swedish", "sv"},
        {"Tagalog", "tl"},    {"Tajik", "tg"},      {"Tamil", "ta"},         {"Tatar", "tt"},
        {"Telugu", "te"},     {"Thai", "th"},       {"Tibetan", "bo"},       {"Turkish", "tr"},
        {"Turkmen", "tk"},    {"Ukrainian", "uk"},  {"Urdu", "ur"},          {"Uzbek", "uz"},
        {"Vietnamese", "vi"}, {"Welsh", "cy"},      {"Yiddish", "yi"},       {"Yoruba", "yo"},
    };
    return table;
}

std::vector<AudioLanguagePickerModel::Language> AudioLanguagePickerModel::filtered(std::string_view search) {
    if (search.empty()) {
        return languages();
    }
    const std::string needle = lowercased(search);
    std::vector<Language> kept;
    for (const auto& language : languages()) {
        // A match may lie anywhere in the name or code: "EN" keeps English, but also Armenian and
        // French, whose names contain "en".
        if (lowercased(language.name).find(needle) != std::string::npos ||
            lowercased(language.code).find(needle) != std::string::npos) {
            kept.push_back(language);
        }
    }
    return kept;
}

AudioLanguagePickerModel::Presentation AudioLanguagePickerModel::present(
    const AudioModelManager& manager, std::string_view search, const std::set<std::string>& profanityLanguages) {
    const auto& selectedModel = manager.selectedModel.get();
    const auto& selectedLanguage = manager.selectedLanguage.get();
    // engine() returns nothing for an id outside this family's catalogue, and that compares
    // unequal, so such a model counts as not Parakeet.
    const bool parakeet = selectedModel && AudioModelManager::engine(*selectedModel, manager.processorFamily()) ==
                                               AudioModelManager::Engine::parakeet;
    const auto version = manager.selectedParakeetVersion();

    Presentation shown;
    shown.showsTranslateToggle = !parakeet;
    // With no language chosen the comparison is false, so the translate switch stays usable under
    // automatic detection.
    shown.translateDisabled = selectedLanguage == "en";
    shown.englishOnlyLock = version == AudioModelManager::ParakeetVersion::v2;
    // Added outside the filter, so this row stays first whatever the search text is.
    shown.rows.push_back(Row{"Auto-detect", std::nullopt, !selectedLanguage, false, parakeet});
    for (const auto& language : filtered(search)) {
        bool disabled = false;
        if (shown.englishOnlyLock) {
            // Under v2 every row but English is disabled; with neither Parakeet version selected,
            // the flag stays false for all languages.
            disabled = language.code != "en";
        } else if (version == AudioModelManager::ParakeetVersion::v3) {
            disabled = !AudioModelManager::parakeetV3Languages().contains(language.code);
        }
        shown.rows.push_back(Row{language.name, language.code, selectedLanguage == language.code,
                                 profanityLanguages.contains(language.code), disabled});
    }
    // The target ignores the search: with "de" chosen and "french" typed it is still "de", though
    // no such row is listed. Whoever scrolls must cope with a missing row.
    shown.scrollTargetID = selectedLanguage.value_or("auto");
    return shown;
}

void AudioLanguagePickerModel::choose(AudioModelManager& manager, const Row& row) {
    // Refused here as well as marked in the row, so the rule does not depend on how the widget
    // treats disabled rows.
    if (row.disabled) {
        return;
    }
    manager.selectedLanguage = row.code;
}

}  // namespace vantrel
