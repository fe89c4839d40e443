// How the shader plug-in's costs grow with what a shader or a timeline holds: each benchmark runs at
// two sizes ten times apart, beside a baseline in the same run, and reports the median times (the
// counters of SideBySide) and the peak memory of the same work alone in a process of its own
// (<prefix>product_peak_mb, <prefix>baseline_peak_mb). Goals: time and memory grow linearly with
// what is kept, and stay flat where a limit applies.
//   slotGroups/N    N slot groups of one control each: the model build, the validator and the lane
//                   schema with a timeline (prefixes model_, validator_, lanes_), beside the typical
//                   shader of LumethShaderModelBench
//   slotRegistry/N  a four-instance group whose timeline lists N instances: the lane schema (lanes_)
//                   and one fxrender frame, which writes the link manifest (frame_), beside a
//                   registry of four
//   rack/N          one fxrender frame of a rack of N entries, beside a rack of one
//   privateArray/N  the first frame of a section with a private array of N floats, beside Plasma
// Every fxrender run is a process of its own with Mesa's shader cache off, so a first frame
// compiles its shader.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <tuple>

#include "bench/LumethBenchShaders.hpp"
#include "bench/LumethLanguageWork.hpp"
#include "bench/ProcessPeak.hpp"
#include "bench/SideBySide.hpp"

namespace {

using namespace vantrel;
using namespace vantrel::bench;

const bool kShaderCacheOff = setenv("MESA_SHADER_CACHE_DISABLE", "true", 1) == 0;

std::filesystem::path binFolder() { return std::filesystem::read_symlink("/proc/self/exe").parent_path(); }

std::filesystem::path lumethPlugin() {
    if (const char* given = std::getenv("VANTREL_LUMETH_PLUGIN")) return given;
    return binFolder().parent_path() / "lib" / "Lumeth.so";
}

// A file of this run's own in the temporary folder, removed with the object.
class ScratchFile {
public:
    ScratchFile(const std::string& name, const std::string& text)
        : path_(std::filesystem::temp_directory_path() / (std::to_string(getpid()) + "-" + name)) {
        std::ofstream(path_) << text;
    }
    ~ScratchFile() {
        std::error_code ignored;
        std::filesystem::remove(path_, ignored);
    }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// One fxrender frame of the timeline in the file, at 64 x 36.
std::vector<std::string> frameOf(const ScratchFile& timeline) {
    (void)kShaderCacheOff;
    return {(binFolder() / "fxrender").string(), "--plugin", lumethPlugin().string(), "--size", "64x36", "--frames",
            "1", "--param", "9931=@" + timeline.path().string(), "--output",
            (std::filesystem::temp_directory_path() / (std::to_string(getpid()) + "-frame-%04d.png")).string()};
}

std::vector<std::string> languageRun(const char* work, const char* shape, int count = 0) {
    std::vector<std::string> arguments{(binFolder() / "bench-lumeth-language").string(), work, shape};
    if (count > 0) arguments.push_back(std::to_string(count));
    return arguments;
}

// One comparison of a benchmark: the product's and the baseline's work, run in process (or, with
// only the arguments given, as whole processes, which are then also what is timed), and the
// arguments of the processes whose peak memory stands for each.
struct Comparison {
    std::string prefix;
    std::function<void()> product, baseline;
    std::vector<std::string> productProcess, baselineProcess;
};

// Rounds of every comparison, each round running the product and then the baseline of each in
// turn; the benchmark's time is the sum of the products'. The peaks come from one more run of each
// process alone.
void compare(benchmark::State& state, const std::vector<Comparison>& comparisons) {
    std::vector<SideBySide> pairs(comparisons.size());
    std::vector<ProcessRun> productRuns(comparisons.size()), baselineRuns(comparisons.size());
    for (auto _ : state) {
        double productSeconds = 0;
        for (std::size_t i = 0; i < comparisons.size(); ++i) {
            const Comparison& c = comparisons[i];
            const auto run = [&](const std::function<void()>& inProcess, const std::vector<std::string>& process,
                                 ProcessRun& result) {
                return costOf([&] {
                    if (inProcess) inProcess();
                    else result = runMeasuringPeak(process);
                });
            };
            const Cost product = run(c.product, c.productProcess, productRuns[i]);
            const Cost baseline = run(c.baseline, c.baselineProcess, baselineRuns[i]);
            if ((!c.product && !productRuns[i].succeeded) || (!c.baseline && !baselineRuns[i].succeeded)) {
                state.SkipWithError("a program run failed");
                return;
            }
            pairs[i].record(state, product, baseline);
            productSeconds += product.wall;
        }
        state.SetIterationTime(productSeconds);
    }
    for (std::size_t i = 0; i < comparisons.size(); ++i) {
        const Comparison& c = comparisons[i];
        pairs[i].report(state, c.prefix);
        if (c.product) productRuns[i] = runMeasuringPeak(c.productProcess);
        if (c.baseline) baselineRuns[i] = runMeasuringPeak(c.baselineProcess);
        state.counters[c.prefix + "product_peak_mb"] = productRuns[i].peakKilobytes / 1024.0;
        state.counters[c.prefix + "baseline_peak_mb"] = baselineRuns[i].peakKilobytes / 1024.0;
    }
}

std::function<void()> work(LanguageWork piece, std::string source, std::string timeline) {
    return [piece, source = std::move(source), timeline = std::move(timeline)] {
        benchmark::DoNotOptimize(runLanguageWork(piece, source, timeline));
    };
}

void slotGroups(benchmark::State& state) {
    const int groups = static_cast<int>(state.range(0));
    const std::string source = slotGroupsShader(groups);
    const std::string typical = typicalShader();
    const std::string empty = timelineJSON("");
    std::vector<Comparison> comparisons;
    for (const auto& [prefix, name, piece] : {std::tuple{"model_", "model", LanguageWork::model},
                                              std::tuple{"validator_", "validator", LanguageWork::validator},
                                              std::tuple{"lanes_", "lanes", LanguageWork::laneSchema}}) {
        comparisons.push_back({prefix, work(piece, source, empty), work(piece, typical, empty),
                               languageRun(name, "groups", groups), languageRun(name, "typical")});
    }
    compare(state, comparisons);
}

void slotRegistry(benchmark::State& state) {
    const int listed = static_cast<int>(state.range(0));
    const std::string source = layerShader();
    const ScratchFile claimed("registry.json", timelineJSON(source, "Layer", listed));
    const ScratchFile four("four.json", timelineJSON(source, "Layer", 4));
    compare(state, {{"lanes_", work(LanguageWork::laneSchema, source, timelineJSON(source, "Layer", listed)),
                     work(LanguageWork::laneSchema, source, timelineJSON(source, "Layer", 4)),
                     languageRun("lanes", "registry", listed), languageRun("lanes", "registry", 4)},
                    {"frame_", nullptr, nullptr, frameOf(claimed), frameOf(four)}});
}

void rack(benchmark::State& state) {
    const ScratchFile claimed("rack.json", timelineJSON("", "~Rack", static_cast<int>(state.range(0))));
    const ScratchFile one("one.json", timelineJSON("", "~Rack", 1));
    compare(state, {{"", nullptr, nullptr, frameOf(claimed), frameOf(one)}});
}

void privateArray(benchmark::State& state) {
    const ScratchFile array("array.json", timelineJSON(privateArrayShader(static_cast<int>(state.range(0)))));
    const ScratchFile plasma("plasma.json", timelineJSON(""));  // no code lane: the default shader, Plasma
    compare(state, {{"", nullptr, nullptr, frameOf(array), frameOf(plasma)}});
}

}  // namespace

// Three rounds each: a round of the largest sizes took minutes before their fixes.
BENCHMARK(slotGroups)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(slotRegistry)->Arg(4000)->Arg(40000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(rack)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(privateArray)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
