// Tokens per second of the helper's model runner on a tiny generated model: a streamed reply (the
// runner's limit of 256 new tokens) and a whole reply, with the model already loaded, its file
// served once by a model hub on 127.0.0.1 as the helper would fetch it.
#include "VantrelAI/Providers/LocalModelCatalog.hpp"
#include "VantrelAI/Providers/LocalRunnerStatus.hpp"
#include "VantrelAILocal/MLXLocalLLMRunner.hpp"
#include "tests/Support/FakeModelHub.hpp"
#include "tests/Support/TemporaryFolder.hpp"
#include "tests/Support/TinyGGUFModel.hpp"

#include <benchmark/benchmark.h>
#include <fstream>
#include <sstream>

namespace {

using namespace vantrel;

std::string modelBytes(const testing::TinyGGUFModelOptions& options) {
    testing::TemporaryFolder scratch;
    testing::writeTinyGGUFModel(scratch / "model.gguf", options);
    std::ifstream in(scratch / "model.gguf", std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// "qwen3-14b" babbles until its token limit; "qwen3-30b-a3b" says a short sentence and ends.
MLXLocalLLMRunner& loadedRunner() {
    static testing::TemporaryFolder folder;
    static testing::FakeModelHub hub;
    static MLXLocalLLMRunner* runner = [] {
        const auto babbling = *LocalModelCatalog::model("qwen3-14b");
        hub.addFile(babbling.ggufRepoID, babbling.ggufFileName, modelBytes({}));
        const auto speaking = *LocalModelCatalog::model("qwen3-30b-a3b");
        testing::TinyGGUFModelOptions says;
        says.reply = testing::TinyGGUFModelOptions::Reply::says;
        says.spokenText = "Sure thing.";
        hub.addFile(speaking.ggufRepoID, speaking.ggufFileName, modelBytes(says));
        hub.start();
        ::setenv("VANTREL_GROUP_CONTAINER", (folder / "c").c_str(), 1);
        ::setenv("HF_ENDPOINT", hub.baseURL().c_str(), 1);
        // As in the helper, status lines go to a sink of the request, not to the main thread.
        LocalRunnerStatus::Binding quiet([](const std::string&) {});
        auto* made = new MLXLocalLLMRunner();
        made->complete("qwen3-30b-a3b", "", "warm up", std::nullopt, false);
        made->completeStreaming("qwen3-14b", "", "warm up")->collect();
        return made;
    }();
    return *runner;
}

void BM_RunnerStreamedTokens(benchmark::State& state) {
    auto& runner = loadedRunner();
    std::int64_t pieces = 0;
    for (auto _ : state) {
        auto stream = runner.completeStreaming("qwen3-14b", "You are a helpful assistant.",
                                               "Describe the clip in a few words.");
        while (stream->next()) {
            ++pieces;
        }
    }
    state.SetItemsProcessed(pieces);
    state.SetLabel("items = generated tokens");
}
BENCHMARK(BM_RunnerStreamedTokens)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RunnerShortWholeReply(benchmark::State& state) {
    auto& runner = loadedRunner();
    for (auto _ : state) {
        benchmark::DoNotOptimize(runner.complete("qwen3-30b-a3b", "You help.", "Hi", std::nullopt, false));
    }
}
BENCHMARK(BM_RunnerShortWholeReply)->Unit(benchmark::kMillisecond);

}  // namespace
