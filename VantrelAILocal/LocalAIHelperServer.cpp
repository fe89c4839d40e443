#include "VantrelAILocal/LocalAIHelperServer.hpp"

#include "Platform/Foundation/DispatchQueue.hpp"
#include "Platform/Foundation/UserDefaults.hpp"
#include "Platform/XPC/XPCWakeListener.hpp"
#include "VantrelAI/Providers/LocalAIHelperSocket.hpp"
#include "VantrelAI/Providers/LocalRunnerStatus.hpp"
#include "VantrelAILocal/ConnectionTracker.hpp"
#include "VantrelAILocal/FrameSink.hpp"
#include "VantrelAILocal/HelperControl.hpp"
#include "VantrelAILocal/HelperLog.hpp"
#include "VantrelAILocal/HelperTask.hpp"
#include "VantrelAILocal/HelperThread.hpp"
#include "VantrelAILocal/MLXLocalLLMRunner.hpp"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <thread>
#include <unistd.h>

namespace vantrel::LocalAIHelperServer {

namespace {

constexpr std::size_t kAcceptStackBytes = 1024 * 1024;
constexpr std::size_t kConnectionStackBytes = 8 * 1024 * 1024;
constexpr std::chrono::milliseconds kAcceptPause{100};

// Process-wide values that live as long as the process.
std::unique_ptr<XPCWakeListener> wakeListener;

[[noreturn]] void exitNow(int status) {
    // Other threads may be in the middle of a generation; running static destructors under them
    // would crash, so the process ends without them once its output is out.
    std::fflush(nullptr);
    ::_exit(status);
}

std::string describe(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "helper: no result";
    }
}

// Status lines of the runner go to the requesting client as frames carrying only `status`.
LocalRunnerStatus::Sink statusSink(const std::shared_ptr<FrameSink>& sink) {
    return [sink](const std::string& line) {
        HelperResponse status;
        status.status = line;
        sink->send(status);
    };
}

// A non-streamed generation: the job runs on this thread while it is registered, so "cancel"
// reaches it; status frames may precede the one reply.
HelperResponse handle(const HelperRequest& request, JobRegistry::ClientID client,
                      const std::shared_ptr<FrameSink>& sink, const HelperContext& context) {
    const auto job = context.jobs.reserve(client);
    std::stop_source task;
    context.jobs.attach(job, task);
    HelperResponse response;
    {
        LocalRunnerStatus::Binding binding(statusSink(sink));
        HelperTask::Scope scope(task.get_token());
        try {
            response.result = context.runner.complete(request.modelID, request.system, request.user,
                                                      request.jsonSchemaJSON, request.enableThinking);
        } catch (...) {
            response.error = describe(std::current_exception());
        }
    }
    context.jobs.remove(job);
    return response;
}

// A streamed generation: chunk frames as the runner yields them, then `done` (or `error`).
// Returns false once the connection could not be written to.
bool streamResponse(const HelperRequest& request, JobRegistry::ClientID client,
                    const std::shared_ptr<FrameSink>& sink, const HelperContext& context) {
    const auto job = context.jobs.reserve(client);
    std::stop_source task;
    context.jobs.attach(job, task);
    bool writable = true;
    {
        LocalRunnerStatus::Binding binding(statusSink(sink));
        HelperTask::Scope scope(task.get_token());
        try {
            auto stream = context.runner.completeStreaming(request.modelID, request.system, request.user);
            // A cancelled job stops listening; that ends the stream and, through it, the runner.
            std::stop_callback onCancel(task.get_token(), [stream] { stream->cancel(); });
            while (auto chunk = stream->next()) {
                if (chunk->empty()) {
                    continue;
                }
                HelperResponse frame;
                frame.chunk = std::move(*chunk);
                if (!sink->write(frame)) {
                    writable = false;
                    stream->cancel();
                    break;
                }
            }
            if (writable) {
                HelperResponse done;
                done.done = true;
                writable = sink->write(done);
            }
        } catch (...) {
            HelperResponse failed;
            failed.error = describe(std::current_exception());
            writable = sink->write(failed);
        }
    }
    context.jobs.remove(job);
    return writable;
}

void startWakeListener(const std::string& socketPath) {
    const auto folder = std::filesystem::path(socketPath).parent_path();
    const auto service = std::string(LocalAIHelperSocket::machServiceName);
    if (auto path = XPCWake::socketPath(folder, service)) {
        // A ping only proves that the helper runs: what woke it was the connection itself.
        wakeListener = XPCWakeListener::start(*path, [](const std::function<void()>& reply) { reply(); });
    }
    if (wakeListener) {
        helperLog().notice("helper: wake listener up on " + service);
    } else {
        helperLog().error("helper: wake listener unavailable on " + service);
    }
}

// Accept failures that only time can cure: retrying at once would spin until a client leaves.
bool isResourceShortage(int error) {
    return error == EMFILE || error == ENFILE || error == ENOBUFS || error == ENOMEM;
}

// The next client of this user. Failed accepts are retried; running out of descriptors or memory
// pauses the loop first (logged once per shortage). A peer of another user is logged and closed
// unserved: the socket and its folder are the user's own, so such a peer came through loosened
// permissions.
int nextClient(int listeningFD, const std::string& who) {
    bool pausing = false;
    for (;;) {
        const auto fd = LocalAIHelperSocket::acceptConn(listeningFD);
        if (!fd) {
            const int error = errno;
            if (isResourceShortage(error)) {
                if (!pausing) {
                    helperLog().error(who + ": cannot accept a client (" + std::strerror(error) +
                                      "); pausing before each retry");
                    pausing = true;
                }
                std::this_thread::sleep_for(kAcceptPause);
            }
            continue;
        }
        pausing = false;
        const auto peer = LocalAIHelperSocket::peerCredentials(*fd);
        if (!peer || peer->uid != ::geteuid()) {
            helperLog().error(who + ": refused a client of another user (" +
                              (peer ? "uid " + std::to_string(peer->uid) + ", pid " + std::to_string(peer->pid)
                                    : std::string("credentials unknown")) +
                              ")");
            ::close(*fd);
            continue;
        }
        return *fd;
    }
}

// Answers a client beyond the connection limit with one error frame and closes it.
void refuseBusy(int fd, const std::string& who) {
    helperLog().error(who + ": refused a client; " + std::to_string(kMaxConnections) + " connections already served");
    HelperResponse busy;
    busy.error = tooManyClientsMessage();
    FrameSink(fd).write(busy);
}

[[noreturn]] void acceptLoop(int listeningFD, ConnectionTracker& tracker, const HelperContext& context) {
    for (;;) {
        const int fd = nextClient(listeningFD, "helper");
        // Only this thread opens connections, so the count cannot pass the limit in between.
        if (tracker.count() >= kMaxConnections) {
            refuseBusy(fd, "helper");
            continue;
        }
        tracker.opened();
        try {
            HelperThread::startDetached(kConnectionStackBytes, [fd, &tracker, &context] {
                serveConnection(fd, context);
                tracker.closed();
            });
        } catch (const std::exception& e) {
            helperLog().error(std::string("helper: cannot serve a client: ") + e.what());
            ::close(fd);
            tracker.closed();
        }
    }
}

}  // namespace

std::chrono::seconds idleGrace(const UserDefaults& settings) {
    if (const auto seconds = settings.boundedInteger(kIdleSecondsKey, 1, kMaxIdleGrace.count())) {
        return std::chrono::seconds(*seconds);
    }
    return ConnectionTracker::kDefaultGrace;
}

std::string tooManyClientsMessage() {
    return "helper: too many clients at once (" + std::to_string(kMaxConnections) + "); try again later";
}

std::optional<std::string> socketArgument(const std::vector<std::string>& arguments) {
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        if (arguments[i] == "--socket") {
            if (i + 1 < arguments.size()) {
                return arguments[i + 1];
            }
            return std::nullopt;
        }
    }
    return std::nullopt;
}

void serveConnection(int fd, const HelperContext& context) {
    auto sink = std::make_shared<FrameSink>(fd);
    // The accept loop serves only peers whose credentials it read, so the process is known.
    const auto peer = LocalAIHelperSocket::peerCredentials(fd);
    const JobRegistry::ClientID client = peer ? peer->pid : -1;
    for (;;) {
        std::optional<std::string> body;
        try {
            body = HelperFraming::read(sink->fd(), context.frameStallLimit);
        } catch (const HelperFramingError& e) {
            helperLog().error(std::string("helper: dropped a client: ") + e.what());
            break;
        } catch (const std::exception& e) {
            helperLog().notice(std::string("helper: client connection failed: ") + e.what());
            break;
        }
        if (!body) {
            break;
        }
        HelperRequest request;
        try {
            request = HelperRequest::decode(*body);
        } catch (const std::exception& e) {
            HelperResponse bad;
            bad.error = std::string("helper: bad request: ") + e.what();
            if (!sink->write(bad)) {
                break;
            }
            continue;
        }
        if (request.control) {
            handleControl(request, client, *sink, context);
            continue;
        }
        if (request.stream.value_or(false)) {
            if (!streamResponse(request, client, sink, context)) {
                break;
            }
            continue;
        }
        if (!sink->write(handle(request, client, sink, context))) {
            break;
        }
    }
    sink->close();
}

void run(const std::vector<std::string>& arguments) {
    std::signal(SIGPIPE, SIG_IGN);
    // Linux does not throttle a background process the way the helper's other home does, so there
    // is no activity to hold; the line stays so logs read the same everywhere.
    helperLog().notice("helper: began latency-critical activity (anti-throttle)");

    auto path = socketArgument(arguments);
    const bool fromAppGroup = !path.has_value();
    if (fromAppGroup) {
        path = LocalAIHelperSocket::sharedSocketPath();
    }
    if (!path) {
        helperLog().error("helper: no socket path (no --socket arg, no app-group); exiting");
        exitNow(1);
    }
    LocalAIHelperSocket::BindFailure failure;
    const auto listening = LocalAIHelperSocket::serverBind(*path, &failure);
    if (!listening) {
        if (failure.reason == LocalAIHelperSocket::BindFailure::Reason::alreadyServed) {
            helperLog().notice("helper: socket already served; exiting (pid " + std::to_string(::getpid()) + ")");
            exitNow(0);
        }
        helperLog().error("helper: cannot listen at " + *path + " (" + failure.describe() + "); exiting");
        exitNow(1);
    }
    helperLog().notice("helper: listening at " + *path + " (pid " + std::to_string(::getpid()) + ")");
    if (fromAppGroup) {
        startWakeListener(*path);
    }

    static MLXLocalLLMRunner runner;
    static HelperContext context{runner, JobRegistry::shared(), DownloadRegistry::shared(), exitNow, kFrameStallLimit};
    static ConnectionTracker tracker(idleGrace(UserDefaults::standard()), exitNow);
    HelperThread::startDetached(kAcceptStackBytes, [fd = *listening] { acceptLoop(fd, tracker, context); });
    dispatchMain();
}

void startInBackground() {
    std::signal(SIGPIPE, SIG_IGN);
    const auto path = LocalAIHelperSocket::sharedSocketPath();
    if (!path) {
        helperLog().error("agent: no app-group socket path (entitlement?); not serving");
        return;
    }
    LocalAIHelperSocket::BindFailure failure;
    const auto listening = LocalAIHelperSocket::serverBind(*path, &failure);
    if (!listening) {
        if (failure.reason == LocalAIHelperSocket::BindFailure::Reason::alreadyServed) {
            helperLog().notice("agent: socket already served by another instance");
        } else {
            helperLog().error("agent: cannot listen at " + *path + " (" + failure.describe() + "); not serving");
        }
        return;
    }
    helperLog().notice("agent: listening at " + *path + " (pid " + std::to_string(::getpid()) + ")");
    static MLXLocalLLMRunner runner;
    static HelperContext context{runner, JobRegistry::shared(), DownloadRegistry::shared(), exitNow, kFrameStallLimit};
    static std::atomic<std::int64_t> served = 0;
    HelperThread::startDetached(kAcceptStackBytes, [fd = *listening] {
        for (;;) {
            const int connection = nextClient(fd, "agent");
            if (served >= kMaxConnections) {
                refuseBusy(connection, "agent");
                continue;
            }
            ++served;
            helperLog().notice("agent: client connected");
            try {
                HelperThread::startDetached(kConnectionStackBytes, [connection] {
                    serveConnection(connection, context);
                    --served;
                    helperLog().notice("agent: client disconnected");
                });
            } catch (const std::exception& e) {
                helperLog().error(std::string("agent: cannot serve a client: ") + e.what());
                ::close(connection);
                --served;
            }
        }
    });
}

}  // namespace vantrel::LocalAIHelperServer
