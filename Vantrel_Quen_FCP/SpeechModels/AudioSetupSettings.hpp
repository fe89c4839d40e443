#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vantrel {

// The four transcription choices that survive a restart, in "audio_setup_settings.json" in
// Application Support. A plain object: the speech-model manager copies its values in and saves.
// Main thread only.
//
// The file holds "selectedModel", "selectedLanguage" (left out when none), "translateToEnglish"
// and "hotWords" (the terms). A file that exists but cannot be read as that record is moved aside
// to "audio_setup_settings.json.corrupt-<UUID>" before the defaults are used, so neither the next
// save nor a later damaged file destroys what the user had.
class AudioSetupSettings {
public:
    static constexpr const char* kFileName = "audio_setup_settings.json";

    // Whether save() writes the file. A batch run takes the stored choices as its defaults, but
    // what it is told to use for itself is no choice of the user's and stays out of the file.
    enum class Persistence { savedOnEveryChange, thisProcessOnly };

    // Created and loaded at first use, once per process.
    static AudioSetupSettings& shared();

    std::optional<std::string> selectedModel;
    std::optional<std::string> selectedLanguage;
    bool translateToEnglish = false;
    std::vector<std::string> terms;

    // Loads the file now; the defaults when it is missing or unusable.
    explicit AudioSetupSettings(Persistence persistence = Persistence::savedOnEveryChange);

    // Writes the four current values, whole; does nothing for settings of this process only.
    // Errors are not reported.
    void save() const;

private:
    Persistence persistence_;
};

}  // namespace vantrel
