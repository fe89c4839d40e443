#pragma once

#include "Vantrel_Quen_FCP/CaptionData/PublishedParameter.hpp"
#include "Vantrel_Quen_FCP/Templates/TemplatePublishedParamsStore.hpp"

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Which published parameters the parameter forms and panels show, and how a form's choices become
// the stored parameter list. Pure; any thread.
namespace vantrel::TemplateParameterRules {

using Kind = PublishedParameter::ParamKind;
using FontMode = TemplatePublishedParamsStore::FontMode;
// By parameter id.
using Kinds = std::map<std::string, Kind>;
using FontModes = std::map<std::string, FontMode>;

// --- Choosing how each detected parameter is offered (the published-parameters form) ---

// Whether the forms that publish parameters can offer this kind for the parameter: a font parameter
// (one with a default font) is published as `font` (custom) or `off` (base); any other as off,
// color, slider, percent, toggle or rotation, as dropdown only when it has options, and as point
// only when it has a point default. `animation` is never offered.
bool formsOffer(const PublishedParameter& param, Kind kind);
// The parameters with a default font, in order: each gets a Base / Custom row.
std::vector<PublishedParameter> fontModeParams(const std::vector<PublishedParameter>& params);
// The others, less the stored text size (it gets no row, yet is saved with its kind), in order.
std::vector<PublishedParameter> kindRowParams(const std::vector<PublishedParameter>& params);
// The starting kind of every parameter without a default font (the text size too): its stored kind,
// else its parsed one. With a repeated id the first parameter's stands.
Kinds seedKinds(const std::vector<PublishedParameter>& params, const Kinds& storedKinds);
// The starting mode of every font parameter: custom when its stored (else parsed) kind is `font`.
FontModes seedFontModes(const std::vector<PublishedParameter>& params, const Kinds& storedKinds);
// Every parameter, in the given order, with its chosen kind: a font parameter is `font` in custom
// mode and `off` otherwise; any other takes its chosen kind; a missing choice is `off`.
std::vector<PublishedParameter> savedParams(const std::vector<PublishedParameter>& params, const Kinds& kinds,
                                            const FontModes& fontModes);

// --- Setting values (the template's parameter panel) ---

struct PanelRows {
    std::vector<PublishedParameter> controls;  // value kinds, less the stored text size
    std::vector<PublishedParameter> fonts;     // kind `font`
    bool empty() const { return controls.empty() && fonts.empty(); }
};
// The rows of a template's stored parameters, each list in stored order; none without settings.
PanelRows panelRows(const std::optional<TemplatePublishedParamsStore::TemplateParamSettings>& settings);

// --- The built-in Subtitle title's fixed rows ---

struct SubtitleRow {
    // How the row's controls stand: two sharing the width, the font box and a 52-point size, one
    // control, two around a "×", or two X/Y number fields.
    enum class Layout { pair, fontAndSize, single, size, position };
    Layout layout;
    // The row's fixed label; none: the first parameter's own name.
    std::optional<std::string> label;
    std::vector<std::string> paths;
};

// The eleven rows in their order.
const std::vector<SubtitleRow>& subtitleRows();
// The first parameter, in stored order, whose object id, "/" and channel (without one leading
// "./") is the path.
std::optional<PublishedParameter> parameterAtPath(const std::vector<PublishedParameter>& params, std::string_view path);

struct ShownSubtitleRow {
    SubtitleRow row;
    std::vector<PublishedParameter> params;  // one per path, in the row's order
};
// The rows whose every path is present, in order.
std::vector<ShownSubtitleRow> shownSubtitleRows(const std::vector<PublishedParameter>& params);

}  // namespace vantrel::TemplateParameterRules
