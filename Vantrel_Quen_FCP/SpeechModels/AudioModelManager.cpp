/*
 * Keeps the catalogue of speech models, the set of installed ones and the user's choices, and
 * installs or removes model files. The observable properties are the shared state: create()
 * subscribes the saving callbacks, restores the stored values and then queues a scan of the disk.
 * Changing the model also enforces the Parakeet limits on language and translation. Downloads work
 * on a background queue and post their property changes to the main queue. They call
 * shared_from_this(), so the manager must be held by a shared_ptr, as create() returns it.
 */
#include "Vantrel_Quen_FCP/SpeechModels/AudioModelManager.hpp"

#include "Platform/Foundation/DispatchQueue.hpp"
#include "Platform/Foundation/FileLocations.hpp"
#include "Platform/Foundation/Logger.hpp"
#include "Platform/Foundation/ProcessInfo.hpp"
#include "Platform/Foundation/UserDefaults.hpp"
#include "Platform/Net/NetError.hpp"
#include "Platform/Speech/SpeechModelDownload.hpp"
#include "Platform/Speech/SpeechToolkitModels.hpp"
#include "Vantrel_Quen_FCP/Media/ConsoleLine.hpp"

#include <algorithm>
#include <sys/utsname.h>

namespace vantrel {

namespace {

using Engine = AudioModelManager::Engine;
using ParakeetVersion = AudioModelManager::ParakeetVersion;
using ProcessorFamily = AudioModelManager::ProcessorFamily;
using TransducerVersion = SpeechToolkitModels::TransducerVersion;

// File names are appended directly, so a base address must end with a slash; the same goes for one
// taken from the settings.
constexpr const char* kDefaultGGMLBase = "https://huggingface.co/ggerganov/whisper.cpp/resolve/main/";
constexpr const char* kDefaultWhisperRepository = "ggerganov/whisper.cpp";
// These sizes serve as the denominators of the progress fraction and check nothing about the files
// received.
constexpr std::int64_t kParakeetV2Bytes = 2575000000;
constexpr std::int64_t kParakeetV3Bytes = 2991000000;

const Logger& log() {
    static const Logger logger("com.vantrel", "speech");
    return logger;
}

// An empty stored value counts as unset, so clearing a setting brings the default back.
std::string settingOr(const char* key, const char* fallback) {
    auto value = UserDefaults::standard().string(key);
    return value && !value->empty() ? *value : std::string(fallback);
}

// Exact ids only. The empty result for anything else also serves as the test for whether the
// Parakeet rules apply.
std::optional<ParakeetVersion> parakeetVersion(const std::string& id) {
    if (id == "parakeet-tdt-0.6b-v2") {
        return ParakeetVersion::v2;
    }
    if (id == "parakeet-tdt-0.6b-v3") {
        return ParakeetVersion::v3;
    }
    return std::nullopt;
}

TransducerVersion toolkitVersion(ParakeetVersion version) {
    return version == ParakeetVersion::v2 ? TransducerVersion::v2 : TransducerVersion::v3;
}

// An id names a file or folder below a models folder, so it must stay a single path component.
bool isSafeModelID(const std::string& id) {
    // Refuses an empty id, "a/b" and "..", and also a harmless-looking "a..b". A NUL is refused
    // because system calls would end the path there.
    return !id.empty() && id.find('/') == std::string::npos && id.find("..") == std::string::npos && id.find('\0') == std::string::npos;
}

// The GGML file that holds a Whisper model of the arm64 catalogue: "openai_whisper-large-v3_turbo"
// is "ggml-large-v3-turbo.bin".
std::string whisperFileName(const std::string& id) {
    // Cuts off the prefix by length without comparing it, so the id must start with it; an id
    // shorter than the prefix would make substr() throw.
    std::string size = id.substr(std::string("openai_whisper-").size());
    std::replace(size.begin(), size.end(), '_', '-');
    return "ggml-" + size + ".bin";
}

// A failed download's line goes to standard output with the console lines of the transcription
// engine; what exactly went wrong goes to the log.
void reportDownloadFailure(const std::string& prefix, const std::exception& error) {
    printConsoleLine(prefix + error.what());
    // The two error types that carry extra detail are tried in turn; any other exception leaves
    // just its what() line.
    if (const auto* net = dynamic_cast<const NetError*>(&error); net && !net->detail().empty()) {
        log().debug(prefix + net->detail());
    } else if (const auto* speech = dynamic_cast<const SpeechEngineError*>(&error); speech && !speech->detail().empty()) {
        log().debug(prefix + speech->detail());
    }
}

// Removes a file or a whole folder. A missing path is no error and a failure is dropped, so
// callers carry on either way.
void removeQuietly(const std::filesystem::path& path) {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}

// A path that cannot be examined is reported as absent instead of throwing.
bool existsQuietly(const std::filesystem::path& path) {
    std::error_code ignored;
    return std::filesystem::exists(path, ignored);
}

}  // namespace

// MARK: - Catalogue

const std::vector<AudioModelManager::ModelInfo>& AudioModelManager::appleSiliconModels() {
    // The order matters beyond display: selectFirstInstalled() takes the first installed entry.
    // The ids also name the folders on disk, so changing one makes an existing install invisible.
    static const std::vector<ModelInfo> models = {
        {"openai_whisper-tiny", "Tiny", "~390 MB", 8, "Fastest, best for rough drafts", Engine::whisperKit},
        {"openai_whisper-base", "Base", "~670 MB", 8, "Good speed and accuracy", Engine::whisperKit},
        {"openai_whisper-small", "Small", "~1.4 GB", 8, "Handles accents and noise", Engine::whisperKit},
        {"openai_whisper-large-v3_turbo", "Large v3 Turbo", "~1.6 GB", 16, "Near-large accuracy at speed", Engine::whisperKit},
        {"openai_whisper-large-v3", "Large v3", "~6 GB", 16, "Best accuracy, final exports", Engine::whisperKit},
        {"parakeet-tdt-0.6b-v2", "Parakeet 0.6B v2", "~2.6 GB", 8, "English only, fastest", Engine::parakeet},
        {"parakeet-tdt-0.6b-v3", "Parakeet 0.6B v3", "~3 GB", 8, "25 European languages, fast", Engine::parakeet},
    };
    return models;
}

const std::vector<AudioModelManager::ModelInfo>& AudioModelManager::intelModels() {
    // Each id is the stem of its file: "ggml-tiny-q5_1" is stored as "ggml-tiny-q5_1.bin".
    static const std::vector<ModelInfo> models = {
        {"ggml-tiny-q5_1", "Tiny", "~200 MB", 8, "Fastest, best for rough drafts", Engine::whisperCpp},
        {"ggml-base-q5_1", "Base", "~300 MB", 8, "Good speed and accuracy", Engine::whisperCpp},
        {"ggml-small-q5_1", "Small", "~600 MB", 8, "Best accuracy for Intel", Engine::whisperCpp},
    };
    return models;
}

AudioModelManager::ProcessorFamily AudioModelManager::currentProcessorFamily() {
    static const ProcessorFamily family = [] {
        utsname name{};
        if (::uname(&name) == 0) {
            const std::string machine = name.machine;
            // Linux reports "aarch64" and macOS "arm64" for the same architecture. Any other name,
            // or a failed uname(), ends as intel.
            if (machine == "aarch64" || machine == "arm64") {
                return ProcessorFamily::appleSilicon;
            }
        }
        return ProcessorFamily::intel;
    }();
    return family;
}

const std::vector<AudioModelManager::ModelInfo>& AudioModelManager::availableModels(ProcessorFamily family) {
    return family == ProcessorFamily::appleSilicon ? appleSiliconModels() : intelModels();
}

// Searches one family's catalogue, so it doubles as a membership test: "ggml-tiny-q5_1" has an
// engine on intel and none on appleSilicon.
std::optional<AudioModelManager::Engine> AudioModelManager::engine(const std::string& id, ProcessorFamily family) {
    for (const auto& model : availableModels(family)) {
        if (model.id == id) {
            return model.engine;
        }
    }
    return std::nullopt;
}

// Shared by the picker, which disables the other rows, and by the constraint check, which replaces
// the other languages, so the two agree.
const std::set<std::string>& AudioModelManager::parakeetV3Languages() {
    static const std::set<std::string> languages = {"bg", "hr", "cs", "da", "nl", "en", "et", "fi", "fr",
                                                    "de", "el", "hu", "it", "lv", "lt", "mt", "pl", "pt",
                                                    "ro", "sk", "sl", "es", "sv", "ru", "uk"};
    return languages;
}

// No code means automatic detection, which neither Parakeet version accepts, hence false.
bool AudioModelManager::isLanguage(const std::optional<std::string>& code, ParakeetVersion version) {
    if (!code) {
        return false;
    }
    return version == ParakeetVersion::v2 ? *code == "en" : parakeetV3Languages().contains(*code);
}

std::string AudioModelManager::recommendedModelID(ProcessorFamily family, std::uint64_t physicalMemoryBytes) {
    if (family == ProcessorFamily::intel) {
        return "ggml-base-q5_1";
    }
    // 1 << 34 is 16 GiB and 1 << 33 is 8 GiB, both inclusive: 16 GiB gives large-v3, 12 GiB gives
    // small, and anything below 8 GiB gives base.
    if (physicalMemoryBytes >= (1ull << 34)) {
        return "openai_whisper-large-v3";
    }
    if (physicalMemoryBytes >= (1ull << 33)) {
        return "openai_whisper-small";
    }
    return "openai_whisper-base";
}

std::string AudioModelManager::recommendedModelID() {
    return recommendedModelID(currentProcessorFamily(), ProcessInfo::physicalMemoryBytes());
}

const std::map<std::string, std::string>& AudioModelManager::legacyGGMLModelIDs() {
    // The intel catalogue has no large model, so both large ids lead to small, the biggest one it
    // offers.
    static const std::map<std::string, std::string> map = {
        {"tiny-q5_1", "ggml-tiny-q5_1"},           {"base-q5_1", "ggml-base-q5_1"},
        {"small-q5_1", "ggml-small-q5_1"},         {"large-v3-turbo-q5_0", "ggml-small-q5_1"},
        {"large-v3-q5_0", "ggml-small-q5_1"},
    };
    return map;
}

// Maps a stored id to one of this family's naming schemes: "tiny-q5_1" becomes "ggml-tiny-q5_1" on
// intel but "openai_whisper-base" on appleSilicon. Only the prefix is tested, so an id outside the
// catalogue can pass; refreshDownloadedModels() later replaces it.
std::string AudioModelManager::migratedModelID(const std::string& storedID, ProcessorFamily family) {
    if (family == ProcessorFamily::appleSilicon) {
        if (storedID.starts_with("openai_whisper-") || storedID.starts_with("parakeet-")) {
            return storedID;
        }
        return "openai_whisper-base";
    }
    if (storedID.starts_with("ggml-")) {
        return storedID;
    }
    if (auto found = legacyGGMLModelIDs().find(storedID); found != legacyGGMLModelIDs().end()) {
        return found->second;
    }
    return "ggml-base-q5_1";
}

// MARK: - Locations

std::filesystem::path AudioModelManager::ggmlModelsFolder() { return documentsDirectory() / "whisper-models"; }

// The default repository contains a slash and so adds two folder levels. The setting is read at
// each call, so changing it also changes where installed models are looked for.
std::filesystem::path AudioModelManager::coreMLModelFolder(const std::string& id) {
    return documentsDirectory() / "huggingface" / "models" /
           settingOr("com.vantrel.speech.whisperRepository", kDefaultWhisperRepository) / id;
}

// Gives the place a model would have, whether or not it is there. An id outside the catalogue is
// taken as a GGML file: "custom" becomes "custom.bin" in the GGML folder.
std::optional<std::filesystem::path> AudioModelManager::modelURL(const std::string& id, ProcessorFamily family) {
    if (!isSafeModelID(id)) {
        return std::nullopt;
    }
    switch (engine(id, family).value_or(Engine::whisperCpp)) {
    case Engine::whisperKit:
        return coreMLModelFolder(id);
    case Engine::parakeet:
        return SpeechToolkitModels::defaultModelsFolder(id == "parakeet-tdt-0.6b-v2" ? TransducerVersion::v2
                                                                                      : TransducerVersion::v3);
    case Engine::whisperCpp:
        break;
    }
    return ggmlModelsFolder() / (id + ".bin");
}

bool AudioModelManager::isCtcModelInstalled() {
    // Term spotting reads the transducer's own token evidence (ParakeetTermSpotter): whisper.cpp runs
    // no CTC model, so the terms engine is there exactly when a transducer is.
    for (const auto version : {TransducerVersion::v2, TransducerVersion::v3}) {
        if (SpeechToolkitModels::transducerModelsExist(SpeechToolkitModels::defaultModelsFolder(version), version)) {
            return true;
        }
    }
    return false;
}

// MARK: - Instance

std::shared_ptr<AudioModelManager> AudioModelManager::create(ProcessorFamily family, AudioSetupSettings& settings,
                                                             HttpClient client) {
    std::shared_ptr<AudioModelManager> manager(new AudioModelManager(family, settings, std::move(client)));
    // Subscribing before restoring means that an id changed by migration is saved back under its
    // new name.
    manager->observePersistedProperties();
    manager->restoreSettings();
    std::weak_ptr<AudioModelManager> weak = manager;
    // The scan waits for a later turn of the main queue and holds the manager weakly, so a manager
    // dropped before then is not kept alive. Until it has run, the restored selection has not been
    // checked against the disk.
    DispatchQueue::main().async([weak] {
        if (auto strong = weak.lock()) {
            strong->refreshDownloadedModels();
        }
    });
    return manager;
}

AudioModelManager::AudioModelManager(ProcessorFamily family, AudioSetupSettings& settings, HttpClient client)
    : family_(family), settings_(settings), client_(std::move(client)) {}

AudioModelManager::~AudioModelManager() { transferStop_.request_stop(); }

// The callbacks capture a bare this, so their subscriptions are stored in the manager's own
// members.
void AudioModelManager::observePersistedProperties() {
    optionalSubscriptions_.push_back(selectedModel.subscribe([this](const std::optional<std::string>& value) {
        settings_.selectedModel = value;
        settings_.save();
        // Runs after the save because it may change the language and translation flag, which go
        // through their own callbacks and are saved there.
        applyParakeetConstraints();
    }));
    optionalSubscriptions_.push_back(selectedLanguage.subscribe([this](const std::optional<std::string>& value) {
        settings_.selectedLanguage = value;
        settings_.save();
        // English speech needs no translation into English, so this choice clears the flag.
        if (value == "en") {
            translateToEnglish = false;
        }
    }));
    translateSubscription_ = translateToEnglish.subscribe([this](const bool& value) {
        settings_.translateToEnglish = value;
        settings_.save();
    });
    termsSubscription_ = terms.subscribe([this](const std::vector<std::string>& value) {
        settings_.terms = value;
        settings_.save();
    });
}

// The values are copied first because each assignment below triggers a callback that writes into
// the same settings object.
void AudioModelManager::restoreSettings() {
    // The Parakeet rules wait until all four values are back: a stored language the model takes
    // must not be replaced just because the language is restored after the model.
    const auto storedModel = settings_.selectedModel;
    const auto storedLanguage = settings_.selectedLanguage;
    const auto storedTerms = settings_.terms;
    // The flag covers just the assignment of the model, so it relies on the callback running
    // within that assignment.
    selectedModelRestoring_ = true;
    selectedModel = storedModel ? std::optional<std::string>(migratedModelID(*storedModel, family_)) : std::nullopt;
    selectedModelRestoring_ = false;
    selectedLanguage = storedLanguage;
    // Read after the language is assigned, so when "en" has just cleared the flag, the cleared
    // value is what comes back.
    translateToEnglish = settings_.translateToEnglish;
    terms = storedTerms;
    applyParakeetConstraints();
}

// Judged by the id alone, without the processor family.
std::optional<AudioModelManager::ParakeetVersion> AudioModelManager::selectedParakeetVersion() const {
    if (!selectedModel.get()) {
        return std::nullopt;
    }
    return parakeetVersion(*selectedModel.get());
}

bool AudioModelManager::hasParakeetModel() const {
    for (const auto& id : downloadedModels.get()) {
        if (engine(id, family_) == Engine::parakeet) {
            return true;
        }
    }
    return false;
}

// Brings language and translation in line with the selected Parakeet model; other models are left
// alone. Under v3 "de" stays and "ja" becomes "en"; under v2 both become "en", as does automatic
// detection under either.
void AudioModelManager::applyParakeetConstraints() {
    if (selectedModelRestoring_) {
        return;
    }
    const auto version = selectedParakeetVersion();
    if (!version) {
        return;
    }
    if (!isLanguage(selectedLanguage.get(), *version)) {
        selectedLanguage = std::string("en");
    }
    // Needed although choosing "en" clears the flag too: a language that v3 accepts, such as "de",
    // is kept and triggers no such callback. Testing first avoids a needless save.
    if (translateToEnglish.get()) {
        translateToEnglish = false;
    }
}

void AudioModelManager::refreshDownloadedModels() {
    // Starts from the known set and adds to it, so a scan never drops an id; uninstallModel() does
    // that.
    auto installed = downloadedModels.get();
    for (const auto& model : availableModels(family_)) {
        bool present = false;
        switch (model.engine) {
        case Engine::parakeet:
            if (auto version = parakeetVersion(model.id)) {
                const auto toolkit = toolkitVersion(*version);
                present = SpeechToolkitModels::transducerModelsExist(SpeechToolkitModels::defaultModelsFolder(toolkit), toolkit);
            }
            break;
        case Engine::whisperKit:
            // The folder's presence is the whole test, which is why a download must not create it
            // before its file is complete.
            present = existsQuietly(coreMLModelFolder(model.id));
            break;
        case Engine::whisperCpp:
            present = existsQuietly(ggmlModelsFolder() / (model.id + ".bin"));
            break;
        }
        if (present) {
            installed.insert(model.id);
        }
    }
    // Published before the selection is checked, because selectFirstInstalled() reads this
    // property.
    downloadedModels = installed;
    hasCtcModel = isCtcModelInstalled();

    const auto& selected = selectedModel.get();
    // A selection survives if it belongs to this family's catalogue and is installed; anything
    // else is replaced.
    const bool keep = selected && engine(*selected, family_) && downloadedModels.get().contains(*selected);
    if (!keep) {
        selectFirstInstalled();
    }
}

// Follows catalogue order, not size or quality: with Tiny and Small installed, Tiny is chosen.
// With nothing installed the selection is cleared.
void AudioModelManager::selectFirstInstalled() {
    for (const auto& model : availableModels(family_)) {
        if (downloadedModels.get().contains(model.id)) {
            selectedModel = model.id;
            return;
        }
    }
    selectedModel = std::nullopt;
}

void AudioModelManager::uninstallModel(const std::string& id) {
    const auto modelEngine = engine(id, family_);
    if (modelEngine == Engine::whisperKit) {
        removeQuietly(coreMLModelFolder(id));
    } else if (modelEngine == Engine::whisperCpp) {
        removeQuietly(ggmlModelsFolder() / (id + ".bin"));
    } else if (modelEngine == Engine::parakeet) {
        if (auto version = parakeetVersion(id)) {
            removeQuietly(SpeechToolkitModels::defaultModelsFolder(toolkitVersion(*version)));
            // The id must leave the set before hasParakeetModel() reads it, or the model just
            // removed would still count and the shared cache would stay. If the other Parakeet
            // version is installed, the cache is kept.
            auto installed = downloadedModels.get();
            installed.erase(id);
            downloadedModels = installed;
            if (!hasParakeetModel()) {
                removeQuietly(SpeechToolkitModels::defaultCtcCacheFolder());
                hasCtcModel = false;
            }
        }
    }
    // For Parakeet this repeats an erase already done and changes nothing. An id outside the
    // catalogue loses its entry here without any file being touched.
    auto installed = downloadedModels.get();
    installed.erase(id);
    downloadedModels = installed;
    if (selectedModel.get() == id) {
        selectFirstInstalled();
    }
}

// MARK: - Downloads

std::function<void(double)> AudioModelManager::progressSink() {
    // The returned function can be called from the transfer's thread: it posts each fraction to
    // the main queue, where the property is set. The weak reference lets a late report lapse once
    // the manager is gone.
    std::weak_ptr<AudioModelManager> weak = weak_from_this();
    return [weak](double fraction) {
        DispatchQueue::main().async([weak, fraction] {
            if (auto strong = weak.lock()) {
                strong->downloadProgress = fraction;
            }
        });
    };
}

void AudioModelManager::runTransfer(std::function<void(std::stop_token)> work) {
    // A stop request cannot be taken back, so each transfer gets a fresh source. cancelDownload()
    // therefore reaches the transfer started last.
    transferStop_ = std::stop_source();
    auto token = transferStop_.get_token();
    // The transfer holds the manager until it returns; progress deliveries hold it weakly.
    auto self = shared_from_this();
    DispatchQueue::global(DispatchQueue::QualityOfService::userInitiated).async([self, work = std::move(work), token] {
        work(token);
    });
}

// Only asks for a stop. downloadingModel stays set until the running work ends and reaches
// finishDownload().
void AudioModelManager::cancelDownload() { transferStop_.request_stop(); }

void AudioModelManager::recordInstalled(const std::string& id) {
    auto installed = downloadedModels.get();
    installed.insert(id);
    downloadedModels = installed;
    // The first model installed becomes the selection; an existing choice is not overridden by a
    // later download.
    if (!selectedModel.get()) {
        selectedModel = id;
    }
}

// Ends a download whether it succeeded or failed. The completion gets no result, so a caller reads
// downloadedModels to learn it. downloadingModel is cleared first, which lets the completion start
// downloadCtcModel(), as that refuses while a download is marked.
void AudioModelManager::finishDownload(const std::function<void()>& completion) {
    downloadingModel = std::nullopt;
    if (completion) {
        completion();
    }
}

void AudioModelManager::downloadModel(const std::string& id, std::function<void()> completion) {
    downloadingModel = id;
    downloadProgress = 0.0;
    // An unknown id is sent to the whisperKit case, where the second lookup fails and breaks out.
    // It then ends at finishDownload(), so the completion runs even though nothing was fetched.
    switch (engine(id, family_).value_or(Engine::whisperKit)) {
    case Engine::whisperKit:
        if (engine(id, family_)) {
            downloadCoreMLModel(id, std::move(completion));
            return;
        }
        break;  // outside the catalogue
    case Engine::whisperCpp:
        downloadGGMLModel(id, std::move(completion));
        return;
    case Engine::parakeet:
        downloadParakeetModel(id, std::move(completion));
        return;
    }
    finishDownload(completion);
}

void AudioModelManager::downloadCoreMLModel(const std::string& id, std::function<void()> completion) {
    SpeechModelDownload download;
    download.request.url = settingOr("com.vantrel.speech.whisperDownloadBase", kDefaultGGMLBase) + whisperFileName(id);
    // The folder carries the catalogue id, which the scan looks for, while the file inside keeps
    // its GGML name.
    download.destination = coreMLModelFolder(id) / whisperFileName(id);
    // The model's folder is the model: it appears only with the checked file in it.
    download.staging = coreMLModelFolder(id).parent_path() / ("." + id + ".download");
    downloadFile(id, std::move(download), "[AudioModelManager] Whisper download failed: ", std::move(completion));
}

void AudioModelManager::downloadGGMLModel(const std::string& id, std::function<void()> completion) {
    SpeechModelDownload download;
    download.request.url = settingOr("com.vantrel.speech.ggmlDownloadBase", kDefaultGGMLBase) + id + ".bin";
    download.destination = ggmlModelsFolder() / (id + ".bin");
    // The scan looks for the exact name "<id>.bin", so a partial download under this name is not
    // taken for an installed model.
    download.staging = ggmlModelsFolder() / ("." + id + ".bin.download");
    downloadFile(id, std::move(download), "[AudioModelManager] GGML download failed: ", std::move(completion));
}

void AudioModelManager::downloadFile(const std::string& id, SpeechModelDownload download,
                                     const std::string& failurePrefix, std::function<void()> completion) {
    download.request.idleTimeout = std::chrono::seconds(60);
    download.layout = SpeechModelCheck::Layout::whisper;
    const auto onProgress = progressSink();
    auto self = shared_from_this();
    // Everything is captured by value because the work runs after this call has returned.
    runTransfer([self, id, download, failurePrefix, onProgress, completion](std::stop_token stop) {
        bool installed = false;
        try {
            installSpeechModel(
                self->client_, download,
                [&](std::int64_t received, std::optional<std::int64_t> expected) {
                    // An unknown or zero total reports nothing, which also avoids dividing by
                    // zero. With a total, 50 of 200 bytes gives 0.25.
                    if (expected && *expected > 0) {
                        onProgress(static_cast<double>(received) / static_cast<double>(*expected));
                    }
                },
                stop);
            // Reached only if the install did not throw, so a failed transfer never records the
            // model.
            installed = true;
        } catch (const std::exception& e) {
            reportDownloadFailure(failurePrefix, e);
        }
        DispatchQueue::main().async([self, id, installed, completion] {
            // Recording comes before finishing, so the completion already finds the model in the
            // installed set.
            if (installed) {
                self->recordInstalled(id);
            }
            self->finishDownload(completion);
        });
    });
}

void AudioModelManager::downloadParakeetModel(const std::string& id, std::function<void()> completion) {
    const auto version = parakeetVersion(id);
    // An id without a known version still finishes, so the caller's completion is not lost.
    if (!version) {
        finishDownload(completion);
        return;
    }
    // Progress counts the bytes received against the model's known size and stays below 1 until
    // the whole download, terms engine included, is done.
    const auto expectedBytes = *version == ParakeetVersion::v2 ? kParakeetV2Bytes : kParakeetV3Bytes;
    const auto onProgress = progressSink();
    auto self = shared_from_this();
    runTransfer([self, id, version, expectedBytes, onProgress, completion](std::stop_token stop) {
        try {
            SpeechToolkitModels::downloadTransducerModels(
                toolkitVersion(*version), self->client_,
                [&](std::int64_t received, std::optional<std::int64_t>) {
                    // For v2, 1287500000 bytes give 0.5. Receiving more than the fixed size would
                    // pass 1, so the value is capped at 0.99; the total passed to the callback is
                    // ignored.
                    onProgress(std::min(static_cast<double>(received) / static_cast<double>(expectedBytes), 0.99));
                },
                stop);
        } catch (const std::exception& e) {
            reportDownloadFailure("[AudioModelManager] Parakeet download failed: ", e);
            // A failure finishes without recording the model and returns before the success steps
            // below.
            DispatchQueue::main().async([self, completion] { self->finishDownload(completion); });
            return;
        }
        // Three blocks are queued in this order: the model is recorded, the terms engine's state
        // is refreshed, and then the completion runs and can rely on both.
        DispatchQueue::main().async([self, id] {
            self->downloadProgress = 1.0;
            self->recordInstalled(id);
        });
        self->ensureCtcModel();
        DispatchQueue::main().async([self, completion] { self->finishDownload(completion); });
    });
}

// Fetches nothing: it looks again for an installed transducer and publishes the answer on the main
// queue.
void AudioModelManager::ensureCtcModel() {
    auto self = shared_from_this();
    DispatchQueue::main().async([self] { self->hasCtcModel = isCtcModelInstalled(); });
}

void AudioModelManager::downloadCtcModel(const std::string& id, std::function<void()> completion) {
    // While another download is marked, the call is dropped and its completion does not run.
    if (downloadingModel.get()) {
        return;
    }
    downloadingModel = id;
    downloadProgress = 0.0;
    auto self = shared_from_this();
    // The stop token is unused, as the work is just a check of the disk. The id serves to mark
    // what is in progress.
    runTransfer([self, completion](std::stop_token) {
        self->ensureCtcModel();
        DispatchQueue::main().async([self, completion] { self->finishDownload(completion); });
    });
}

}  // namespace vantrel
