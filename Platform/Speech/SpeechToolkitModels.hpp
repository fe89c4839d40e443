#pragma once

#include "Platform/Net/HttpClient.hpp"

#include <filesystem>
#include <stop_token>
#include <string>

namespace vantrel {

// Where the on-device speech toolkit keeps its models, and how it fetches them. Here the toolkit's
// transducer (Parakeet) and CTC keyword models are GGML files that whisper.cpp's engines load.
//
// Everything lives below "<data>/vantrel/SpeechToolkit" (XDG_DATA_HOME): one folder per transducer
// repository under "Models", and the CTC model's cache folder under "Cache". Where the files come
// from are user defaults (standard domain), so a mirror or a test server can stand in:
// "com.vantrel.speech.parakeetDownloadBase" (a URL ending in "/") and
// "com.vantrel.speech.ctcModelURL". Any thread.
namespace SpeechToolkitModels {

enum class TransducerVersion { v2, v3 };

std::filesystem::path toolkitFolder();
// "parakeet-tdt-0.6b-v2" or "parakeet-tdt-0.6b-v3".
std::string repositoryName(TransducerVersion version);
// The folder a download without a target lands in, which the existence check reads and whose
// removal uninstalls.
std::filesystem::path defaultModelsFolder(TransducerVersion version);
// The model file's name inside that folder.
std::string transducerModelFileName(TransducerVersion version);
// True when the version's model file is in the folder and not empty.
bool transducerModelsExist(const std::filesystem::path& folder, TransducerVersion version);
// The 110M-parameter CTC model's cache folder.
std::filesystem::path defaultCtcCacheFolder();

std::string parakeetDownloadBase();
std::string ctcModelURL();

// Fetches the version's model into its default folder. The file appears only once complete;
// throws NetError (an HTTP error status, a transport failure, or cancelled).
void downloadTransducerModels(TransducerVersion version, const HttpClient& client,
                              const HttpDownloadProgress& onProgress = {}, std::stop_token stop = {});
// Fetches the CTC model into its cache folder; throws NetError.
void downloadCtcModel(const HttpClient& client, std::stop_token stop = {});

}  // namespace SpeechToolkitModels

}  // namespace vantrel
