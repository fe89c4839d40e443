#include "Vantrel_Quen_FCP/Model/TitleParameters.hpp"

#include "Vantrel_Quen_FCP/FCPXML/FCPXMLNumbers.hpp"
#include "Vantrel_Quen_FCP/Model/AudioModel.hpp"
#include "Vantrel_Quen_FCP/Templates/TemplatePublishedParamsStore.hpp"

#include <cmath>

namespace vantrel::TitleParameters {

namespace {

using Kind = PublishedParameter::ParamKind;
using FCPXMLNumbers::shortestText;

constexpr const char* kSubtitleID = "builtin-subtitle";
constexpr const char* kSubtitleFont = "3336674848/83";
constexpr const char* kSubtitleSize = "3336674848/3";
constexpr const char* kSubtitleColor = "3336674848/14/16";

std::string shortChannel(const PublishedParameter& param) { return param.channelPath(); }
std::string shortKey(const PublishedParameter& param) { return param.objectID + "/" + shortChannel(param); }

const PublishedParameter* findByShortKey(const std::vector<PublishedParameter>& params, const std::string& key) {
    for (const auto& param : params) {
        if (shortKey(param) == key) {
            return &param;
        }
    }
    return nullptr;
}

bool isNumeric(Kind kind) { return kind == Kind::slider || kind == Kind::rotation || kind == Kind::percent; }

// A title font size: the whole part of the text size, at least 10 when below 11.
double titleFontSize(double textSize) {
    const double whole = std::trunc(textSize);
    return whole < 11 ? 10 : whole;
}

}  // namespace

CaptionTemplate activeTitleTemplate(const AudioModel& model) {
    return model.captionImportType.get() == CaptionImportType::subtitles ? CaptionTemplate::builtinSubtitle()
                                                                          : model.selectedTemplate.get();
}

TextStyleSettings activeTextStyle(const AudioModel& model, const TemplatePublishedParamsStore& store) {
    return model.captionImportType.get() == CaptionImportType::subtitles ? subtitleDefaultTextStyle(store)
                                                                          : model.textStyle();
}

std::set<std::string> excludedParamKeys(const AudioModel& model) {
    if (model.captionImportType.get() != CaptionImportType::subtitles) {
        return {};
    }
    return {kSubtitleFont, kSubtitleSize, kSubtitleColor};
}

TextStyleSettings subtitleDefaultTextStyle(const TemplatePublishedParamsStore& store) {
    const auto settings = store.settingsFor(kSubtitleID);
    const std::vector<PublishedParameter> params = settings ? settings->allParams : std::vector<PublishedParameter>{};
    TextStyleSettings style;
    style.textWidthPercent = 100;
    style.textYPosition = 50;
    style.textFont = "HelveticaNeue";
    style.textSize = 100;
    if (const auto* font = findByShortKey(params, kSubtitleFont)) {
        const auto value = store.value(font->id(), kSubtitleID);
        style.textFont = value.customFont.value_or(font->defaultFont.value_or("HelveticaNeue"));
    }
    if (const auto* size = findByShortKey(params, kSubtitleSize)) {
        style.textSize = store.value(size->id(), kSubtitleID).sliderValue;
    }
    style.textColorR = style.textColorG = style.textColorB = style.textColorA = 1;
    if (const auto* color = findByShortKey(params, kSubtitleColor)) {
        const auto value = store.value(color->id(), kSubtitleID);
        style.textColorR = value.r;
        style.textColorG = value.g;
        style.textColorB = value.b;
        style.textColorA = value.a;
    }
    return style;
}

std::vector<FCPXMLBuilder::PublishedParamEntry> publishedParamEntries(const AudioModel& model,
                                                                      const TemplatePublishedParamsStore& store) {
    const CaptionTemplate active = activeTitleTemplate(model);
    const auto settings = store.settingsFor(active.id);
    if (!settings) {
        return {};
    }
    const auto excluded = excludedParamKeys(model);
    std::vector<FCPXMLBuilder::PublishedParamEntry> entries;
    for (const auto& param : settings->allParams) {
        if (param.kind == Kind::off || param.kind == Kind::animation || param.kind == Kind::font ||
            param.isTextSizeStored == true || excluded.contains(shortKey(param)) || param.filterEnableFlags) {
            continue;
        }
        const auto value = store.value(param.id(), active.id);
        const std::string key = param.styleKey.value_or(param.fcpParameterPath());
        switch (param.kind) {
            case Kind::color:
                entries.push_back({param.name, key,
                                   shortestText(value.r) + " " + shortestText(value.g) + " " + shortestText(value.b) +
                                       " " + shortestText(value.a)});
                break;
            case Kind::slider:
            case Kind::rotation: {
                const double halfRange = param.normalizedHalfRange.value_or(0);
                const double number = halfRange > 0 ? value.sliderValue / (2 * halfRange) + 0.5 : value.sliderValue;
                entries.push_back({param.name, key, shortestText(number)});
                break;
            }
            case Kind::toggle:
                entries.push_back({param.name, key, value.toggleValue ? "1" : "0"});
                break;
            case Kind::dropdown:
                entries.push_back({param.name, key, std::to_string(value.enumValue)});
                break;
            case Kind::point:
                entries.push_back({param.name + " X", key + "/1", shortestText(value.pointX)});
                entries.push_back({param.name + " Y", key + "/2", shortestText(value.pointY)});
                break;
            case Kind::percent:
                entries.push_back({param.name, key, shortestText(value.sliderValue / 100)});
                break;
            case Kind::off:
            case Kind::animation:
            case Kind::font:
                break;
        }
    }
    if (model.captionImportType.get() != CaptionImportType::subtitles) {
        std::optional<std::string> sizeKey = settings->textSizeKey;
        if (!sizeKey) {
            for (const auto& param : settings->allParams) {
                if (param.isTextSizeStored == true) {
                    sizeKey = param.styleKey;
                    break;
                }
            }
        }
        if (sizeKey) {
            entries.push_back({"Size", *sizeKey, shortestText(titleFontSize(model.textSize))});
        }
    }
    return entries;
}

std::string outlineAndShadowAttributes(const AudioModel& model, const TemplatePublishedParamsStore& store) {
    const CaptionTemplate active = activeTitleTemplate(model);
    const auto settings = store.settingsFor(active.id);
    if (!settings) {
        return {};
    }
    const auto& params = settings->allParams;
    std::string text;
    for (const auto& toggle : params) {
        if (!toggle.filterEnableFlags || !store.value(toggle.id(), active.id).toggleValue) {
            continue;
        }
        const std::string group = shortChannel(toggle);
        const auto child = [&](const char* number) -> const PublishedParameter* {
            for (const auto& param : params) {
                if (shortChannel(param) == group + "/" + number) {
                    return &param;
                }
            }
            return nullptr;
        };
        const auto colour = [&](const char* number, const char* missing) -> std::string {
            const auto* found = child(number);
            if (found == nullptr) {
                return missing;
            }
            if (found->kind == Kind::color) {
                if (const auto session = store.sessionValue(found->id(), active.id)) {
                    return shortestText(session->r) + " " + shortestText(session->g) + " " + shortestText(session->b);
                }
            }
            return shortestText(found->defaultR.value_or(0)) + " " + shortestText(found->defaultG.value_or(0)) + " " +
                   shortestText(found->defaultB.value_or(0));
        };
        // The child's value, or its default; nothing when it has neither.
        const auto number = [&](const char* childNumber) -> std::optional<double> {
            const auto* found = child(childNumber);
            if (found == nullptr) {
                return std::nullopt;
            }
            if (isNumeric(found->kind)) {
                return store.value(found->id(), active.id).sliderValue;
            }
            return found->defaultNumber;
        };
        const std::string id = toggle.lastChannelComponent();
        if (id == "30") {
            text += " strokeColor=\"" + colour("32", "1 0 0") + " 1\" strokeWidth=\"" +
                    shortestText(-number("36").value_or(13)) + "\"";
        } else if (id == "21") {
            text += " shadowColor=\"" + colour("23", "0 0 0") + " " + shortestText(number("26").value_or(75) / 100) +
                    "\" shadowOffset=\"" + shortestText(number("27").value_or(5)) + " " +
                    shortestText(number("29").value_or(315)) + "\"";
            if (const auto blur = number("75"); blur && *blur > 0) {
                text += " shadowBlurRadius=\"" + shortestText(*blur * 2) + "\"";
            }
        }
    }
    return text;
}

std::string titleTextStyleAttributes(const AudioModel& model, const TemplatePublishedParamsStore& store) {
    std::string text = outlineAndShadowAttributes(model, store);
    if (model.captionImportType.get() == CaptionImportType::subtitles) {
        text += " bold=\"1\" lineSpacing=\"22\"";
    }
    return text;
}

}  // namespace vantrel::TitleParameters
