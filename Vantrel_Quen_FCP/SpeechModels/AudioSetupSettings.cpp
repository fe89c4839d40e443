/*
 * Loads the stored transcription choices once, in the constructor, and writes them back as one
 * JSON object. Reading goes through an intermediate record, so the members are assigned after the
 * whole document has passed its type checks; a half-valid file never leaves half-loaded settings.
 * A file that fails is moved aside and the defaults stay in force. Callers change the public
 * members directly and then call save(), as nothing here notices a change.
 */
#include "Vantrel_Quen_FCP/SpeechModels/AudioSetupSettings.hpp"

#include "Platform/Foundation/AtomicFile.hpp"
#include "Platform/Foundation/Logger.hpp"
#include "Vantrel_Quen_FCP/Media/ApplicationSupport.hpp"
#include "Vantrel_Quen_FCP/Templates/JSONFileStore.hpp"

#include <nlohmann/json.hpp>

namespace vantrel {

namespace {

using nlohmann::json;

// Every field is optional, so the decoder can report a missing key and leave the choice of default
// to the constructor.
struct Persisted {
    std::optional<std::string> selectedModel;
    std::optional<std::string> selectedLanguage;
    std::optional<bool> translateToEnglish;
    std::optional<std::vector<std::string>> terms;
};

// A known key with a value of the wrong type rejects the whole record; null counts as absent.
std::optional<Persisted> decode(const json& object) {
    if (!object.is_object()) {
        return std::nullopt;
    }
    Persisted record;
    // Returns a pointer into the parsed object, valid only while that object lives; each value is
    // copied out at once.
    auto present = [&](const char* key) -> const json* {
        auto found = object.find(key);
        return found == object.end() || found->is_null() ? nullptr : &*found;
    };
    if (const json* value = present("selectedModel")) {
        if (!value->is_string()) return std::nullopt;
        record.selectedModel = value->get<std::string>();
    }
    if (const json* value = present("selectedLanguage")) {
        if (!value->is_string()) return std::nullopt;
        record.selectedLanguage = value->get<std::string>();
    }
    if (const json* value = present("translateToEnglish")) {
        if (!value->is_boolean()) return std::nullopt;
        record.translateToEnglish = value->get<bool>();
    }
    // The key in the file is "hotWords" although the member is called terms; save() must write the
    // same key or stored terms are lost at the next load. One element that is not a string rejects
    // the whole record.
    if (const json* value = present("hotWords")) {
        if (!value->is_array()) return std::nullopt;
        std::vector<std::string> terms;
        for (const auto& element : *value) {
            if (!element.is_string()) return std::nullopt;
            terms.push_back(element.get<std::string>());
        }
        record.terms = std::move(terms);
    }
    return record;
}

}  // namespace

AudioSetupSettings& AudioSetupSettings::shared() {
    // Never deleted, so it stays usable for code that runs while the process exits.
    static AudioSetupSettings* settings = new AudioSetupSettings();
    return *settings;
}

AudioSetupSettings::AudioSetupSettings(Persistence persistence) : persistence_(persistence) {
    const JSONFileStore::Contents contents = JSONFileStore::read(kFileName);
    if (!contents.exists) {
        return;
    }
    // Contents without a parsed document and a document of the wrong shape end the same way, with
    // no record.
    const auto record = contents.document ? decode(*contents.document) : std::nullopt;
    if (!record) {
        const Logger log("com.vantrel", "speech");
        try {
            const auto aside = moveDamagedFileAside(*applicationSupportURL(kFileName));
            log.error("[AudioSetupSettings] unreadable settings kept as " + aside.string());
        } catch (const std::filesystem::filesystem_error& e) {
            log.error(std::string("[AudioSetupSettings] unreadable settings could not be kept aside: ") + e.what());
        }
        // Leaves the members at their in-class defaults; a failed move changes only what is
        // logged.
        return;
    }
    selectedModel = record->selectedModel;
    selectedLanguage = record->selectedLanguage;
    translateToEnglish = record->translateToEnglish.value_or(false);
    terms = record->terms.value_or(std::vector<std::string>{});
}

void AudioSetupSettings::save() const {
    if (persistence_ == Persistence::thisProcessOnly) {
        return;
    }
    json object = json::object();
    // An unset choice is left out instead of being written as null; decode() reads both as absent.
    if (selectedModel) {
        object["selectedModel"] = *selectedModel;
    }
    if (selectedLanguage) {
        object["selectedLanguage"] = *selectedLanguage;
    }
    object["translateToEnglish"] = translateToEnglish;
    object["hotWords"] = terms;
    JSONFileStore::save(object, kFileName);
}

}  // namespace vantrel
