#pragma once

#include "Platform/Net/HttpClient.hpp"

#include <filesystem>
#include <stop_token>
#include <string>

namespace vantrel {

// Where the on-device speech toolkit keeps its models, and how it fetches them. Here the toolkit's
// transducer (Parakeet) is a GGML file that whisper.cpp's Parakeet engine loads. whisper.cpp runs no
// CTC keyword model, so term spotting reads the transducer's own evidence and no CTC model is
// fetched; earlier builds kept one in the CTC cache folder, which uninstalling still removes.
//
// Everything lives below "<data>/vantrel/SpeechToolkit" (XDG_DATA_HOME): one folder per transducer
// repository under "Models", and the CTC cache folder under "Cache". Where the transducer files
// come from is a user default (standard domain), so a mirror or a test server can stand in:
// "com.vantrel.speech.parakeetDownloadBase" (a URL ending in "/"). Any thread.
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
// The cache folder of the 110M-parameter CTC model that earlier builds downloaded.
std::filesystem::path defaultCtcCacheFolder();

std::string parakeetDownloadBase();

// Fetches the version's model into its default folder. The file appears only once complete and
// checked (installSpeechModel); throws NetError (an HTTP error status, a transport failure, or
// cancelled) or SpeechEngineError (what arrived is not a transducer model).
void downloadTransducerModels(TransducerVersion version, const HttpClient& client,
                              const HttpDownloadProgress& onProgress = {}, std::stop_token stop = {});

}  // namespace SpeechToolkitModels

}  // namespace vantrel
