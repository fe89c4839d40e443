/*
 * Times a shader model at three points: built from source, fetched again by its source, and used
 * to fill a uniform pool. The first calls the constructor directly, so each pass builds a model;
 * the other two go through modelForSource.
 */
#include "Lumeth/Plugin/ShaderModel/LumethShaderModel.hpp"

#include "bench/LumethBenchShaders.hpp"

#include <benchmark/benchmark.h>

#include <array>
#include <string>

namespace vantrel {
namespace {

using bench::typicalShader;

void BM_BuildModel(benchmark::State& state) {
    const std::string source = typicalShader();
    for (auto _ : state) {
        LumethShaderModel model(source);
        benchmark::DoNotOptimize(model.scalarCount());
    }
}
BENCHMARK(BM_BuildModel)->Unit(benchmark::kMillisecond);

// The renderer asks for the same source's model on every frame.
void BM_CacheHit(benchmark::State& state) {
    const std::string source = typicalShader();
    // Fetched once untimed, so the loop measures repeat requests. Runs use 1, 2 and 4 threads, and
    // each thread makes this call before timing starts.
    LumethShaderModel::modelForSource(source);
    for (auto _ : state) {
        benchmark::DoNotOptimize(LumethShaderModel::modelForSource(source));
    }
}
BENCHMARK(BM_CacheHit)->ThreadRange(1, 4);

void BM_FillPool(benchmark::State& state) {
    const auto model = LumethShaderModel::modelForSource(typicalShader());
    // Only uAmount3 gets a value, 0.25; other keys return an empty list.
    const LumethShaderModel::ValuesForLabel values = [](const std::string& key) {
        return key == "uAmount3" ? std::vector<double>{0.25} : std::vector<double>{};
    };
    const LumethShaderModel::SlotInstances instances = [](const std::string&) {
        return std::vector<std::string>{"1", "2"};
    };
    // One array takes all four fills and is reused across passes without clearing.
    std::array<LumethPoolEntry, kLumethUniformPoolEntries> pool;
    for (auto _ : state) {
        model->fillColorPool(pool.data(), values, instances);
        model->fillScalarPool(pool.data(), values, instances);
        model->fillGradientPool(pool.data(), values);
        benchmark::DoNotOptimize(model->fillSlotCountPool(pool.data(), instances));
    }
}
BENCHMARK(BM_FillPool)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vantrel
