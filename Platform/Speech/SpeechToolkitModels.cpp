/*
 * Works out where transducer models live on disk and where they are fetched from, then passes both
 * to installSpeechModel. Folder, file name and URL all build on the version's repository name, so
 * a finished download lands where transducerModelsExist looks when given the default folder.
 */
#include "Platform/Speech/SpeechToolkitModels.hpp"

#include "Platform/Foundation/FileLocations.hpp"
#include "Platform/Foundation/UserDefaults.hpp"
#include "Platform/Speech/SpeechModelDownload.hpp"

namespace vantrel::SpeechToolkitModels {

namespace {

constexpr const char* kDefaultParakeetBase = "https://huggingface.co/ggml-org/parakeet-GGUF/resolve/main/";

// An unset key and an empty value both give the fallback.
std::string settingOr(const char* key, const char* fallback) {
    auto value = UserDefaults::standard().string(key);
    return value && !value->empty() ? *value : std::string(fallback);
}

}  // namespace

std::filesystem::path toolkitFolder() { return applicationSupportDirectory() / "vantrel" / "SpeechToolkit"; }

// Any version but v2 gets the v3 name. Changing a name makes models already installed under it
// look absent.
std::string repositoryName(TransducerVersion version) {
    return version == TransducerVersion::v2 ? "parakeet-tdt-0.6b-v2" : "parakeet-tdt-0.6b-v3";
}

std::filesystem::path defaultModelsFolder(TransducerVersion version) {
    return toolkitFolder() / "Models" / repositoryName(version);
}

std::string transducerModelFileName(TransducerVersion version) { return "ggml-" + repositoryName(version) + "-q8_0.bin"; }

// Tests only for a non-empty file, not its contents; a missing file sets `error` and gives false
// instead of throwing.
bool transducerModelsExist(const std::filesystem::path& folder, TransducerVersion version) {
    std::error_code error;
    const auto size = std::filesystem::file_size(folder / transducerModelFileName(version), error);
    return !error && size > 0;
}

std::filesystem::path defaultCtcCacheFolder() { return toolkitFolder() / "Cache" / "parakeet-ctc-110m"; }

std::string parakeetDownloadBase() { return settingOr("com.vantrel.speech.parakeetDownloadBase", kDefaultParakeetBase); }

void downloadTransducerModels(TransducerVersion version, const HttpClient& client, const HttpDownloadProgress& onProgress,
                              std::stop_token stop) {
    SpeechModelDownload download;
    // Joined without a separator, so a configured base must end in a slash.
    download.request.url = parakeetDownloadBase() + transducerModelFileName(version);
    download.request.idleTimeout = std::chrono::seconds(60);
    download.destination = defaultModelsFolder(version) / transducerModelFileName(version);
    // Sharing the destination's folder lets the rename stay on one file system, and the different
    // name, such as ".ggml-parakeet-tdt-0.6b-v2-q8_0.bin.download", keeps a partial file from
    // passing transducerModelsExist.
    download.staging = defaultModelsFolder(version) / ("." + transducerModelFileName(version) + ".download");
    download.layout = SpeechModelCheck::Layout::parakeetTransducer;
    installSpeechModel(client, download, onProgress, stop);
}

}  // namespace vantrel::SpeechToolkitModels
