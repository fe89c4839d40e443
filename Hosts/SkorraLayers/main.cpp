// skorra-layers: turns a JSON description of drawing layers into the drawing plug-in's layer
// parameter text (base64 of the layer blob), for fxrender's --param 211=@FILE.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "Skorra/Plugin/Core/SkorraLayerDescription.hpp"
#include "Skorra/Plugin/Core/SkorraLayerParameter.hpp"

int main(int argc, char** argv) {
    if (argc != 2 || std::string(argv[1]) == "--help") {
        std::fprintf(stderr, "usage: skorra-layers DESCRIPTION.json > layers.txt\n");
        return 2;
    }
    std::ifstream file(argv[1]);
    if (!file) {
        std::fprintf(stderr, "skorra-layers: cannot open %s\n", argv[1]);
        return 1;
    }
    std::stringstream text;
    text << file.rdbuf();
    const nlohmann::json document = nlohmann::json::parse(text.str(), nullptr, false);
    if (document.is_discarded()) {
        std::fprintf(stderr, "skorra-layers: %s is not valid JSON\n", argv[1]);
        return 1;
    }
    try {
        // Pictures named by relative paths lie beside the description.
        const std::filesystem::path folder = std::filesystem::absolute(argv[1]).parent_path();
        std::cout << vantrel::SkorraParameterTextFromLayerPaths(vantrel::SkorraLayersFromDescription(document, folder));
    } catch (const std::invalid_argument& e) {
        std::fprintf(stderr, "skorra-layers: %s\n", e.what());
        return 1;
    }
    return 0;
}
