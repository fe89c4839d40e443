/*
 * Finds the control that a key names by walking the model's scalars, then its colours, then its
 * gradients, and returns the default of the first match as a flat list of numbers. For multiple
 * colours it builds each candidate key and compares it whole, so no number is parsed out of the
 * key.
 */
#include "Lumeth/Plugin/ShaderModel/LumethControlDefaults.hpp"

#include <algorithm>
#include <string>

#include "Lumeth/Plugin/ShaderModel/LumethShaderModel.hpp"
#include "Lumeth/Plugin/ShaderModel/LumethTextSupport.hpp"

namespace vantrel {

namespace {

std::vector<double> rgba(const float (&colour)[4]) { return {colour[0], colour[1], colour[2], colour[3]}; }

}  // namespace

std::optional<std::vector<double>> LumethControlDefaultValues(const LumethShaderModel& model, std::string_view key) {
    const LumethScalarProp* scalars = model.scalarProps();
    // A null array is skipped whatever its count says.
    for (std::int32_t i = 0; scalars && i < model.scalarCount(); ++i) {
        const LumethScalarProp& prop = scalars[i];
        if (LumethFieldText(prop.name) != key) continue;
        // The kind flags are tested in this order and the first one set decides. A matching
        // progress control ends the search, so a colour of the same name is not tried.
        if (prop.isProgress) return std::nullopt;
        if (prop.isPoint) return std::vector<double>{prop.pointDefault[0], prop.pointDefault[1]};
        if (prop.isMulti) return std::vector<double>(prop.compDefault, prop.compDefault + std::clamp(prop.fieldCount, 0, 4));
        if (prop.isChoice) return std::vector<double>{double(prop.defaultOption)};
        return std::vector<double>{prop.defaultValue};
    }
    const LumethColorProp* colors = model.colorProps();
    for (std::int32_t k = 0; colors && k < model.colorCount(); ++k) {
        const LumethColorProp& color = colors[k];
        const std::string name(LumethFieldText(color.name));
        if (!color.isArray) {
            if (key != name) continue;
            if (color.hasDefault && color.defaultColorCount > 0) return rgba(color.defaults[0]);
            // The palette entry follows the colour's place among all colour records and repeats
            // after ten: the eleventh record (k = 10) takes entry 0 again.
            return rgba(kLumethDefaultPalette[k % 10]);
        }
        // A multiple colour answers to "Tint Count" and to "Tint 1" up to its maximum, but not to
        // plain "Tint".
        if (key == name + " Count") return std::vector<double>{double(color.defaultCount)};
        for (int n = 1; n <= color.maxCount; ++n) {
            if (key != name + " " + std::to_string(n)) continue;
            // With two declared defaults, "Tint 3" falls through to palette entry 2, chosen by its
            // number within the control.
            if (color.hasDefault && n <= color.defaultColorCount) return rgba(color.defaults[n - 1]);
            return rgba(kLumethDefaultPalette[(n - 1) % 10]);
        }
    }
    const LumethGradientProp* gradients = model.gradientProps();
    for (std::int32_t g = 0; gradients && g < model.gradientCount(); ++g) {
        const LumethGradientProp& gradient = gradients[g];
        if (LumethFieldText(gradient.name) != key) continue;
        std::vector<double> stops;
        // Three stops give 15 numbers. A gradient without stops gives an empty list, which differs
        // from the "no match" result.
        for (std::int32_t s = 0; s < std::clamp(gradient.stopCount, 0, 16); ++s) {
            stops.insert(stops.end(), gradient.stops[s], gradient.stops[s] + 5);
        }
        return stops;
    }
    return std::nullopt;
}

}  // namespace vantrel
