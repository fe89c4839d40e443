// An SVG document a user drops on the drawing plug-in's layer list, or one in an AI reply: its
// shapes read into drawing layers as the layer import and the AI pass read them, which the layer
// parameter must then hold.

#include "Skorra/Plugin/Core/SkorraLayerImport.hpp"
#include "VantrelKit/QVBezierPath.hpp"
#include "VantrelKit/QVSVGParser.hpp"
#include "fuzz/FuzzSupport.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vantrel;
    const std::string_view text = fuzz::inputText(data, size);
    (void)SkorraSVGLayersForFile(fuzz::writeScratchFile("drop.svg", text));
    const auto layers = QVSVGParser::pathsFromSVGString(text, 1920, 1080);
    (void)QVBezierPath::pathsFromBlob(QVBezierPath::blobFromPaths(layers));
    return 0;
}
