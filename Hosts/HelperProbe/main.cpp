// vantrel-helper-probe: asks the local AI helper for its status over the shared socket, or, when no
// helper is serving, sends a request through a socket pair with the helper's framing and reads it
// back, so a fresh build shows its wire protocol working end to end.
#include "VantrelAI/Providers/LocalAIHelperIPC.hpp"
#include "VantrelAI/Providers/LocalAIHelperSocket.hpp"
#include "VantrelAI/Providers/LocalModelCatalog.hpp"
#include "VantrelAILocal/LooseJSONRepair.hpp"

#include <cstdio>
#include <exception>
#include <sys/socket.h>
#include <unistd.h>

using namespace vantrel;

namespace {

int askHelperForStatus(const std::string& socketPath) {
    auto fd = LocalAIHelperSocket::clientConnect(socketPath);
    if (!fd) {
        return -1;
    }
    HelperRequest request;
    request.control = "status";
    HelperFraming::write(request.encode(), *fd);
    auto body = HelperFraming::read(*fd);
    ::close(*fd);
    if (!body) {
        std::printf("helper at %s closed the connection without answering\n", socketPath.c_str());
        return 1;
    }
    auto response = HelperResponse::decode(*body);
    std::printf("helper at %s: %lld active jobs\n", socketPath.c_str(),
                static_cast<long long>(response.activeJobs.value_or(0)));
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

int main() {
    try {
        if (auto path = LocalAIHelperSocket::sharedSocketPath()) {
            if (int status = askHelperForStatus(*path); status >= 0) {
                return status;
            }
            std::printf("no helper is serving %s\n", path->c_str());
        }
        return roundTripThroughSocketPair();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vantrel-helper-probe: %s\n", e.what());
        return 1;
    }
}
