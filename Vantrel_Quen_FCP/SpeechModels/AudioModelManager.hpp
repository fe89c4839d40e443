#pragma once

#include "Platform/Foundation/Observable.hpp"
#include "Platform/Net/HttpClient.hpp"
#include "Platform/Speech/SpeechModelDownload.hpp"
#include "Vantrel_Quen_FCP/SpeechModels/AudioSetupSettings.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <vector>

namespace vantrel {

// The caption tool's speech models: the catalogue of this machine, which models are installed,
// their download and removal, and the user's choices for a transcription (model, language,
// translation, custom terms), kept consistent with the chosen model and persisted through
// AudioSetupSettings.
//
// The catalogue follows the processor: on x86-64 the GGML models that whisper.cpp runs; on arm64
// the Whisper and Parakeet models, which here also run on whisper.cpp's engines from GGML files.
// Model files live in the tool's Documents folder ("whisper-models" for GGML files,
// "huggingface/models/<repository>/<id>" for Whisper models) and in the speech toolkit's folders
// (Parakeet). Where downloads come from are user defaults (standard domain):
// "com.vantrel.speech.ggmlDownloadBase", "com.vantrel.speech.whisperDownloadBase" (URLs ending in
// "/") and "com.vantrel.speech.whisperRepository" (the repository folder name). A download counts
// as installed only once the file is checked as a model of its engine (installSpeechModel); its
// failure is a line on standard output. The CTC terms engine of the Parakeet models is the
// transducer's own evidence here, so it is installed with any transducer and never downloaded.
//
// Instances are made with create() and used on the main thread; downloads transfer on a background
// queue and deliver every change through the main queue. Static members may be called anywhere.
class AudioModelManager : public std::enable_shared_from_this<AudioModelManager> {
public:
    enum class Engine { whisperKit, whisperCpp, parakeet };
    enum class ParakeetVersion { v2, v3 };
    enum class ProcessorFamily { appleSilicon, intel };

    struct ModelInfo {
        std::string id;
        std::string displayName;
        std::string sizeDescription;
        int minRAMGB = 0;
        std::string hint;
        Engine engine = Engine::whisperCpp;

        bool operator==(const ModelInfo&) const = default;
    };

    static const std::vector<ModelInfo>& appleSiliconModels();
    static const std::vector<ModelInfo>& intelModels();
    // arm64 counts as the Apple-silicon family, anything else as Intel; decided once per process.
    static ProcessorFamily currentProcessorFamily();
    static bool isAppleSilicon() { return currentProcessorFamily() == ProcessorFamily::appleSilicon; }
    static const std::vector<ModelInfo>& availableModels(ProcessorFamily family = currentProcessorFamily());

    // The engine of the first catalogue row with that id; nothing outside the catalogue.
    static std::optional<Engine> engine(const std::string& id, ProcessorFamily family = currentProcessorFamily());
    static const std::set<std::string>& parakeetV3Languages();
    // v2 takes only "en", v3 the codes of parakeetV3Languages(); no code is taken by neither.
    static bool isLanguage(const std::optional<std::string>& code, ParakeetVersion version);
    static std::string recommendedModelID(ProcessorFamily family, std::uint64_t physicalMemoryBytes);
    static std::string recommendedModelID();
    static const std::map<std::string, std::string>& legacyGGMLModelIDs();
    // A stored id mapped into this processor family's id space (not necessarily into the catalogue).
    static std::string migratedModelID(const std::string& storedID, ProcessorFamily family = currentProcessorFamily());

    static std::filesystem::path ggmlModelsFolder();
    static std::filesystem::path coreMLModelFolder(const std::string& id);
    // Where the installed model of that id is. Nothing for an id that would lead out of the models
    // folders (one holding "/" or ".."), since ids also come from the settings file.
    static std::optional<std::filesystem::path> modelURL(const std::string& id,
                                                         ProcessorFamily family = currentProcessorFamily());
    static bool isCtcModelInstalled();

    // Builds the manager from the stored settings and schedules the installed-model detection on
    // the main queue.
    static std::shared_ptr<AudioModelManager> create(ProcessorFamily family = currentProcessorFamily(),
                                                     AudioSetupSettings& settings = AudioSetupSettings::shared(),
                                                     HttpClient client = HttpClient());
    ~AudioModelManager();

    Observable<std::set<std::string>> downloadedModels;
    Observable<std::optional<std::string>> downloadingModel;
    Observable<double> downloadProgress{0.0};
    Observable<bool> hasCtcModel{false};
    // The four the user chooses; every assignment saves the settings and applies the model's rules.
    Observable<std::optional<std::string>> selectedModel;
    Observable<std::optional<std::string>> selectedLanguage;
    Observable<bool> translateToEnglish{false};
    Observable<std::vector<std::string>> terms;

    ProcessorFamily processorFamily() const { return family_; }
    std::optional<ParakeetVersion> selectedParakeetVersion() const;
    bool hasParakeetModel() const;

    // Adds every installed catalogue model (the set is not cleared), reads the CTC state, and
    // repairs a selection that is not an installed catalogue model.
    void refreshDownloadedModels();
    // With a Parakeet model selected: a language it does not take becomes "en", translation goes off.
    void applyParakeetConstraints();
    // Deletes the model's files (errors ignored), forgets it, and moves a selection of it to the
    // first installed row. The last Parakeet model takes the CTC engine with it.
    void uninstallModel(const std::string& id);

    // Downloads a catalogue model; `completion` runs on the main queue once downloadingModel is
    // none again, whatever happened. Failures are logged, never thrown. Callers start a download
    // only while none runs.
    void downloadModel(const std::string& id, std::function<void()> completion = {});
    // Brings the CTC terms engine up to date, showing `id` as downloading; does nothing while a
    // download runs. The engine comes with the transducer, so nothing is fetched.
    void downloadCtcModel(const std::string& id, std::function<void()> completion = {});
    // Stops the running transfer; the download then ends as failed.
    void cancelDownload();

private:
    AudioModelManager(ProcessorFamily family, AudioSetupSettings& settings, HttpClient client);
    void restoreSettings();
    void observePersistedProperties();
    void selectFirstInstalled();
    void finishDownload(const std::function<void()>& completion);
    void downloadCoreMLModel(const std::string& id, std::function<void()> completion);
    void downloadGGMLModel(const std::string& id, std::function<void()> completion);
    void downloadParakeetModel(const std::string& id, std::function<void()> completion);
    void downloadFile(const std::string& id, SpeechModelDownload download, const std::string& failurePrefix,
                      std::function<void()> completion);
    // Any thread: posts hasCtcModel. The terms engine comes with the transducer; nothing is fetched.
    void ensureCtcModel();
    void recordInstalled(const std::string& id);
    // Runs `work` on a background queue with a fresh stop token; `work` posts its results itself.
    void runTransfer(std::function<void(std::stop_token)> work);
    // Posts a progress value to the main queue, holding the manager weakly.
    std::function<void(double)> progressSink();

    ProcessorFamily family_;
    // True while creation restores the model: the Parakeet rules wait for all four values.
    bool selectedModelRestoring_ = false;
    AudioSetupSettings& settings_;
    HttpClient client_;
    std::stop_source transferStop_;
    std::vector<Observable<std::optional<std::string>>::Subscription> optionalSubscriptions_;
    Observable<bool>::Subscription translateSubscription_;
    Observable<std::vector<std::string>>::Subscription termsSubscription_;
};

}  // namespace vantrel
