#include "Lumeth/Plugin/ShaderModel/LumethShaderModel.hpp"

#include <benchmark/benchmark.h>

#include <array>
#include <string>

namespace vantrel {
namespace {

// A shader of the size users write: colours, a palette, a dozen scalars, a slot group and an
// on-screen control block.
std::string typicalShader() {
    std::string source = "// #template generator\n// #speed\n// #seed\n"
                         "// #color default=\"#ff8000\" group={\"Look\", \"paintpalette\"}\nuniform vec4 uBase;\n"
                         "// #color default=\"#f00,#0f0,#00f\" min=2 max=5\nuniform vec4 uPalette[6];\n";
    for (int i = 0; i < 10; ++i) {
        source += "// #float label=\"Amount " + std::to_string(i) + "\" min=0 max=" + std::to_string(i + 1) +
                  " default=0.5 group=\"Shape\"\nuniform float uAmount" + std::to_string(i) + ";\n";
    }
    source += "// #point default=\"0.3,0.6\" osc\nuniform vec2 uCenter;\n"
              "// #choice options=\"Soft,Hard,Glow\" dropdown\nuniform int uMode;\n"
              "// #slots name=\"Lights\" max=4 default=2\n"
              "// #color label=\"Light {n}\"\nuniform vec4 uLight;\n"
              "// #float label=\"Light {n} Power\" max=10 default=5\nuniform float uPower;\n"
              "// #slots-end\n"
              "// #gradient default=\"#000000, #ffffff@0.5, #ff0000\"\nuniform vec4 uRamp[4];\n"
              "// @osc Handle\n//   primitive = position\n//   binds = uCenter\n\n"
              "void mainImage(out vec4 fragColor, in vec2 fragCoord) {\n"
              "    fragColor = vec4(uBase.rgb * uAmount0, 1.0);\n}\n";
    return source;
}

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
    LumethShaderModel::modelForSource(source);
    for (auto _ : state) {
        benchmark::DoNotOptimize(LumethShaderModel::modelForSource(source));
    }
}
BENCHMARK(BM_CacheHit)->ThreadRange(1, 4);

void BM_FillPool(benchmark::State& state) {
    const auto model = LumethShaderModel::modelForSource(typicalShader());
    const LumethShaderModel::ValuesForLabel values = [](const std::string& key) {
        return key == "uAmount3" ? std::vector<double>{0.25} : std::vector<double>{};
    };
    const LumethShaderModel::SlotInstances instances = [](const std::string&) {
        return std::vector<std::string>{"1", "2"};
    };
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
