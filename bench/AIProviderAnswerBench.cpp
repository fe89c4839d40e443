// A cloud provider's answer of 20 MB and of 200 MB, as the structured call and the text transform
// read it from a local stand-in for the provider, beside the bare transfer of the same bytes into a
// sink that keeps nothing. Each side runs in a child process of its own, so its peak resident
// memory is its own; the stand-in serves from a process of its own too and makes its bodies piece
// by piece. Reported: the two sides' times and ratio, and both peaks. The calls read an answer only
// up to their bound, so neither their time nor their memory should grow with the answer.
#include "Platform/Net/HttpClient.hpp"
#include "VantrelAI/Providers/AIProviderEndpoints.hpp"
#include "VantrelAI/Requests/AIStructuredCall.hpp"
#include "VantrelAI/Requests/AITransform.hpp"
#include "bench/BenchScratch.hpp"
#include "bench/ProcessPeak.hpp"
#include "bench/SideBySide.hpp"
#include "tests/Support/LocalHttpServer.hpp"

#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <optional>
#include <string>

using namespace vantrel;

namespace {

constexpr std::size_t kMegabyte = 1000 * 1000;

// The answer bodies: {"content":[{"type":"tool_use","input":{"a":"xxx…"}},{"type":"text","text":"xxx…"}]}
// with `fillBytes` of filler in each of the two strings, made piece by piece as they are sent.
const std::string kHead = R"({"content":[{"type":"tool_use","input":{"a":")";
const std::string kMiddle = R"("}},{"type":"text","text":")";
const std::string kTail = R"("}]})";

class ProviderStandIn {
public:
    ProviderStandIn() : scratch_("vq-answer-bench") {
        int ready[2];
        if (pipe(ready) != 0) {
            throw std::runtime_error("no pipe");
        }
        server_ = fork();
        if (server_ == 0) {
            close(ready[0]);
            serve(ready[1]);
        }
        close(ready[1]);
        int port = 0;
        if (read(ready[0], &port, sizeof port) != sizeof port) {
            throw std::runtime_error("the stand-in did not start");
        }
        close(ready[0]);
        baseURL_ = "http://127.0.0.1:" + std::to_string(port);
        setenv("XDG_CONFIG_HOME", (scratch_ / "config").c_str(), 1);
        UserDefaults::standard().set(std::string(AIProviderEndpoints::kAnthropicBaseURLKey), baseURL_);
    }
    ~ProviderStandIn() {
        kill(server_, SIGKILL);
        waitpid(server_, nullptr, 0);
    }

    std::string url(std::size_t megabytes) const { return baseURL_ + "/" + std::to_string(megabytes) + "/v1/messages"; }
    // The settings name the provider's base address, which the calls extend with their path.
    void answerWith(std::size_t megabytes) const {
        UserDefaults::standard().set(std::string(AIProviderEndpoints::kAnthropicBaseURLKey),
                                     baseURL_ + "/" + std::to_string(megabytes));
    }

private:
    [[noreturn]] static void serve(int ready) {
        testing::LocalHttpServer server;
        const auto answer = [](const httplib::Request& request, httplib::Response& response) {
            const std::size_t fill = std::stoul(request.matches[1]) * kMegabyte / 2;
            const std::size_t length = kHead.size() + fill + kMiddle.size() + fill + kTail.size();
            response.set_content_provider(
                length, "application/json", [fill](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                    static const std::string filler(64 * 1024, 'x');
                    const std::size_t ends[] = {kHead.size(), kHead.size() + fill, kHead.size() + fill + kMiddle.size(),
                                                kHead.size() + 2 * fill + kMiddle.size()};
                    if (offset < ends[0]) {
                        sink.write(kHead.data() + offset, ends[0] - offset);
                    } else if (offset < ends[1]) {
                        sink.write(filler.data(), std::min(filler.size(), ends[1] - offset));
                    } else if (offset < ends[2]) {
                        sink.write(kMiddle.data() + offset - ends[1], ends[2] - offset);
                    } else if (offset < ends[3]) {
                        sink.write(filler.data(), std::min(filler.size(), ends[3] - offset));
                    } else {
                        sink.write(kTail.data() + offset - ends[3], kTail.size() - (offset - ends[3]));
                    }
                    return true;
                });
        };
        server.server().Post(R"(/(\d+)/v1/messages)", answer);
        server.start();
        const int port = server.port();
        (void)!write(ready, &port, sizeof port);
        for (;;) {
            pause();
        }
    }

    bench::BenchScratch scratch_;
    pid_t server_ = -1;
    std::string baseURL_;
};

ProviderStandIn& standIn() {
    static ProviderStandIn instance;
    return instance;
}

// The call refuses the answer past its bound; it must neither crash nor keep the bytes.
void providerCall(int kind) {
    try {
        if (kind == 0) {
            (void)AIStructuredCall::callAnthropic("sk-ant-bench", "Classify.", std::nullopt, "make it blue", "t", "d",
                                                  {{"type", "object"}}, "claude-sonnet-4-6", false);
        } else {
            (void)AITransform::callAnthropic("sk-ant-bench", "Rewrite.", false, "fix caps", "hello",
                                             "claude-haiku-4-5-20251001");
        }
    } catch (const std::exception&) {
    }
}

void bareTransfer(const std::string& url) {
    HttpRequest request;
    request.method = "POST";
    request.url = url;
    request.body = "{}";
    std::size_t received = 0;
    HttpClient().stream(request, [&](std::string_view piece) { received += piece.size(); });
    benchmark::DoNotOptimize(received);
}

// range(0): the answer in MB; range(1): 0 the structured call, 1 the text transform.
void BM_ProviderAnswer(benchmark::State& state) {
    const auto megabytes = std::size_t(state.range(0));
    const int kind = int(state.range(1));
    standIn().answerWith(megabytes);
    const std::string url = standIn().url(megabytes);
    bench::SideBySide pair;
    bench::ChildRun call;
    bench::ChildRun transfer;
    for (auto _ : state) {
        bool called = false;
        const bool ran = pair.round(
            state,
            [&] {
                const auto run = bench::runInChild([&] { providerCall(kind); });
                called = run.has_value();
                call = run.value_or(bench::ChildRun{});
            },
            [&] {
                const auto run = bench::runInChild([&] { bareTransfer(url); });
                transfer = run.value_or(bench::ChildRun{});
                return called && run.has_value();
            },
            "a child process failed");
        if (!ran) {
            return;
        }
    }
    pair.report(state);
    state.counters["call_peak_MB"] = call.peakMB;
    state.counters["transfer_peak_MB"] = transfer.peakMB;
}

}  // namespace

BENCHMARK(BM_ProviderAnswer)
    ->ArgsProduct({{20, 200}, {0, 1}})
    ->ArgNames({"answer_MB", "transform"})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(5);
