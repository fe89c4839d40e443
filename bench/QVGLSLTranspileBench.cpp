/*
 * Compares the cost of turning a shader into its transpiled result in three ways: in process with
 * a new text, in process with a repeated text, and through external command-line tools. All three
 * start from the same sample shader, read before timing begins.
 */
#include "Lumeth/Plugin/Render/QVGLSLTranspiler.hpp"
#include "Lumeth/Plugin/Render/QVGLSLWrapper.hpp"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace vantrel {
namespace {

std::string typicalShader() {
    // Found relative to this source file's path at compile time, two levels up, so moving either
    // file means changing this. A file that cannot be opened gives an empty string.
    const auto path = std::filesystem::path(__FILE__).parent_path().parent_path() / "tests" / "data" / "Lumeth" /
                      "typical-150-lines.glsl";
    std::ifstream in(path);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

// Every iteration compiles a text the caches have never seen: the shader plus a unique comment.
void BM_TranspileCold(benchmark::State& state) {
    const std::string shader = typicalShader();
    // Static because the library may call this function several times while settling the iteration
    // count; a counter restarting at zero would repeat texts already cached.
    static long run = 0;
    for (auto _ : state) {
        const auto result = QVTranspileGLSL(shader + "// cold run " + std::to_string(++run) + "\n");
        if (!result->succeeded()) state.SkipWithError("the benchmark shader does not compile");
        benchmark::DoNotOptimize(result.get());
    }
}
BENCHMARK(BM_TranspileCold)->Unit(benchmark::kMillisecond);

void BM_TranspileCacheHit(benchmark::State& state) {
    const std::string shader = typicalShader();
    // Fills the cache untimed, so that the loop sees only repeats.
    QVTranspileGLSL(shader);
    for (auto _ : state) {
        benchmark::DoNotOptimize(QVTranspileGLSL(shader).get());
    }
}
BENCHMARK(BM_TranspileCacheHit)->Unit(benchmark::kMicrosecond);

// The same wrapped GLSL through the two command-line tools, one process each, as a build script
// would run them.
void BM_CommandLineTools(benchmark::State& state) {
    const std::string shader = typicalShader();
    // GLSL allows only comments and white space ahead of #version, so it goes before the wrapped
    // text.
    const std::string glsl = "#version 450\n" + QVWrapGLSL(shader, 1, nullptr, false);
    const auto folder = std::filesystem::temp_directory_path() / ("qv-transpile-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // tools read it.
    std::ofstream(folder / "shader.frag") << glsl;
    const std::string command = "glslangValidator -V --target-env vulkan1.0 -S frag -o '" +
                                (folder / "shader.spv").string() + "' '" + (folder / "shader.frag").string() +
                                "' > /dev/null && spirv-cross --msl --msl-version 20300 '" +
                                (folder / "shader.spv").string() + "' --output '" +
                                (folder / "shader.metal").string() + "'";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) state.SkipWithError("glslangValidator or spirv-cross failed");
    }
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_CommandLineTools)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vantrel
