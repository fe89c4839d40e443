// skorra-layers: turns a JSON description of drawing layers into the drawing plug-in's layer
// parameter text (base64 of the layer blob), for fxrender's --param 211=@FILE.

#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "Skorra/Plugin/Core/SkorraLayerDescription.hpp"
#include "Skorra/Plugin/Core/SkorraLayerParameter.hpp"

namespace {

constexpr const char* kUsage = "usage: skorra-layers DESCRIPTION.json > layers.txt\n";

// The parameter text of the description in `name`, or a sentence on standard error and false.
bool convert(const std::string& name) {
    std::ifstream file(name);
    if (!file) {
        std::cerr << "skorra-layers: cannot open " << name << "\n";
        return false;
    }
    std::stringstream text;
    text << file.rdbuf();
    if (file.bad()) {
        std::cerr << "skorra-layers: cannot read " << name << "\n";
        return false;
    }
    const nlohmann::json document = nlohmann::json::parse(text.str(), nullptr, false);
    if (document.is_discarded()) {
        std::cerr << "skorra-layers: " << name << " is not valid JSON\n";
        return false;
    }
    try {
        // Pictures named by relative paths lie beside the description.
        const std::filesystem::path folder = std::filesystem::absolute(name).parent_path();
        std::cout << vantrel::SkorraParameterTextFromLayerPaths(vantrel::SkorraLayersFromDescription(document, folder));
        return true;
    } catch (const std::invalid_argument& e) {
        std::cerr << "skorra-layers: " << e.what() << "\n";
    } catch (const std::exception&) {
        std::cerr << "skorra-layers: " << name << " could not be turned into layers.\n";
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string first = argc > 1 ? argv[1] : "";
    if (argc == 2 && (first == "--help" || first == "-h")) {
        std::cout << kUsage;
        return 0;
    }
    if (argc != 2) {
        std::cerr << kUsage;
        return 2;
    }
    return convert(first) ? 0 : 1;
}
