// The helper's socket path end to end, in one process: a listening unix socket, the helper's accept
// and connection serving, and a client. Measures the round trip of a "status" request (median and
// 99th percentile as counters) and the frames per second one streamed connection sustains.
#include "VantrelAI/Providers/LocalAIHelperIPC.hpp"
#include "VantrelAI/Providers/LocalAIHelperSocket.hpp"
#include "VantrelAILocal/LocalAIHelperServer.hpp"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <filesystem>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace vantrel;

namespace {

// One streamed request yields this many chunks, so an iteration of the stream benchmark covers a
// whole run of frames.
constexpr int kChunksPerStream = 1000;

// Streams a fixed run of short chunks as fast as the connection takes them.
class ChunkRunner : public LocalLLMRunner {
public:
    std::string complete(const std::string&, const std::string&, const std::string&,
                         const std::optional<std::string>&, bool) override {
        return "ok";
    }
    // The stream is filled and finished before the caller gets it, so making chunks never paces
    // the reader, and the stream must hold all 1000 of them without a consumer.
    std::shared_ptr<TextChunkStream> completeStreaming(const std::string&, const std::string&,
                                                       const std::string&) override {
        auto stream = std::make_shared<TextChunkStream>();
        for (int i = 0; i < kChunksPerStream; ++i) {
            stream->yield("tok ");
        }
        stream->finish();
        return stream;
    }
};

// A helper serving a socket in a temporary folder from background threads.
class BenchHelper {
public:
    // The folder must exist before the bind, and listening_ must be set before the acceptor thread
    // starts, since that thread reads it without a lock.
    BenchHelper()
        : folder_(std::filesystem::temp_directory_path() / ("vq-bench-" + std::to_string(::getpid()))),
          jobs_([] {}),
          context_{runner_, jobs_, downloads_, [](int) {}} {
        std::filesystem::create_directories(folder_);
        path_ = (folder_ / "h.sock").string();
        listening_ = LocalAIHelperSocket::serverBind(path_).value_or(-1);
        acceptor_ = std::thread([this] {
            while (auto fd = LocalAIHelperSocket::acceptConn(listening_)) {
                // Each connection gets its own thread with its own copy of fd. The thread is
                // detached and uses context_ through this, so the object must outlive every
                // connection.
                std::thread([this, fd = *fd] { LocalAIHelperServer::serveConnection(fd, context_); }).detach();
            }
        });
    }
    // The shutdown wakes a blocked accept, which ends the acceptor's loop; without it the join
    // could wait forever.
    ~BenchHelper() {
        ::shutdown(listening_, SHUT_RDWR);
        ::close(listening_);
        acceptor_.join();
        std::filesystem::remove_all(folder_);
    }
    const std::string& path() const { return path_; }

private:
    std::filesystem::path folder_;
    std::string path_;
    int listening_ = -1;
    ChunkRunner runner_;
    LocalAIHelperServer::JobRegistry jobs_;
    LocalAIHelperServer::DownloadRegistry downloads_;
    // Built from runner_, jobs_ and downloads_, so it must stay declared after them: members are
    // initialised in declaration order.
    LocalAIHelperServer::HelperContext context_;
    std::thread acceptor_;
};

// Built on first use, shared by both benchmarks and not deleted, so detached threads still find
// context_ while the process exits.
BenchHelper& helper() {
    static BenchHelper* instance = new BenchHelper();
    return *instance;
}

void BM_StatusRoundTrip(benchmark::State& state) {
    const int fd = LocalAIHelperSocket::clientConnect(helper().path()).value_or(-1);
    HelperRequest request;
    request.control = "status";
    const std::string body = request.encode();
    std::vector<double> micros;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        HelperFraming::write(body, fd);
        auto reply = HelperFraming::read(fd);
        benchmark::DoNotOptimize(reply);
        // The clock is read before push_back runs, so growing the vector stays out of the sample.
        micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    ::close(fd);
    std::sort(micros.begin(), micros.end());
    state.counters["median_us"] = micros[micros.size() / 2];
    // With 20000 sorted samples this is index 19800, and the median above is index 10000.
    state.counters["p99_us"] = micros[std::min(micros.size() - 1, micros.size() * 99 / 100)];
}
// Real time counts the wait for the helper's threads, which this thread's CPU time would miss.
BENCHMARK(BM_StatusRoundTrip)->Iterations(20000)->UseRealTime();

void BM_StreamedFramesOnOneConnection(benchmark::State& state) {
    const int fd = LocalAIHelperSocket::clientConnect(helper().path()).value_or(-1);
    HelperRequest request{"qwen3-14b", "s", "u", std::nullopt, false, true, std::nullopt};
    const std::string body = request.encode();
    std::int64_t frames = 0;
    for (auto _ : state) {
        HelperFraming::write(body, fd);
        for (;;) {
            // Reads up to the closing frame, which is counted too; frames left unread would be
            // taken for replies to the next request on this connection.
            const auto reply = HelperResponse::decode(*HelperFraming::read(fd));
            ++frames;
            if (reply.done || reply.error) {
                break;
            }
        }
    }
    ::close(fd);
    state.SetItemsProcessed(frames);
    state.counters["frames_per_s"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_StreamedFramesOnOneConnection)->UseRealTime();

}  // namespace
