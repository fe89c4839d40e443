/*
 * Times the text work behind a shader editor: building the lane list, completing at the caret and
 * tidying directives. The benchmarks share one generated source, built before the timed loop so
 * that string building stays out of the figures. The two completion benchmarks append an
 * unfinished last line to it and differ only in that line.
 */
#include "Lumeth/Plugin/ShaderLanguage/LumethDirectiveCompletions.hpp"
#include "Lumeth/Plugin/ShaderLanguage/LumethDirectiveTidy.hpp"
#include "Lumeth/Plugin/ShaderLanguage/LumethLaneSchema.hpp"

#include <benchmark/benchmark.h>

#include <string>

namespace vantrel {
namespace {

// A shader of the size users write, as the editor sees it on every keystroke.
std::string typicalShader() {
    std::string source = "// #template generator\n// #speed\n// #seed\n"
                         "// #color default=\"#ff8000\" group={\"Look\", \"paintpalette\"}\nuniform vec4 uBase;\n"
                         "// #color default=\"#f00,#0f0,#00f\" min=2 max=5\nuniform vec4 uPalette[6];\n";
    // Ten sliders with i in the label, range and uniform name: i = 3 gives "Amount 3", max=4 and
    // uAmount3. The smallest max is 1, so the default of 0.5 fits every range.
    for (int i = 0; i < 10; ++i) {
        source += "//   #float   label=\"Amount " + std::to_string(i) + "\"  min=0 max=" + std::to_string(i + 1) +
                  " default=0.5 group=\"Shape\"\nuniform float uAmount" + std::to_string(i) + ";\n";
    }
    source += "// #point default=\"0.3,0.6\" osc\nuniform vec2 uCenter;\n"
              "// #choice options=\"Soft,Hard,Glow\" dropdown\nuniform int uMode;\n"
              "// #slots name=\"Lights\" max=4 default=2\n"
              "// #color label=\"Light {n}\"\nuniform vec4 uLight;\n"
              "// #float label=\"Light {n} Power\" max=10 default=5\nuniform float uPower;\n"
              "// #slots-end\n"
              "// #gradient default=\"#000000, #ffffff@0.5, #ff0000\"\nuniform vec4 uRamp[4];\n"
              "//@osc\n//primitive=position\n//binds=uCenter\n\n"
              "void mainImage(out vec4 fragColor, in vec2 fragCoord) {\n"
              "    fragColor = vec4(uBase.rgb * uAmount0, 1.0);\n}\n";
    return source;
}

// The lane list of a cached model, without and with slot expansion.
void BM_LaneSchema(benchmark::State& state) {
    const std::string source = typicalShader();
    for (auto _ : state) {
        QVTimeline timeline;
        // Argument 0 passes a null timeline and argument 1 an empty one, made anew each pass so
        // that no lanes carry over. Its construction is timed in both cases.
        auto lanes = LumethLaneSchemaForSource(source, nullptr, state.range(0) ? &timeline : nullptr, "0");
        benchmark::DoNotOptimize(lanes.size());
    }
}
BENCHMARK(BM_LaneSchema)->Arg(0)->Arg(1);

// The caret is the source's size, so it stands right after "smoo", on a line of code outside any
// comment.
void BM_CompletionsInCode(benchmark::State& state) {
    const std::string source = typicalShader() + "vec3 c = smoo";
    for (auto _ : state) {
        QVTextRange range;
        auto items = LumethDirectiveCompletions(source, static_cast<std::int64_t>(source.size()), &range);
        benchmark::DoNotOptimize(items.size());
    }
}
BENCHMARK(BM_CompletionsInCode);

// Here the caret follows "group=" inside a directive. The shared source ends in a newline, which
// keeps the added directive on its own line.
void BM_CompletionsInDirective(benchmark::State& state) {
    const std::string source = typicalShader() + "// #float group=";
    for (auto _ : state) {
        QVTextRange range;
        auto items = LumethDirectiveCompletions(source, static_cast<std::int64_t>(source.size()), &range);
        benchmark::DoNotOptimize(items.size());
    }
}
BENCHMARK(BM_CompletionsInDirective);

void BM_TidyDirectives(benchmark::State& state) {
    const std::string source = typicalShader();
    for (auto _ : state) {
        benchmark::DoNotOptimize(LumethTidyDirectives(source).size());
    }
}
BENCHMARK(BM_TidyDirectives);

}  // namespace
}  // namespace vantrel
