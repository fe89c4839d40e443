/*
 * Tests the manager of speech models: catalogues and id rules for two processor families, the
 * settings it stores, detection of installed files, removal and download. Most tests open a
 * sandbox first, then create settings and a manager, and drain the main queue so that detection
 * has run. Downloads go to a local HTTP server whose address is placed in the user defaults; their
 * completion is awaited by running the main queue. The observable properties of the manager, its
 * stored settings and the files on disk are then compared. Server handlers run on other threads,
 * hence the atomics.
 */
#include "Vantrel_Quen_FCP/SpeechModels/AudioModelManager.hpp"

#include "Platform/Foundation/DispatchQueue.hpp"
#include "Platform/Foundation/FileLocations.hpp"
#include "Platform/Foundation/Logger.hpp"
#include "Platform/Foundation/UserDefaults.hpp"
#include "Platform/Speech/RandomWeightModels.hpp"
#include "Platform/Speech/SpeechToolkitModels.hpp"
#include "tests/Support/LocalHttpServer.hpp"
#include "tests/Support/TemporaryFolder.hpp"
#include "tests/Vantrel_Quen_FCP/ConsoleCapture.hpp"
#include "tests/Vantrel_Quen_FCP/SpeechModelSandbox.hpp"

#include <atomic>
#include <fstream>
#include <iterator>
#include <thread>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sstream>

using namespace vantrel;
using namespace std::chrono_literals;
using vantrel::testing::ConsoleCapture;
using vantrel::testing::LocalHttpServer;
using vantrel::testing::ScopedEnvironment;
using vantrel::testing::TemporaryFolder;
using Family = AudioModelManager::ProcessorFamily;
using Version = AudioModelManager::ParakeetVersion;
using Ids = std::set<std::string>;

namespace {

using Sandbox = vantrel::testing::SpeechModelSandbox;
using vantrel::testing::startManager;

// Puts a small placeholder file where the toolkit expects the transducer. Its bytes are no real
// model, which is enough for detection but not for a download. A sandbox must be alive, or the
// file lands in the user's own data folder.
void installParakeet(Version version) {
    const auto toolkit = version == Version::v2 ? SpeechToolkitModels::TransducerVersion::v2
                                                : SpeechToolkitModels::TransducerVersion::v3;
    Sandbox::touch(SpeechToolkitModels::defaultModelsFolder(toolkit) / SpeechToolkitModels::transducerModelFileName(toolkit));
}

}  // namespace

TEST(AudioModelManager, CataloguesFollowTheProcessor) {
    EXPECT_EQ(AudioModelManager::availableModels(Family::appleSilicon).size(), 7u);
    // Checks a position as well as an id, because the order of the catalogue matters: it decides
    // which installed model is picked when a selection is lost.
    EXPECT_EQ(AudioModelManager::availableModels(Family::appleSilicon)[3].id, "openai_whisper-large-v3_turbo");
    EXPECT_EQ(AudioModelManager::availableModels(Family::intel).size(), 3u);
    EXPECT_EQ(AudioModelManager::engine("parakeet-tdt-0.6b-v3", Family::appleSilicon), AudioModelManager::Engine::parakeet);
    // An id is looked up in the catalogue of the given processor, so a Parakeet id has no engine
    // on Intel.
    EXPECT_EQ(AudioModelManager::engine("parakeet-tdt-0.6b-v3", Family::intel), std::nullopt);
}

TEST(AudioModelManager, MigratesStoredIDsIntoTheProcessorsFamily) {
    // Ids of the other family are mapped to a smaller or equal model: openai_whisper-small becomes
    // ggml-base-q5_1 on Intel, and both large ids become ggml-small-q5_1. A short old id such as
    // tiny-q5_1 gains its prefix. Ids already in the family's form are returned unchanged, even an
    // unknown one like ggml-unknown.
    struct Case {
        const char* stored;
        Family family;
        const char* expected;
    };
    const Case cases[] = {
        {"openai_whisper-small", Family::intel, "ggml-base-q5_1"},
        {"large-v3-q5_0", Family::intel, "ggml-small-q5_1"},
        {"large-v3-turbo-q5_0", Family::intel, "ggml-small-q5_1"},
        {"tiny-q5_1", Family::intel, "ggml-tiny-q5_1"},
        {"ggml-unknown", Family::intel, "ggml-unknown"},
        {"ggml-base-q5_1", Family::appleSilicon, "openai_whisper-base"},
        {"openai_whisper-medium", Family::appleSilicon, "openai_whisper-medium"},
        {"parakeet-tdt-0.6b-v2", Family::appleSilicon, "parakeet-tdt-0.6b-v2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        EXPECT_EQ(AudioModelManager::migratedModelID(c.stored, c.family), c.expected);
    }
}

TEST(AudioModelManager, RecommendsByProcessorAndMemory) {
    constexpr std::uint64_t GiB = 1ull << 30;
    EXPECT_EQ(AudioModelManager::recommendedModelID(Family::intel, 64 * GiB), "ggml-base-q5_1");
    // The limits are inclusive at the lower end: one byte below 8 GiB still gives the base model,
    // exactly 8 GiB gives small and 16 GiB gives large-v3. Intel gets the base model even with 64
    // GiB.
    EXPECT_EQ(AudioModelManager::recommendedModelID(Family::appleSilicon, 8 * GiB - 1), "openai_whisper-base");
    EXPECT_EQ(AudioModelManager::recommendedModelID(Family::appleSilicon, 8 * GiB), "openai_whisper-small");
    EXPECT_EQ(AudioModelManager::recommendedModelID(Family::appleSilicon, 16 * GiB), "openai_whisper-large-v3");
}

TEST(AudioModelManager, ParakeetLanguageRules) {
    EXPECT_TRUE(AudioModelManager::isLanguage("en", Version::v2));
    EXPECT_FALSE(AudioModelManager::isLanguage("de", Version::v2));
    EXPECT_TRUE(AudioModelManager::isLanguage("uk", Version::v3));
    EXPECT_FALSE(AudioModelManager::isLanguage("ja", Version::v3));
    // No language, which stands for automatic detection, is not accepted by Parakeet. That is why
    // selecting such a model has to put a language in place.
    EXPECT_FALSE(AudioModelManager::isLanguage(std::nullopt, Version::v3));
    EXPECT_EQ(AudioModelManager::parakeetV3Languages().size(), 25u);
}

TEST(AudioModelManager, SelectingParakeetConstrainsLanguageAndTranslation) {
    struct Case {
        const char* model;
        std::optional<std::string> language;
        std::optional<std::string> expectedLanguage;
    };
    const Case cases[] = {
        {"parakeet-tdt-0.6b-v2", "de", "en"},
        {"parakeet-tdt-0.6b-v2", std::nullopt, "en"},
        {"parakeet-tdt-0.6b-v3", "de", "de"},
        {"parakeet-tdt-0.6b-v3", "ja", "en"},
        {"openai_whisper-small", "ja", "ja"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.model) + " " + c.language.value_or("none"));
        // A new sandbox for each case keeps the settings stored by the previous one from being
        // restored.
        Sandbox sandbox;
        AudioSetupSettings settings;
        auto manager = startManager(Family::appleSilicon, settings);
        // Language and translation are set before the model, since it is the change of model that
        // applies the rules. For v3, "de" survives and "ja" falls back to "en"; the Whisper model
        // leaves both settings alone.
        manager->selectedLanguage = c.language;
        manager->translateToEnglish = true;
        manager->selectedModel = std::string(c.model);
        EXPECT_EQ(manager->selectedLanguage.get(), c.expectedLanguage);
        const bool parakeet = std::string(c.model).starts_with("parakeet");
        EXPECT_EQ(manager->translateToEnglish.get(), !parakeet);
        // The settings file is read back without any explicit save: a change to the manager is
        // written at once, including the ones the rules made on their own.
        EXPECT_EQ(sandbox.storedSettings()["selectedModel"], c.model);
        EXPECT_EQ(sandbox.storedSettings()["translateToEnglish"], !parakeet);
    }
}

TEST(AudioModelManager, EnglishTurnsTranslationOffWithAnyModel) {
    Sandbox sandbox;
    AudioSetupSettings settings;
    auto manager = startManager(Family::intel, settings);
    manager->translateToEnglish = true;
    manager->selectedLanguage = std::string("de");
    // German leaves translation on, so the later switch-off comes from choosing English and not
    // from setting a language as such.
    EXPECT_TRUE(manager->translateToEnglish.get());
    manager->selectedLanguage = std::string("en");
    EXPECT_FALSE(manager->translateToEnglish.get());
    EXPECT_EQ(sandbox.storedSettings()["translateToEnglish"], false);
}

TEST(AudioModelManager, CreationRestoresSettingsThenAppliesTheModelsRules) {
    struct Case {
        const char* stored;
        const char* expectedLanguage;
    };
    const Case cases[] = {
        {R"({"selectedModel":"parakeet-tdt-0.6b-v3","selectedLanguage":"de","translateToEnglish":true,"hotWords":["x"]})", "de"},
        {R"({"selectedModel":"parakeet-tdt-0.6b-v2","selectedLanguage":"de","translateToEnglish":true,"hotWords":["x"]})", "en"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        Sandbox sandbox;
        // The stored file and the models must exist before the manager starts. With both Parakeet
        // versions installed, detection has no reason to move the stored selection to another
        // model.
        sandbox.storeSettings(c.stored);
        installParakeet(Version::v2);
        installParakeet(Version::v3);
        AudioSetupSettings settings;
        auto manager = startManager(Family::appleSilicon, settings);
        EXPECT_EQ(manager->selectedLanguage.get(), c.expectedLanguage);
        // The stored value is true in both cases, yet Parakeet does not translate, so the rules
        // override it after the restore.
        EXPECT_FALSE(manager->translateToEnglish.get());
        // The words stored under "hotWords" come back as the manager's terms.
        EXPECT_EQ(manager->terms.get(), std::vector<std::string>{"x"});
    }
}

TEST(AudioModelManager, DetectionFindsInstalledModelsAndRepairsTheSelection) {
    Sandbox sandbox;
    // An id of the other family on purpose: on Intel it migrates to ggml-base-q5_1 before any file
    // is looked for.
    sandbox.storeSettings(R"({"selectedModel":"openai_whisper-small"})");
    Sandbox::touch(AudioModelManager::ggmlModelsFolder() / "ggml-small-q5_1.bin");
    Sandbox::touch(AudioModelManager::ggmlModelsFolder() / "ggml-base-q5_1.bin");
    AudioSetupSettings settings;
    // Calls create directly instead of startManager, which would drain the queue and hide the
    // state before detection.
    auto manager = AudioModelManager::create(Family::intel, settings);
    // Before the detection runs the migrated id is shown; afterwards the first installed row.
    EXPECT_EQ(manager->selectedModel.get(), "ggml-base-q5_1");
    EXPECT_TRUE(manager->downloadedModels.get().empty());
    drainMainQueue();
    EXPECT_EQ(manager->downloadedModels.get(), (Ids{"ggml-base-q5_1", "ggml-small-q5_1"}));
    EXPECT_EQ(manager->selectedModel.get(), "ggml-base-q5_1");

    // An empty Whisper model folder counts as installed.
    Sandbox other;
    // The new sandbox has its own data folder, so the GGML files made above are not found there.
    std::filesystem::create_directories(AudioModelManager::coreMLModelFolder("openai_whisper-large-v3"));
    AudioSetupSettings otherSettings;
    auto arm = startManager(Family::appleSilicon, otherSettings);
    EXPECT_EQ(arm->downloadedModels.get(), Ids{"openai_whisper-large-v3"});
    // Nothing was stored as selected here, so detection selects the one installed model.
    EXPECT_EQ(arm->selectedModel.get(), "openai_whisper-large-v3");
}

TEST(AudioModelManager, UninstallSelectsFirstInstalledRowAndRemovesCtcWithLastParakeet) {
    Sandbox sandbox;
    std::filesystem::create_directories(AudioModelManager::coreMLModelFolder("openai_whisper-small"));
    installParakeet(Version::v2);
    installParakeet(Version::v3);
    // Stands in for a separately stored terms engine, so that the test can see when its folder is
    // removed.
    Sandbox::touch(SpeechToolkitModels::defaultCtcCacheFolder() / "ctc.bin");
    AudioSetupSettings settings;
    auto manager = startManager(Family::appleSilicon, settings);
    EXPECT_TRUE(manager->hasCtcModel.get());
    manager->selectedModel = std::string("parakeet-tdt-0.6b-v3");

    manager->uninstallModel("parakeet-tdt-0.6b-v3");
    // Whisper small is chosen although Parakeet v2 is also still installed: the first installed
    // row of the catalogue wins, not the nearest relative of the removed model.
    EXPECT_EQ(manager->selectedModel.get(), "openai_whisper-small");
    EXPECT_TRUE(manager->hasCtcModel.get()) << "v2 still needs the terms engine";
    EXPECT_TRUE(std::filesystem::exists(SpeechToolkitModels::defaultCtcCacheFolder()));

    // With the last Parakeet model gone nothing uses the terms engine, so its folder is deleted
    // and the flag cleared.
    manager->uninstallModel("parakeet-tdt-0.6b-v2");
    EXPECT_FALSE(manager->hasCtcModel.get());
    EXPECT_FALSE(std::filesystem::exists(SpeechToolkitModels::defaultCtcCacheFolder()));
    EXPECT_EQ(manager->downloadedModels.get(), Ids{"openai_whisper-small"});
}

TEST(AudioModelManager, ModelLocationsStayInsideTheModelsFolders) {
    Sandbox sandbox;
    // The catalogue is not consulted: an unknown id still gets a location, with the suffix .bin on
    // Intel and a folder on Apple silicon.
    EXPECT_EQ(AudioModelManager::modelURL("not-in-catalogue", Family::intel),
              AudioModelManager::ggmlModelsFolder() / "not-in-catalogue.bin");
    // An id containing a path separator gets no location at all. This covers ids that would climb
    // out of the models folder, and also "a/b", which would stay below it.
    EXPECT_EQ(AudioModelManager::modelURL("../../.bashrc", Family::intel), std::nullopt);
    EXPECT_EQ(AudioModelManager::modelURL("a/b", Family::intel), std::nullopt);
    EXPECT_EQ(AudioModelManager::modelURL("openai_whisper-tiny", Family::appleSilicon),
              AudioModelManager::coreMLModelFolder("openai_whisper-tiny"));
}

namespace {

// Lets a writer function create a model in a temporary folder and returns the file's bytes. The
// parameter is a plain function pointer, so the lambdas passed in must not capture anything. The
// result is complete before the folder is destroyed.
std::string tinyModelBytes(void (*write)(const std::filesystem::path&)) {
    TemporaryFolder folder;
    write(folder / "model.bin");
    std::ifstream in(folder / "model.bin", std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Serves GGML model files; "ggml-tiny-q5_1.bin" is missing, "ggml-small-q5_1.bin" trickles out
// until the test releases it.
struct ModelServer {
    LocalHttpServer http;
    std::string modelBytes = tinyModelBytes([](const std::filesystem::path& file) { writeTinyWhisperModel(file); });
    // Shared between the server's handler thread and the test: the handler sets slowStarted, and
    // the test or the destructor sets releaseSlow.
    std::atomic<bool> releaseSlow = false;
    std::atomic<bool> slowStarted = false;

    ModelServer() {
        http.server().Get("/models/ggml-base-q5_1.bin", [this](const httplib::Request&, httplib::Response& response) {
            response.set_content(modelBytes, "application/octet-stream");
        });
        http.server().Get("/models/ggml-small-q5_1.bin", [this](const httplib::Request&, httplib::Response& response) {
            // Announces 1 << 20 = 1048576 bytes but sends 1024. The first call, at offset 0,
            // writes those and returns true; the next waits for releaseSlow and then returns
            // false, which breaks the transfer off. This download can therefore never complete.
            response.set_content_provider(1 << 20, "application/octet-stream",
                                          [this](size_t offset, size_t, httplib::DataSink& sink) {
                                              slowStarted = true;
                                              if (offset == 0) {
                                                  sink.write(modelBytes.data(), 1024);
                                                  return true;
                                              }
                                              while (!releaseSlow) {
                                                  std::this_thread::sleep_for(5ms);
                                              }
                                              return false;
                                          });
        });
        http.start();
        // The manager appends the file name to this base, so the slash at the end is needed to
        // reach /models/ggml-base-q5_1.bin.
        UserDefaults::standard().set("com.vantrel.speech.ggmlDownloadBase", http.baseURL() + "/models/");
    }
    ~ModelServer() {
        // Set before the members are destroyed, because a handler still waiting in its loop would
        // otherwise never return and the server could not finish.
        releaseSlow = true;
        // Later tests must not be sent to a server that has gone.
        UserDefaults::standard().remove("com.vantrel.speech.ggmlDownloadBase");
    }
};

// True means that the completion ran within 30 seconds, not that a model was installed: it also
// runs after an error or a cancellation. Callers have to check the manager's state for the
// outcome.
bool downloadAndWait(AudioModelManager& manager, const std::string& id) {
    bool finished = false;
    manager.downloadModel(id, [&] { finished = true; });
    return runMainQueueUntil([&] { return finished; }, 30s);
}

}  // namespace

TEST(AudioModelManager, DownloadsGGMLModelWithProgressAndSelectsIt) {
    Sandbox sandbox;
    ModelServer server;
    AudioSetupSettings settings;
    auto manager = startManager(Family::intel, settings);
    std::vector<double> progress;
    // Subscribed before the download starts, so that the initial 0.0 is recorded too.
    auto subscription = manager->downloadProgress.subscribe([&](const double& value) { progress.push_back(value); });
    std::vector<std::optional<std::string>> downloading;
    auto downloadingSubscription =
        manager->downloadingModel.subscribe([&](const std::optional<std::string>& id) { downloading.push_back(id); });

    ASSERT_TRUE(downloadAndWait(*manager, "ggml-base-q5_1"));
    // Exactly two changes, the id at the start and none at the end. Subscribing does not deliver
    // the current value, or the list would begin with an empty entry.
    EXPECT_EQ(downloading, (std::vector<std::optional<std::string>>{"ggml-base-q5_1", std::nullopt}));
    EXPECT_EQ(progress.front(), 0.0);
    EXPECT_EQ(progress.back(), 1.0);
    // Progress may repeat a value but must not fall back.
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_EQ(manager->downloadedModels.get(), Ids{"ggml-base-q5_1"});
    EXPECT_EQ(manager->selectedModel.get(), "ggml-base-q5_1");
    // The installed file has the full length of the body the server sent.
    EXPECT_EQ(std::filesystem::file_size(AudioModelManager::ggmlModelsFolder() / "ggml-base-q5_1.bin"),
              server.modelBytes.size());
}

TEST(AudioModelManager, FailedOrCancelledDownloadInstallsNothing) {
    Sandbox sandbox;
    ModelServer server;
    AudioSetupSettings settings;
    auto manager = startManager(Family::intel, settings);

    {
        // The failure is a line on standard output, with the other console lines of the tool.
        ConsoleCapture console;
        ASSERT_TRUE(downloadAndWait(*manager, "ggml-tiny-q5_1"));  // the server answers 404
        EXPECT_FALSE(std::filesystem::exists(AudioModelManager::ggmlModelsFolder() / "ggml-tiny-q5_1.bin"));
        // One failure gives exactly one console line. The capture ends with this block, so the
        // cancelled download below is not part of the count.
        ASSERT_EQ(console.lines().size(), 1u);
        EXPECT_TRUE(console.lines()[0].starts_with("[AudioModelManager] GGML download failed: ")) << console.lines()[0];
    }

    bool finished = false;
    manager->downloadModel("ggml-small-q5_1", [&] { finished = true; });
    // Waits until the server is sending, so that the cancellation meets a transfer in progress and
    // not one that has yet to begin.
    ASSERT_TRUE(runMainQueueUntil([&] { return server.slowStarted.load(); }, 30s));
    manager->cancelDownload();
    // The completion is called after a cancellation as well; without it the caller would wait
    // forever.
    ASSERT_TRUE(runMainQueueUntil([&] { return finished; }, 30s));
    EXPECT_TRUE(manager->downloadedModels.get().empty());
    EXPECT_EQ(manager->selectedModel.get(), std::nullopt);
    EXPECT_EQ(manager->downloadingModel.get(), std::nullopt);
    std::vector<std::filesystem::path> leftovers;
    // Iterating throws if the folder does not exist, so this also relies on the attempted
    // downloads having created it.
    for (const auto& entry : std::filesystem::directory_iterator(AudioModelManager::ggmlModelsFolder())) {
        leftovers.push_back(entry.path());
    }
    // The message is evaluated only when the check fails, so front() is not called on an empty
    // list.
    EXPECT_TRUE(leftovers.empty()) << leftovers.front();
}

// Whatever a server sends with a 200 answer is checked before it counts as installed: a sign-in
// page, a body cut off without a length to tell, a model of the other engine. None is installed,
// nothing of it stays, and the line says the server sent something that is not a speech model.
TEST(AudioModelManager, ADownloadThatIsNoSpeechModelIsNotInstalled) {
    Sandbox sandbox;
    LocalHttpServer http;
    const std::string model = tinyModelBytes([](const std::filesystem::path& file) { writeTinyWhisperModel(file); });
    struct Case {
        const char* name;
        std::string body;
        // Tells the handler whether to announce the length of the body. Without it the client
        // cannot notice from the byte count that something is missing.
        bool withLength;
    };
    const Case cases[] = {
        {"a sign-in page", "<html><body>Sign in</body></html>", true},
        {"a body cut off at 45 % without a length", model.substr(0, model.size() * 45 / 100), false},
        {"a transducer where a Whisper model belongs",
         tinyModelBytes([](const std::filesystem::path& file) { writeTinyParakeetModel(file); }), true},
    };
    // The handler reads the current case through this pointer. It is set before each download, and
    // downloadAndWait ends the transfer before the loop moves on.
    const Case* serving = nullptr;
    http.server().Get("/models/ggml-base-q5_1.bin", [&](const httplib::Request&, httplib::Response& response) {
        if (serving->withLength) {
            response.set_content(serving->body, "application/octet-stream");
        } else {
            // A chunked answer carries no total length. The first call sends the whole body at
            // offset 0 and the second ends the stream properly, so for HTTP the cut-off model
            // looks complete and only a check of the content can reject it.
            response.set_chunked_content_provider("application/octet-stream",
                                                  [&](size_t offset, httplib::DataSink& sink) {
                                                      if (offset == 0) {
                                                          sink.write(serving->body.data(), serving->body.size());
                                                      } else {
                                                          sink.done();
                                                      }
                                                      return true;
                                                  });
        }
    });
    http.start();
    UserDefaults::standard().set("com.vantrel.speech.ggmlDownloadBase", http.baseURL() + "/models/");
    AudioSetupSettings settings;
    auto manager = startManager(Family::intel, settings);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        serving = &c;
        ConsoleCapture console;
        ASSERT_TRUE(downloadAndWait(*manager, "ggml-base-q5_1"));
        EXPECT_EQ(console.lines(), std::vector<std::string>{"[AudioModelManager] GGML download failed: The server sent "
                                                            "something that is not a speech model, so nothing was "
                                                            "installed."});
        EXPECT_TRUE(manager->downloadedModels.get().empty());
        EXPECT_EQ(manager->selectedModel.get(), std::nullopt);
        std::error_code missing;
        // Either an empty folder or a missing one is fine. For a missing folder is_empty returns
        // false and sets the error code, which makes the second operand true.
        EXPECT_TRUE(std::filesystem::is_empty(AudioModelManager::ggmlModelsFolder(), missing) || missing);
        // Looks at the disk again, as a new start would, to show that no rejected file was left
        // where detection finds it.
        manager->refreshDownloadedModels();
        EXPECT_TRUE(manager->downloadedModels.get().empty()) << "a later start would take it for installed";
    }
    UserDefaults::standard().remove("com.vantrel.speech.ggmlDownloadBase");
}

// Two managers, as of two processes, downloading one model at once take turns: the second finds
// the model the first installed and fetches nothing more.
TEST(AudioModelManager, TwoDownloadsOfOneModelTakeTurns) {
    Sandbox sandbox;
    LocalHttpServer http;
    const std::string model = tinyModelBytes([](const std::filesystem::path& file) { writeTinyWhisperModel(file); });
    std::atomic<int> requests = 0;
    std::atomic<bool> release = false;
    http.server().Get("/models/ggml-tiny-q5_1.bin", [&](const httplib::Request&, httplib::Response& response) {
        // Counted before the wait, so the test can see that the first transfer has begun while it
        // is still held open.
        ++requests;
        while (!release) {
            std::this_thread::sleep_for(5ms);  // holds the first transfer open until both have started
        }
        response.set_content(model, "application/octet-stream");
    });
    http.start();
    UserDefaults::standard().set("com.vantrel.speech.ggmlDownloadBase", http.baseURL() + "/models/");
    // Each manager has its own settings object, but both use the same models folder of the
    // sandbox, which is where they meet.
    AudioSetupSettings settingsA, settingsB;
    auto first = startManager(Family::intel, settingsA);
    auto second = startManager(Family::intel, settingsB);
    int finished = 0;
    first->downloadModel("ggml-tiny-q5_1", [&] { ++finished; });
    // The second download must start while the first is still open; otherwise it would merely find
    // a finished model and never have to wait its turn.
    ASSERT_TRUE(runMainQueueUntil([&] { return requests.load() == 1; }, 30s));
    second->downloadModel("ggml-tiny-q5_1", [&] { ++finished; });
    release = true;
    ASSERT_TRUE(runMainQueueUntil([&] { return finished == 2; }, 30s));
    // Both completions have run after one request: the second manager took over the installed file
    // and still reports it as downloaded.
    EXPECT_EQ(requests.load(), 1);
    EXPECT_EQ(first->downloadedModels.get(), Ids{"ggml-tiny-q5_1"});
    EXPECT_EQ(second->downloadedModels.get(), Ids{"ggml-tiny-q5_1"});
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(AudioModelManager::ggmlModelsFolder())) {
        names.push_back(entry.path().filename().string());
    }
    // Nothing besides the model remains in the folder, so no partial or helper file of either
    // download is left there.
    EXPECT_EQ(names, std::vector<std::string>{"ggml-tiny-q5_1.bin"});
    UserDefaults::standard().remove("com.vantrel.speech.ggmlDownloadBase");
}

// The terms engine of the Parakeet path is the transducer's own evidence: a Parakeet download
// fetches the transducer alone, and the terms engine is there with it.
TEST(AudioModelManager, ParakeetDownloadBringsTheTermsEngine) {
    Sandbox sandbox;
    LocalHttpServer http;
    const std::string modelBytes = tinyModelBytes([](const std::filesystem::path& file) { writeTinyParakeetModel(file); });
    std::atomic<int> requests = 0;
    const std::string file = SpeechToolkitModels::transducerModelFileName(SpeechToolkitModels::TransducerVersion::v3);
    // The pattern catches all paths below /toolkit/, so any further file the manager asked for
    // would be counted and answered with 404. The first capture group is the file name.
    http.server().Get(R"(/toolkit/(.*))", [&](const httplib::Request& request, httplib::Response& response) {
        ++requests;
        if (request.matches[1] == file) {
            response.set_content(modelBytes, "application/octet-stream");
        } else {
            response.status = 404;
        }
    });
    http.start();
    UserDefaults::standard().set("com.vantrel.speech.parakeetDownloadBase", http.baseURL() + "/toolkit/");

    AudioSetupSettings settings;
    auto manager = startManager(Family::appleSilicon, settings);
    EXPECT_FALSE(manager->hasCtcModel.get());
    // Japanese is outside the languages of v3. The finished download selects the model, and that
    // selection then moves the language to English.
    manager->selectedLanguage = std::string("ja");
    std::vector<double> progress;
    auto subscription = manager->downloadProgress.subscribe([&](const double& value) { progress.push_back(value); });
    EXPECT_TRUE(downloadAndWait(*manager, "parakeet-tdt-0.6b-v3"));

    EXPECT_EQ(manager->downloadedModels.get(), Ids{"parakeet-tdt-0.6b-v3"});
    EXPECT_EQ(manager->selectedModel.get(), "parakeet-tdt-0.6b-v3");
    EXPECT_EQ(manager->selectedLanguage.get(), "en") << "the selection follows the model's rules";
    EXPECT_TRUE(manager->hasCtcModel.get());
    EXPECT_EQ(requests.load(), 1);
    // The flag is true although the separate folder does not exist, so the terms engine does not
    // depend on files of its own here.
    EXPECT_FALSE(std::filesystem::exists(SpeechToolkitModels::defaultCtcCacheFolder()));
    EXPECT_EQ(progress.back(), 1.0);
    for (std::size_t i = 0; i + 1 < progress.size(); ++i) {
        // Values before the last stay at or below 0.99; 1.0 is kept for the final report. Writing
        // i + 1 < size avoids the unsigned underflow that size - 1 would have on an empty list.
        EXPECT_LE(progress[i], 0.99);
    }
    // Removed by hand, because the default would otherwise send later Parakeet downloads to this
    // server.
    UserDefaults::standard().remove("com.vantrel.speech.parakeetDownloadBase");
}
