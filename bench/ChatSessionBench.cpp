// Generation speed of the language-model layer on a tiny generated model: tokens per second of a
// streamed reply, and what the buffer cache saves on short replies.
#include "Platform/LM/ChatSession.hpp"
#include "Platform/LM/LMRuntime.hpp"
#include "bench/HelperSettings.hpp"
#include "tests/Support/TemporaryFolder.hpp"
#include "tests/Support/TinyGGUFModel.hpp"

#include <benchmark/benchmark.h>

namespace {

using namespace vantrel;
using bench::helperSettings;

std::shared_ptr<ModelContainer> tinyModel() {
    static testing::TemporaryFolder folder;
    static const std::shared_ptr<ModelContainer> model = [] {
        testing::writeTinyGGUFModel(folder / "bench.gguf");  // babbles: every reply runs to its limit
        return ModelContainer::load(folder / "bench.gguf");
    }();
    return model;
}

void BM_StreamedReplyTokens(benchmark::State& state) {
    const auto model = tinyModel();
    const int tokens = static_cast<int>(state.range(0));
    std::int64_t pieces = 0;
    for (auto _ : state) {
        ChatSession session(model, "You are a helpful assistant.", helperSettings(tokens));
        session.streamResponse("Describe the clip in a few words.", [&](std::string_view) { ++pieces; });
    }
    state.SetItemsProcessed(pieces);
    state.SetLabel("items = generated tokens");
}
BENCHMARK(BM_StreamedReplyTokens)->Arg(256)->Unit(benchmark::kMillisecond);

// A short reply with the idle context kept for reuse (the helper's 512 MiB limit) or not at all.
void BM_ShortReplyBufferCache(benchmark::State& state) {
    const auto model = tinyModel();
    const bool cached = state.range(0) != 0;
    const auto previous = LMRuntime::setBufferCacheLimitBytes(cached ? 536870912 : 0);
    for (auto _ : state) {
        ChatSession session(model, "", helperSettings(8));
        benchmark::DoNotOptimize(session.respond("Hi"));
    }
    LMRuntime::setBufferCacheLimitBytes(previous);
    state.SetLabel(cached ? "context reused" : "context made per reply");
}
BENCHMARK(BM_ShortReplyBufferCache)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
