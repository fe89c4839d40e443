/*
 * Decides which published parameters get rows and turns the choices made there back into a
 * parameter list. A default font splits parameters into two groups: fonts are handled through
 * modes, the others through kinds. The seed functions build the starting choices by id, a form may
 * edit those maps, and savedParams merges them into copies of the parameters. The rest sorts
 * stored parameters into panel rows and matches them against a fixed table of paths.
 */
#include "Vantrel_Quen_FCP/Templates/TemplateParameterRules.hpp"

namespace vantrel::TemplateParameterRules {

namespace {

bool isStoredTextSize(const PublishedParameter& param) {
    return param.isTextSizeStored.value_or(false);
}

// A stored kind wins over the parsed one even when it is off, so a parameter the user switched off
// stays off when the template is parsed again.
Kind storedOrParsed(const PublishedParameter& param, const Kinds& storedKinds) {
    const auto stored = storedKinds.find(param.id());
    return stored == storedKinds.end() ? param.kind : stored->second;
}

}  // namespace

bool formsOffer(const PublishedParameter& param, Kind kind) {
    // Fonts are settled before the switch, so options or a point default on a font parameter have
    // no effect.
    if (param.defaultFont) {
        return kind == Kind::font || kind == Kind::off;
    }
    switch (kind) {
        case Kind::off:
        case Kind::color:
        case Kind::slider:
        case Kind::percent:
        case Kind::toggle:
        case Kind::rotation:
            return true;
        case Kind::dropdown:
            // Both a missing list and an empty one rule the dropdown out, as it would have nothing
            // to choose from.
            return param.options && !param.options->empty();
        case Kind::point:
            return param.defaultX.has_value();
        case Kind::animation:
        case Kind::font:
            // Font gets here only for a parameter without a default font, for which it is refused.
            break;
    }
    return false;
}

std::vector<PublishedParameter> fontModeParams(const std::vector<PublishedParameter>& params) {
    std::vector<PublishedParameter> chosen;
    for (const auto& param : params) {
        if (param.defaultFont) {
            chosen.push_back(param);
        }
    }
    return chosen;
}

std::vector<PublishedParameter> kindRowParams(const std::vector<PublishedParameter>& params) {
    std::vector<PublishedParameter> chosen;
    for (const auto& param : params) {
        // This must select the same parameters as seedKinds apart from the stored text size; a row
        // outside the seeded map would have no starting kind.
        if (!param.defaultFont && !isStoredTextSize(param)) {
            chosen.push_back(param);
        }
    }
    return chosen;
}

Kinds seedKinds(const std::vector<PublishedParameter>& params, const Kinds& storedKinds) {
    Kinds kinds;
    for (const auto& param : params) {
        // The stored text size is kept here although it has no row: savedParams turns a parameter
        // without an entry off, so skipping it would lose its kind.
        if (!param.defaultFont) {
            // Inserts only when the id is new, so a later parameter with a repeated id does not
            // replace the first one's kind.
            kinds.try_emplace(param.id(), storedOrParsed(param, storedKinds));
        }
    }
    return kinds;
}

FontModes seedFontModes(const std::vector<PublishedParameter>& params, const Kinds& storedKinds) {
    FontModes modes;
    for (const auto& param : params) {
        if (param.defaultFont) {
            // Any kind but font means base: a stored off gives base even when the parsed kind is
            // font.
            modes.try_emplace(param.id(),
                              storedOrParsed(param, storedKinds) == Kind::font ? FontMode::custom : FontMode::base);
        }
    }
    return modes;
}

std::vector<PublishedParameter> savedParams(const std::vector<PublishedParameter>& params, const Kinds& kinds,
                                            const FontModes& fontModes) {
    std::vector<PublishedParameter> saved;
    saved.reserve(params.size());
    // Taken by value, so setting the kind changes a copy and the caller's list keeps its own.
    for (auto param : params) {
        if (param.defaultFont) {
            const auto mode = fontModes.find(param.id());
            // The end test must come first, since a parameter without a mode has nothing to
            // dereference; it is saved as off.
            param.kind = mode != fontModes.end() && mode->second == FontMode::custom ? Kind::font : Kind::off;
        } else {
            const auto kind = kinds.find(param.id());
            // An id mapped to slider is saved as slider, and an id absent from the map as off,
            // whatever kind the parameter came in with.
            param.kind = kind == kinds.end() ? Kind::off : kind->second;
        }
        saved.push_back(std::move(param));
    }
    return saved;
}

PanelRows panelRows(const std::optional<TemplatePublishedParamsStore::TemplateParamSettings>& settings) {
    PanelRows rows;
    if (!settings) {
        return rows;
    }
    for (const auto& param : settings->allParams) {
        if (param.kind == Kind::font) {
            // Fonts are taken out first. A parameter that is neither a font nor of a value kind
            // lands in no list and gets no row.
            rows.fonts.push_back(param);
        } else if (isValueKind(param.kind) && !isStoredTextSize(param)) {
            rows.controls.push_back(param);
        }
    }
    return rows;
}

const std::vector<SubtitleRow>& subtitleRows() {
    using Layout = SubtitleRow::Layout;
    // Built on the first call and shared afterwards. Each path must equal an object id, "/" and a
    // channel path exactly: "3336674848/83" matches object id 3336674848 with channel path 83. The
    // order of paths within a row matters, because shownSubtitleRows fills its parameters in that
    // order.
    static const std::vector<SubtitleRow> rows{
        {Layout::pair, "Animation", {"3336692171/2/100", "3336679301/2/100"}},
        {Layout::fontAndSize, "Font", {"3336674848/83", "3336674848/3"}},
        {Layout::single, std::nullopt, {"3336674848/14/16"}},
        {Layout::single, std::nullopt, {"3337240802/2/353/113/111"}},
        {Layout::single, std::nullopt, {"3336678548/2/353/113/111"}},
        {Layout::single, std::nullopt, {"3336678548/1/200/202"}},
        {Layout::single, std::nullopt, {"3336678548/2/353/144"}},
        {Layout::size, "Background Size", {"3336678692/2/100", "3336678786/2/100"}},
        {Layout::position, "Position Offset", {"3337241478/2/100", "3337241559/2/100"}},
        {Layout::single, std::nullopt, {"3336674846/2/373/2"}},
        {Layout::single, std::nullopt, {"3337013104/2/100"}},
    };
    return rows;
}

std::optional<PublishedParameter> parameterAtPath(const std::vector<PublishedParameter>& params,
                                                  std::string_view path) {
    for (const auto& param : params) {
        // The whole text is compared, not a prefix, so "3336674848/3" does not pick up the
        // parameter at "3336674848/83".
        if (param.objectID + "/" + param.channelPath() == path) {
            return param;
        }
    }
    return std::nullopt;
}

std::vector<ShownSubtitleRow> shownSubtitleRows(const std::vector<PublishedParameter>& params) {
    std::vector<ShownSubtitleRow> shown;
    for (const auto& row : subtitleRows()) {
        ShownSubtitleRow entry{row, {}};
        for (const auto& path : row.paths) {
            if (auto param = parameterAtPath(params, path)) {
                entry.params.push_back(std::move(*param));
            }
        }
        // A path without a parameter adds nothing, so the counts differ: a font and size row with
        // only its font found has 1 against 2 and is dropped whole. Code that uses a shown row can
        // therefore index its parameters by path position.
        if (entry.params.size() == row.paths.size()) {
            shown.push_back(std::move(entry));
        }
    }
    return shown;
}

}  // namespace vantrel::TemplateParameterRules
