// bench-lumeth-language: one piece of the shader language's work on one generated source, and
// nothing else; the whole-process counterpart of the in-process timings of LumethScaleBench, run
// for its peak memory.
//
//   bench-lumeth-language model|validator|lanes typical|groups N|registry N

#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/LumethBenchShaders.hpp"
#include "bench/LumethLanguageWork.hpp"

int main(int argc, char** argv) {
    using namespace vantrel::bench;
    const std::string usage = "usage: bench-lumeth-language model|validator|lanes typical|groups N|registry N\n";
    if (argc < 3) {
        std::fputs(usage.c_str(), stderr);
        return 2;
    }
    const std::string what = argv[1], shape = argv[2];
    const int count = argc > 3 ? std::atoi(argv[3]) : 0;
    LanguageWork work = LanguageWork::model;
    if (what == "validator") work = LanguageWork::validator;
    else if (what == "lanes") work = LanguageWork::laneSchema;
    else if (what != "model") {
        std::fputs(usage.c_str(), stderr);
        return 2;
    }
    std::string source, timeline;
    if (shape == "typical") {
        source = typicalShader();
    } else if (shape == "groups" && count > 0) {
        source = slotGroupsShader(count);
    } else if (shape == "registry" && count > 0) {
        source = layerShader();
        timeline = timelineJSON(source, "Layer", count);
    } else {
        std::fputs(usage.c_str(), stderr);
        return 2;
    }
    std::printf("%zu\n", runLanguageWork(work, source, timeline));
    return 0;
}
