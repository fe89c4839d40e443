// What the drawing plug-in reads from outside: a JSON layer description (input starting "{"), as
// skorra-layers reads it; otherwise the text of its layer parameter as a host or a saved project
// hands it over. The layers read are drawn as the render draws them over a clip: each one's
// geometry, transform, stroke, markers, fill and sketch at a few clip fractions. Layers written to
// the parameter must all read back.

#include "Skorra/Plugin/Core/SkorraLayerDescription.hpp"
#include "Skorra/Plugin/Core/SkorraLayerParameter.hpp"
#include "Skorra/Plugin/Geometry/SkorraFillLanes.hpp"
#include "Skorra/Plugin/Geometry/SkorraLayerTransform.hpp"
#include "Skorra/Plugin/Geometry/SkorraMarkers.hpp"
#include "Skorra/Plugin/Geometry/SkorraPathEdits.hpp"
#include "Skorra/Plugin/Geometry/SkorraSketch.hpp"
#include "Skorra/Plugin/Geometry/SkorraStrokeLanes.hpp"
#include "fuzz/FuzzSupport.hpp"

#include <cstdlib>
#include <stdexcept>

namespace {

void drawLayers(const std::vector<vantrel::QVBezierPath>& layers) {
    using namespace vantrel;
    for (const double fraction : {0.0, 0.37, 1.0}) {
        for (std::size_t i = 0; i < layers.size(); ++i) {
            const auto& layer = layers[i];
            (void)SkorraPathDrawnAtFraction(layer, fraction);
            (void)SkorraLayerDrawTransformAtFraction(layers, i, nullptr, {960, 540}, fraction, {1920, 1080}, {0, 0});
            (void)SkorraStrokeWidthAtFraction(layer, nullptr, fraction);
            (void)SkorraStrokeColorAtFraction(layer, nullptr, fraction);
            (void)SkorraStrokeStyleAtFraction(layer, nullptr, fraction);
            (void)SkorraStrokeDrawOnAtFraction(layer, nullptr, fraction);
            (void)SkorraStrokeMarkersAtFraction(layer, nullptr, fraction);
            (void)SkorraFillColorAtFraction(layer, nullptr, fraction);
            (void)SkorraFillStyleAtFraction(layer, nullptr, fraction);
            (void)SkorraSketchParamsAtFraction(layer, nullptr, fraction);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vantrel;
    const std::string_view text = fuzz::inputText(data, size);
    std::vector<QVBezierPath> layers;
    if (text.starts_with("{")) {
        const auto document = nlohmann::json::parse(text, nullptr, false);
        if (document.is_discarded()) {
            return 0;
        }
        try {
            layers = SkorraLayersFromDescription(document, fuzz::scratchFolder());
        } catch (const std::invalid_argument&) {
            return 0;  // skorra-layers says what is wrong and writes nothing
        }
        // Every layer a description gives must survive the layer parameter.
        if (SkorraLayerPathsFromParameterText(SkorraParameterTextFromLayerPaths(layers)).size() != layers.size()) {
            std::abort();
        }
    } else {
        layers = SkorraLayerPathsFromParameterText(text);
    }
    drawLayers(layers);
    return 0;
}
