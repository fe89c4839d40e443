#pragma once

// Shaders and timelines the shader plug-in's benchmarks measure, made the same way in the benchmark
// programs and in the small programs they run as whole processes.

#include <string>

#include <nlohmann/json.hpp>

namespace vantrel::bench {

// A shader of the size users write: colours, a palette, a dozen scalars, a slot group and an
// on-screen control block.
inline std::string typicalShader() {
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

// `groups` slot groups of one #float each (a generated template, as a tool or an AI writes them).
inline std::string slotGroupsShader(int groups) {
    std::string source = "// #template generator\n";
    for (int i = 0; i < groups; ++i) {
        const std::string n = std::to_string(i);
        source += "// #slots name=\"G" + n + "\" max=16\n// #float label=\"S {n}\"\nuniform float uS" + n +
                  ";\n// #slots-end\n";
    }
    return source + "void mainImage(out vec4 c, in vec2 p) { c = vec4(1.0); }\n";
}

// One group of four controls, at most four instances.
inline std::string layerShader() {
    return "// #template generator\n// #slots name=\"Layer\" max=4 default=2\n// #color label=\"Tint {n}\"\n"
           "uniform vec4 uTint;\n// #float label=\"Size {n}\" default=0.5\nuniform float uSize;\n"
           "// #float label=\"Soft {n}\" default=0.5\nuniform float uSoft;\n"
           "// #float label=\"Glow {n}\" default=0.5\nuniform float uGlow;\n// #slots-end\n"
           "void mainImage(out vec4 c, in vec2 p) { c = vec4(1.0); }\n";
}

// A section with a private array of `floats` floats, written and read at indices of the pixel.
inline std::string privateArrayShader(int floats) {
    return "float big[" + std::to_string(floats) +
           "];\nvoid mainImage(out vec4 c, in vec2 p) {\n"
           "    big[int(p.x)] = 0.5;\n    c = vec4(big[int(p.y)], 0.0, 0.0, 1.0);\n}\n";
}

// The timeline JSON of one code lane with `code`, and a slot registry listing ids 1 to `count`
// under `scope` (none for a count of 0).
inline std::string timelineJSON(const std::string& code, const std::string& scope = {}, int count = 0) {
    nlohmann::json lanes = nlohmann::json::array();
    if (!code.empty()) {
        lanes.push_back(
            {{"key", "Lumeth"}, {"label", "Lumeth"}, {"code", code}, {"keyposes", nlohmann::json::array()}});
    }
    nlohmann::json timeline = {{"lanes", lanes}};
    if (count > 0) {
        nlohmann::json ids = nlohmann::json::array();
        for (int i = 1; i <= count; ++i) ids.push_back(std::to_string(i));
        timeline["slot_groups"][scope] = ids;
    }
    return timeline.dump();
}

}  // namespace vantrel::bench
