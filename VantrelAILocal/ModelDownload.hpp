#pragma once

#include "VantrelAI/Providers/LocalAIHelperIPC.hpp"
#include "VantrelAILocal/FrameSink.hpp"
#include "VantrelAILocal/LocalAIHelperServer.hpp"

#include <cstdint>
#include <filesystem>

namespace vantrel::LocalAIHelperServer {

// Downloads the catalogue model that a "download" request names into the shared model cache,
// blocking the connection's thread until it has ended.
//
// The model's GGUF file is fetched from its GGUF repository and stored in the cache folder of the
// model's repository id, where the runner loads it and the clients look for the completion
// marker. While the download runs, a poller thread measures the repository's "blobs" folder
// (in-flight transfers included) every 0.75 s against the total the hub announced and sends
// `downloadProgress` frames of at most 0.99. The final frame is one of: `done` with progress 1
// (and the ".qvcomplete" marker, one byte 0x01, written), `cancelled`, or `error`.
//
// A cancelled download removes what it fetched: the whole repository folder when the model was
// not installed before, and only what this download added (with the revision refs restored)
// when it was, so cancelling a re-download never takes away a working model.
void handleDownload(const HelperRequest& request, FrameSink& sink, const HelperContext& context);

// Bytes of every file below the folder, hidden ones included; unreadable sizes count 0, a folder
// that cannot be listed gives 0. Symbolic links count as links, not as their targets.
std::int64_t directorySize(const std::filesystem::path& folder);

}  // namespace vantrel::LocalAIHelperServer
