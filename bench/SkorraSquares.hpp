#pragma once

// Shared by the drawing plug-in's benchmarks: a drawing of many small filled squares, as a user
// drops it on the layer list (one SVG file of `count` 6 x 6 squares scattered over a 160 x 90
// document, the same for every run), and the paths of the programs beside the benchmark.

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "Skorra/Plugin/Core/SkorraLayerImport.hpp"

namespace vantrel::bench {

inline std::vector<QVBezierPath> droppedSquares(const std::filesystem::path& folder, int count) {
    std::mt19937 random(1);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::string svg = R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 160 90">)";
    for (int i = 0; i < count; ++i) {
        const double x = unit(random) * 154, y = unit(random) * 84;
        svg += "<rect x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(y) +
               "\" width=\"6\" height=\"6\" fill=\"#3060c0\"/>";
    }
    svg += "</svg>";
    const auto file = folder / ("squares-" + std::to_string(count) + ".svg");
    std::ofstream(file) << svg;
    return SkorraSVGLayersForFile(file);
}

// A program or plug-in module of the build: programs in bin/ beside the benchmark, modules in lib/.
inline std::filesystem::path builtProgram(const std::string& name) {
    return std::filesystem::read_symlink("/proc/self/exe").parent_path() / name;
}
inline std::filesystem::path builtModule(const std::string& name) {
    return std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "lib" / name;
}

}  // namespace vantrel::bench
