#include "Platform/Speech/SpeechToolkitModels.hpp"

#include "Platform/Foundation/FileLocations.hpp"
#include "Platform/Foundation/UserDefaults.hpp"

namespace vantrel::SpeechToolkitModels {

namespace {

constexpr const char* kDefaultParakeetBase = "https://huggingface.co/ggml-org/parakeet-GGUF/resolve/main/";
constexpr const char* kDefaultCtcURL =
    "https://huggingface.co/ggml-org/parakeet-GGUF/resolve/main/ggml-parakeet-ctc-110m-q8_0.bin";
constexpr const char* kCtcFileName = "ggml-parakeet-ctc-110m.bin";

std::string settingOr(const char* key, const char* fallback) {
    auto value = UserDefaults::standard().string(key);
    return value && !value->empty() ? *value : std::string(fallback);
}

}  // namespace

std::filesystem::path toolkitFolder() { return applicationSupportDirectory() / "vantrel" / "SpeechToolkit"; }

std::string repositoryName(TransducerVersion version) {
    return version == TransducerVersion::v2 ? "parakeet-tdt-0.6b-v2" : "parakeet-tdt-0.6b-v3";
}

std::filesystem::path defaultModelsFolder(TransducerVersion version) {
    return toolkitFolder() / "Models" / repositoryName(version);
}

std::string transducerModelFileName(TransducerVersion version) { return "ggml-" + repositoryName(version) + "-q8_0.bin"; }

bool transducerModelsExist(const std::filesystem::path& folder, TransducerVersion version) {
    std::error_code error;
    const auto size = std::filesystem::file_size(folder / transducerModelFileName(version), error);
    return !error && size > 0;
}

std::filesystem::path defaultCtcCacheFolder() { return toolkitFolder() / "Cache" / "parakeet-ctc-110m"; }

std::string parakeetDownloadBase() { return settingOr("com.vantrel.speech.parakeetDownloadBase", kDefaultParakeetBase); }

std::string ctcModelURL() { return settingOr("com.vantrel.speech.ctcModelURL", kDefaultCtcURL); }

void downloadTransducerModels(TransducerVersion version, const HttpClient& client, const HttpDownloadProgress& onProgress,
                              std::stop_token stop) {
    HttpRequest request;
    request.url = parakeetDownloadBase() + transducerModelFileName(version);
    request.idleTimeout = std::chrono::seconds(60);
    client.download(request, defaultModelsFolder(version) / transducerModelFileName(version), onProgress, stop);
}

void downloadCtcModel(const HttpClient& client, std::stop_token stop) {
    HttpRequest request;
    request.url = ctcModelURL();
    request.idleTimeout = std::chrono::seconds(60);
    client.download(request, defaultCtcCacheFolder() / kCtcFileName, {}, stop);
}

}  // namespace vantrel::SpeechToolkitModels
