#pragma once

// A private data folder for the speech-model manager's tests: its settings file, the Documents
// folder and the speech toolkit's folders all go below it while the sandbox lives.
#include "Platform/Foundation/DispatchQueue.hpp"
#include "Vantrel_Quen_FCP/SpeechModels/AudioModelManager.hpp"
#include "tests/Support/TemporaryFolder.hpp"

#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>

namespace vantrel::testing {

struct SpeechModelSandbox {
    TemporaryFolder data;
    ScopedEnvironment environment{"XDG_DATA_HOME", data.path().string()};

    void storeSettings(const std::string& json) const {
        auto file = data.path() / "Vantrel" / AudioSetupSettings::kFileName;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file) << json;
    }
    nlohmann::json storedSettings() const {
        std::ifstream file(data.path() / "Vantrel" / AudioSetupSettings::kFileName);
        return nlohmann::json::parse(file);
    }
    static void touch(const std::filesystem::path& path, const std::string& bytes = "model") {
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path) << bytes;
    }
};

// Creates a manager over the settings and runs its start-up detection.
inline std::shared_ptr<AudioModelManager> startManager(AudioModelManager::ProcessorFamily family,
                                                       AudioSetupSettings& settings) {
    auto manager = AudioModelManager::create(family, settings);
    drainMainQueue();
    return manager;
}

}  // namespace vantrel::testing
