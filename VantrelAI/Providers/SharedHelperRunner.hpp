#pragma once

#include "Platform/Foundation/DispatchQueue.hpp"
#include "Platform/Foundation/UserDefaults.hpp"
#include "VantrelAI/Providers/LocalAIHelperIPC.hpp"
#include "VantrelAI/Providers/LocalLLMRunner.hpp"

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace vantrel {

// The client side of the helper socket: the local runner of every tool process, and the control
// requests of the local-model store and the AI panel.
//
// Generation requests (complete, completeStreaming) run one at a time, in submission order, on the
// serial queue "com.vantrel.ai.helper.client", over one persistent connection that is opened on
// first use and reused. A plain request that loses its connection is sent once more on a fresh
// one. Any failure of an exchange other than an error answer of the helper drops the connection,
// so what is left of it on the wire never answers a later request. Downloads and control requests
// open a connection of their own per call. When the socket does not answer, generation requests
// and downloads ping the helper's wake service (which starts the installed helper), then try to
// connect 200 times, 50 ms apart; control requests never wake. When nothing answers the wake and
// the helper program is missing, they fail at once, saying so and naming where it was looked for.
// Every wait for helper data is bounded by the reply time-out (120 s unless the user default
// "com.vantrel.ai.helper.pollTimeoutMs" says otherwise); a generation that runs into it cancels the
// helper's jobs and drops its connection. Status lines from the helper go to
// AIDraftState::shared().routingStatus on the main thread.
//
// All public calls may be made from any thread; the blocking ones must not run on the main thread.
class SharedHelperRunner : public LocalLLMRunner {
public:
    class HelperError;

    static constexpr std::string_view kPollTimeoutKey = "com.vantrel.ai.helper.pollTimeoutMs";
    static constexpr std::chrono::milliseconds kDefaultPollTimeout{120000};
    // The longest reply time-out the setting can ask for; a larger number means this.
    static constexpr std::chrono::milliseconds kMaxPollTimeout{60 * 60 * 1000};

    // The reply time-out the settings ask for: a number of milliseconds of at least 1 (a fraction
    // dropped), at most kMaxPollTimeout; the default for anything else.
    static std::chrono::milliseconds pollTimeout(const UserDefaults& settings);

    struct Options {
        std::string socketPath;
        // The longest silence tolerated while a reply is awaited.
        std::chrono::milliseconds pollTimeout = kDefaultPollTimeout;
        int connectAttempts = 200;
        std::chrono::milliseconds attemptInterval{50};
        // How long the wake ping waits for the wake service's answer.
        std::chrono::milliseconds wakeTimeout{2000};
        // The program the wake ping starts when no wake service listens; nothing starts none.
        std::optional<std::filesystem::path> helperProgram;
    };

    // The runner for the app-group socket, or nothing when the process has no app-group socket
    // path. The reply time-out and the helper's install path come from `settings`.
    static std::shared_ptr<SharedHelperRunner> create(const UserDefaults& settings = UserDefaults::standard());

    explicit SharedHelperRunner(Options options);
    // Waits for queued generation requests, then closes the persistent connection.
    ~SharedHelperRunner() override;
    SharedHelperRunner(const SharedHelperRunner&) = delete;
    SharedHelperRunner& operator=(const SharedHelperRunner&) = delete;

    const std::string& socketPath() const { return options_.socketPath; }

    // The answer text. Blocks until the request has had its turn on the client queue and the
    // helper answered. Throws HelperError, HelperDecodeError for a reply that is no response
    // record, and std::system_error or HelperFramingError when a frame cannot be handled.
    std::string complete(const std::string& modelID, const std::string& system, const std::string& user,
                         const std::optional<std::string>& jsonSchemaJSON, bool enableThinking) override;

    // Returns at once; the chunks arrive as the helper sends them (empty chunks are dropped). A
    // failure ends the stream with the error, and the persistent connection is dropped. Never
    // resent.
    std::shared_ptr<TextChunkStream> completeStreaming(const std::string& modelID, const std::string& system,
                                                       const std::string& user) override;

    struct DownloadState {
        std::string id;
        double progress = 0;
    };

    // Asks the helper to download a catalogue model and blocks until it is done. `progress` gets
    // each fraction the helper reports, in order, on the calling thread. Throws HelperError
    // (downloadCancelled when the helper reports the download cancelled, notConnected when the
    // helper cannot be reached even after a wake), decoding and socket errors.
    void downloadModel(const std::string& modelID, const std::function<void(double)>& progress);

    // The control requests: each blocks for one connect, write and reply, never wakes the helper
    // and never throws.
    // The helper's current download, or nothing when none runs or the helper can't be asked.
    std::optional<DownloadState> currentDownload() const;
    void cancelDownload() const;
    // The helper's generation jobs in flight; 0 when it can't be asked.
    std::int64_t activeJobCount() const;
    void cancelActiveJobs() const;

private:
    class Connection;

    // A connected descriptor, or nothing when the helper did not come up in time. Throws
    // HelperError(notInstalled) at once when nothing answers the wake and the program is missing.
    std::optional<int> connectOrWake() const;
    // True when the wake service answered.
    bool wakeHelper() const;
    void ensureConnected();
    void teardown();
    std::string exchange(const HelperRequest& request);
    std::string roundtrip(const HelperRequest& request);
    void produceStream(const HelperRequest& request, TextChunkStream& stream);
    HelperResponse controlExchange(const std::string& word) const;
    void cancelAfterTimeout() const;
    std::optional<std::string> readN(std::size_t count, int fd) const;
    std::optional<std::string> readFrame(int fd) const;
    static void applyStatus(const std::string& status);

    Options options_;
    std::unique_ptr<Connection> conn_;  // touched only on queue_
    // Declared last so it is destroyed first: its pending items still see the members above.
    DispatchQueue queue_{"com.vantrel.ai.helper.client"};
};

// A failure of the helper client. what() is the message the AI panel shows.
class SharedHelperRunner::HelperError : public std::runtime_error {
public:
    // notInstalled: nothing serves the socket or its wake service, and the helper program is not
    // where it was looked for (payload: that path).
    enum class Kind { spawnFailed, helperError, notConnected, helperExited, timedOut, downloadCancelled, notInstalled };

    explicit HelperError(Kind kind, const std::string& payload = {});

    Kind kind() const { return kind_; }
    // The text the message was made from (spawnFailed, helperError), else empty.
    const std::string& payload() const { return payload_; }

private:
    Kind kind_;
    std::string payload_;
};

}  // namespace vantrel
