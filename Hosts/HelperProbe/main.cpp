// vantrel-helper-probe: asks the local AI helper for its status over its socket, or, when no helper
// is serving, sends a request through a socket pair with the helper's framing and reads it back, so
// a fresh build shows its wire protocol working end to end.
// Usage: vantrel-helper-probe [--socket PATH] [--shutdown]
//   --socket PATH  the helper's socket (default: the app group's); waits up to 10 s for it to serve
//   --shutdown     asks the helper to exit after the status exchange
#include "VantrelAI/Providers/LocalAIHelperIPC.hpp"
#include "VantrelAI/Providers/LocalAIHelperSocket.hpp"
#include "VantrelAI/Providers/LocalModelCatalog.hpp"
#include "VantrelAILocal/LooseJSONRepair.hpp"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <thread>
#include <optional>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

using namespace vantrel;

namespace {

// One exchange on a fresh connection; nothing when the helper cannot be reached.
std::optional<HelperResponse> exchange(const std::string& socketPath, const HelperRequest& request) {
    auto fd = LocalAIHelperSocket::clientConnect(socketPath);
    if (!fd) {
        return std::nullopt;
    }
    HelperFraming::write(request.encode(), *fd);
    auto body = HelperFraming::read(*fd);
    ::close(*fd);
    if (!body) {
        throw std::runtime_error("the helper closed the connection without answering");
    }
    return HelperResponse::decode(*body);
}

HelperRequest control(const char* name) {
    HelperRequest request;
    request.control = name;
    return request;
}

// -1 when nobody serves the path within the wait.
int askHelper(const std::string& socketPath, std::chrono::milliseconds wait, bool shutdown) {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    std::optional<HelperResponse> status;
    while (!(status = exchange(socketPath, control("status"))) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (!status) {
        return -1;
    }
    std::printf("helper at %s: %lld active jobs\n", socketPath.c_str(),
                static_cast<long long>(status->activeJobs.value_or(0)));
    const auto unknown = exchange(socketPath, control("rewind"));
    std::printf("unknown control answered: %s\n", unknown ? unknown->error.value_or("(no error)").c_str() : "(nothing)");
    if (shutdown) {
        const auto done = exchange(socketPath, control("shutdown"));
        std::printf("shutdown answered: %s\n", done && done->done.value_or(false) ? "done" : "(unexpected)");
    }
    return 0;
}

int roundTripThroughSocketPair() {
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
        std::perror("socketpair");
        return 1;
    }
    const auto modelID = LocalModelCatalog::recommendedModelID();
    HelperRequest request{modelID, "You answer with JSON.", "Give the clip a fade of 1/4 second.",
                          R"({"type":"object"})", false, std::nullopt, std::nullopt};
    HelperFraming::write(request.encode(), pair[0]);
    const auto received = HelperRequest::decode(HelperFraming::read(pair[1]).value());
    std::printf("framed a %zu-byte request for %s and read it back %s\n", request.encode().size(), modelID.c_str(),
                received == request ? "unchanged" : "CHANGED");

    const std::string modelReply = "Sure!\n```json\n{\"fade\": 1/4, \"lanes\": [\"opacity\",],}\n```";
    HelperResponse response;
    response.result = LooseJSONRepair::extractJSONObject(modelReply);
    HelperFraming::write(response.encode(), pair[1]);
    const auto answer = HelperResponse::decode(HelperFraming::read(pair[0]).value());
    std::printf("repaired model reply sent back as result: %s\n", answer.result.value_or("(none)").c_str());
    ::close(pair[0]);
    ::close(pair[1]);
    return received == request && answer.result ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        std::optional<std::string> socketPath;
        bool shutdown = false;
        for (int i = 1; i < argc; ++i) {
            if (std::strcmp(argv[i], "--socket") == 0 && i + 1 < argc) {
                socketPath = argv[++i];
            } else if (std::strcmp(argv[i], "--shutdown") == 0) {
                shutdown = true;
            } else {
                std::fprintf(stderr, "usage: vantrel-helper-probe [--socket PATH] [--shutdown]\n");
                return 2;
            }
        }
        const auto wait = socketPath ? std::chrono::milliseconds(10000) : std::chrono::milliseconds(0);
        if (!socketPath) {
            socketPath = LocalAIHelperSocket::sharedSocketPath();
        }
        if (socketPath) {
            if (int status = askHelper(*socketPath, wait, shutdown); status >= 0) {
                return status;
            }
            std::printf("no helper is serving %s\n", socketPath->c_str());
        }
        return roundTripThroughSocketPair();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vantrel-helper-probe: %s\n", e.what());
        return 1;
    }
}
