#pragma once

#include "Platform/Net/HttpClient.hpp"
#include "Platform/Speech/SpeechModelCheck.hpp"

#include <filesystem>
#include <stop_token>

namespace vantrel {

// Where one download of a speech-model file goes. The file arrives at `staging` first and is moved
// to `destination` only once SpeechModelCheck has found it sound, so an error page that came with a
// 200 answer, or a body cut off without a length to tell, is never installed. `staging` must lie
// on the destination's file system, outside any folder whose existence counts as an installed
// model; processes downloading into the same staging folder take turns on a lock of that folder.
struct SpeechModelDownload {
    HttpRequest request;
    std::filesystem::path destination;
    std::filesystem::path staging;
    SpeechModelCheck::Layout layout = SpeechModelCheck::Layout::whisper;
};

// Downloads and installs the model, creating the destination's folders at the end. When another
// process downloads the same model, waits for it, and then takes a sound file it installed instead
// of fetching again. Throws NetError for the transfer (cancelled while waiting too), and
// SpeechEngineError (damagedFile) when what arrived is not a sound model: nothing is installed
// then, and the staging file is gone. Any thread; blocks.
void installSpeechModel(const HttpClient& client, const SpeechModelDownload& download,
                        const HttpDownloadProgress& onProgress = {}, std::stop_token stop = {});

}  // namespace vantrel
