/*
 * Fetches a speech model to a staging path, checks it there and renames it into place, so a
 * download that fails the check never reaches the destination. Under one lock the steps run in
 * order: look for a sound installed file, download, check, move. Failures leave as exceptions.
 */
#include "Platform/Speech/SpeechModelDownload.hpp"

#include "Platform/Foundation/FileLock.hpp"
#include "Platform/Foundation/Logger.hpp"
#include "Platform/Net/NetError.hpp"

namespace vantrel {

namespace {

const Logger& log() {
    static const Logger logger("com.vantrel", "speech");
    return logger;
}

}  // namespace

void installSpeechModel(const HttpClient& client, const SpeechModelDownload& download,
                        const HttpDownloadProgress& onProgress, std::stop_token stop) {
    namespace fs = std::filesystem;
    std::error_code ignored;
    fs::create_directories(download.staging.parent_path(), ignored);
    // Held until the function returns or throws, so check, transfer and rename form one turn.
    const FileLock turn(download.staging.parent_path(), stop);
    // The wait takes the stop token too; without this test a cancelled call could still find a
    // sound file and return as if it had succeeded.
    if (stop.stop_requested()) {
        throw NetError(NetError::Kind::cancelled, "The download was cancelled.");
    }
    // Another process may have installed the model while this one waited for its turn.
    if (SpeechModelCheck::checkFile(download.destination, download.layout).sound()) {
        return;
    }
    client.download(download.request, download.staging, onProgress, stop);
    const auto outcome = SpeechModelCheck::checkFile(download.staging, download.layout);
    if (!outcome.sound()) {
        fs::remove(download.staging, ignored);
        log().debug("download of " + download.request.url + " refused: " + *outcome.problem);
        throw SpeechEngineError("The server sent something that is not a speech model, so nothing was installed.",
                                SpeechEngineError::Kind::damagedFile, *outcome.problem);
    }
    std::error_code error;
    fs::create_directories(download.destination.parent_path(), error);
    if (!error) {
        // Replaces an unsound file already at the destination.
        fs::rename(download.staging, download.destination, error);
    }
    if (error) {
        // Clean-up reports into `ignored`, so `error` keeps the cause for the message; remove
        // leaves a non-empty folder alone.
        fs::remove(download.staging, ignored);
        // An empty folder left here would count as an installed model where a folder is the model.
        fs::remove(download.destination.parent_path(), ignored);
        throw NetError(NetError::Kind::fileSystem, "The speech model could not be installed: " + error.message() + ".",
                       download.destination.string());
    }
}

}  // namespace vantrel
