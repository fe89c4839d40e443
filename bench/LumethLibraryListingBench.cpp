// Listing the shader library on disk, which the browser does on the main thread whenever the
// library changes: a library of 20 entries, one of which holds a section file of 100 MiB, then
// 1 GiB (sparse, so it costs no disk), beside a baseline listing of the same library without that
// entry, in the same run. The listing must not grow with the file: files above an entry's limits
// are left out unread.
//
// BM_ListLibraryWithHugeSection/<MiB> times the listing in this process (product_ms beside
// baseline_ms and their ratio); BM_ListLibraryProcessWithHugeSection/<MiB> runs each listing as a
// whole process (bench-list-shader-library) and adds its peak resident memory (product_peak_MB,
// baseline_peak_MB, peak_ratio).
#include "Lumeth/Plugin/Library/LumethLocalCatalog.hpp"
#include "Platform/Foundation/UserDefaults.hpp"
#include "bench/BenchScratch.hpp"
#include "bench/ProcessPeak.hpp"
#include "bench/SideBySide.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

using namespace vantrel;
namespace fs = std::filesystem;

namespace {

constexpr int kEntries = 20;
constexpr const char* kShader =
    "// #template filter\n// #float default=0.5\nuniform float uAmount;\n"
    "void mainImage(out vec4 fragColor, in vec2 fragCoord) {\n"
    "    vec2 uv = fragCoord / iResolution.xy;\n"
    "    fragColor = vec4(uv * uAmount, 0.5 + 0.5 * sin(iTime), 1.0);\n}\n";

// The run's libraries, under a scratch folder removed at the end.
fs::path scratch(const std::string& name) {
    static const bench::BenchScratch folder("vq-bench-library");
    return folder / name;
}

void writeFile(const fs::path& file, const std::string& bytes) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
}

// The library of 20 entries, with or without a 21st whose Common section is `hugeMiB` MiB.
fs::path library(std::uintmax_t hugeMiB) {
    const fs::path root = scratch("library-" + std::to_string(hugeMiB));
    if (fs::exists(root))
        return root;
    for (int index = 0; index < kEntries; ++index) {
        const fs::path entry = root / ("entry-" + std::to_string(index));
        writeFile(entry / "metadata.json", "{\"name\": \"Entry " + std::to_string(index) + "\", \"version\": 1}");
        writeFile(entry / "image.glsl", kShader);
        writeFile(entry / "common.glsl", "float wave(float x) { return sin(x); }\n");
    }
    if (hugeMiB > 0) {
        const fs::path huge = root / "huge";
        writeFile(huge / "metadata.json", "{\"name\": \"Huge\", \"version\": 1}");
        writeFile(huge / "image.glsl", kShader);
        writeFile(huge / "common.glsl", "");
        fs::resize_file(huge / "common.glsl", hugeMiB << 20);  // sparse
    }
    return root;
}

std::size_t listedCount(const fs::path& root) {
    UserDefaults defaults("com.vantrel.bench", root);
    LumethLocalCatalog catalog(root, defaults);
    return catalog.entries().size();
}

void BM_ListLibraryWithHugeSection(benchmark::State& state) {
    const auto hugeMiB = static_cast<std::uintmax_t>(state.range(0));
    const fs::path withHuge = library(hugeMiB);
    const fs::path without = library(0);
    bench::SideBySide measured;
    std::size_t listed = 0;
    for (auto _ : state) {
        const bool ran = measured.round(
            state, [&] { listed = listedCount(withHuge); }, [&] { return listedCount(without) == kEntries; });
        if (!ran)
            break;
    }
    if (listed != kEntries + 1)
        state.SkipWithError("the entry with the huge section was not listed");
    measured.report(state);
}
BENCHMARK(BM_ListLibraryWithHugeSection)
    ->Arg(100)
    ->Arg(1024)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(11);

void BM_ListLibraryProcessWithHugeSection(benchmark::State& state) {
    const auto hugeMiB = static_cast<std::uintmax_t>(state.range(0));
    const auto program = fs::read_symlink("/proc/self/exe").parent_path() / "bench-list-shader-library";
    const fs::path withHuge = library(hugeMiB);
    const fs::path without = library(0);
    bench::SideBySide measured;
    long productPeak = 0;
    long baselinePeak = 0;
    bool productRan = true;
    for (auto _ : state) {
        const bool ran = measured.round(
            state,
            [&] {
                const auto run = bench::runMeasuringPeak({program.string(), withHuge.string()});
                productRan = productRan && run.succeeded;
                productPeak = std::max(productPeak, run.peakKilobytes);
            },
            [&] {
                const auto run = bench::runMeasuringPeak({program.string(), without.string()});
                baselinePeak = std::max(baselinePeak, run.peakKilobytes);
                return run.succeeded;
            },
            "bench-list-shader-library failed on the baseline library");
        if (!ran)
            break;
        if (!productRan) {
            state.SkipWithError("bench-list-shader-library failed");
            break;
        }
    }
    measured.report(state);
    state.counters["product_peak_MB"] = double(productPeak) / 1024;
    state.counters["baseline_peak_MB"] = double(baselinePeak) / 1024;
    state.counters["peak_ratio"] = baselinePeak > 0 ? double(productPeak) / double(baselinePeak) : 0;
}
BENCHMARK(BM_ListLibraryProcessWithHugeSection)
    ->Arg(100)
    ->Arg(1024)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(7);

}  // namespace
