// Framing a typical request through a socket pair, and repairing a typical model reply.
#include "VantrelAI/Providers/LocalAIHelperIPC.hpp"
#include "VantrelAILocal/LooseJSONRepair.hpp"

#include <benchmark/benchmark.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace vantrel;

namespace {

// A request whose encoded body is about 4 KiB: a system prompt, a user prompt and a schema.
HelperRequest fourKiBRequest() {
    HelperRequest request;
    request.modelID = "qwen3-14b";
    request.system = std::string(1500, 's');
    request.user = std::string(1500, 'u');
    request.jsonSchemaJSON = R"({"type":"object","properties":{"ops":{"type":"array"}}})" + std::string(1000, ' ');
    request.enableThinking = false;
    return request;
}

// A 2 KiB reply with prose around the object, arithmetic, trailing commas and a stray backslash.
std::string twoKiBReply() {
    std::string reply = "Here is the JSON you asked for:\n```json\n{\"ops\": [";
    int i = 0;
    while (reply.size() < 1900) {
        reply += "{\"lane\": \"opacity " + std::to_string(i) + "\", \"t\": " + std::to_string(i) +
                 "/24, \"v\": 0.5, \"note\": \"C:\\clips\"},";
        ++i;
    }
    reply += "],}\n```\nLet me know if you need more.";
    return reply;
}

void BM_FrameRoundTrip4KiBRequest(benchmark::State& state) {
    int fds[2];
    ::socketpair(AF_UNIX, SOCK_STREAM, 0, fds);
    const HelperRequest request = fourKiBRequest();
    for (auto _ : state) {
        HelperFraming::write(request.encode(), fds[0]);
        auto decoded = HelperRequest::decode(*HelperFraming::read(fds[1]));
        benchmark::DoNotOptimize(decoded);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(request.encode().size()));
    ::close(fds[0]);
    ::close(fds[1]);
}
BENCHMARK(BM_FrameRoundTrip4KiBRequest);

void BM_RepairTwoKiBModelReply(benchmark::State& state) {
    const std::string reply = twoKiBReply();
    if (!LooseJSONRepair::extractJSONObject(reply)) {
        state.SkipWithError("the sample reply did not repair");
        return;
    }
    for (auto _ : state) {
        auto object = LooseJSONRepair::extractJSONObject(reply);
        benchmark::DoNotOptimize(object);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(reply.size()));
}
BENCHMARK(BM_RepairTwoKiBModelReply);

}  // namespace
