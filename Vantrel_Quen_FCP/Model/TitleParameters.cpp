/*
 * Turns the active template's stored parameters into what a title carries: text entries and text
 * style attributes for FCPXML, and Motion snippets for effect values. The reading functions first
 * settle which template is active, then use its id to fetch settings and values from the parameter
 * store, so nothing is kept between calls. For subtitles the active template is the built-in
 * Subtitle title, whose settings registerBuiltinSubtitleParameters puts in the store. Until
 * settings exist under that id, the entries and effect values come back empty and the subtitle
 * text style keeps its fixed defaults. Font, size and colour of subtitles travel in the text
 * style, so the parameter lists leave them out.
 */
#include "Vantrel_Quen_FCP/Model/TitleParameters.hpp"

#include "Vantrel_Quen_FCP/Captions/FinalCutProLocator.hpp"
#include "Vantrel_Quen_FCP/Captions/OzmlSnippet.hpp"
#include "Vantrel_Quen_FCP/FCPXML/FCPXMLNumbers.hpp"
#include "Vantrel_Quen_FCP/Model/AudioModel.hpp"
#include "Vantrel_Quen_FCP/Templates/TemplatePublishedParamsStore.hpp"

#include <algorithm>
#include <cmath>
#include <map>

namespace vantrel::TitleParameters {

namespace {

using Kind = PublishedParameter::ParamKind;
using FCPXMLNumbers::shortestText;

// The store id of the Subtitle title's settings. Registration writes under it and the subtitle
// text style reads under it, so both must use the same one.
constexpr const char* kSubtitleID = "builtin-subtitle";
// These three keys have the form shortKey builds, object id then channel path. They must also
// match the rows of kSubtitleRegistration, or the text style would no longer find its parameters.
constexpr const char* kSubtitleFont = "3336674848/83";
constexpr const char* kSubtitleSize = "3336674848/3";
constexpr const char* kSubtitleColor = "3336674848/14/16";

std::string shortChannel(const PublishedParameter& param) { return param.channelPath(); }
// Identifies a parameter within one template: object id "3336674848" with channel path "83" gives
// "3336674848/83". It serves for matching here, while the keys written to titles come from
// styleKey or fcpParameterPath.
std::string shortKey(const PublishedParameter& param) { return param.objectID + "/" + shortChannel(param); }

// Gives the first match in list order, or null. The pointer refers into params, so the vector must
// outlive it and stay unchanged while it is used.
const PublishedParameter* findByShortKey(const std::vector<PublishedParameter>& params, const std::string& key) {
    for (const auto& param : params) {
        if (shortKey(param) == key) {
            return &param;
        }
    }
    return nullptr;
}

// The kinds whose value is held in sliderValue. The outline and shadow code reads that field for
// them and falls back to the parsed default number for other kinds.
bool isNumeric(Kind kind) { return kind == Kind::slider || kind == Kind::rotation || kind == Kind::percent; }


// Compared with the channel path alone, without the object id, so a dropdown on this channel
// counts as the vertical alignment menu whichever object it belongs to.
constexpr const char* kVerticalAlignmentChannel = "2/373/2";

// The flags a snippet of the parameter carries: its own with the native bit set, else the default.
std::int64_t snippetFlags(const std::optional<std::int64_t>& nativeFlags) {
    return nativeFlags ? (*nativeFlags | OzmlSnippet::kNativeFlagsBit) : OzmlSnippet::kDefaultFlags;
}

// A parameter the host stores as 0...1 gets v / (2h) + 0.5 for a half range h.
double normalised(const PublishedParameter& param, double value) {
    // With a half range of 100, -100 gives 0, 0 gives 0.5 and 100 gives 1. Values outside the
    // range are not clamped: 150 gives 1.25. A missing or non-positive half range leaves the value
    // as it is, which also avoids dividing by zero.
    const double halfRange = param.normalizedHalfRange.value_or(0);
    return halfRange > 0 ? value / (2 * halfRange) + 0.5 : value;
}

}  // namespace

double titleFontSize(double textSize) {
    // The fraction is cut before the comparison, so 11.7 gives 11, while 10.9 becomes 10 and falls
    // under the lower limit.
    const double whole = std::trunc(textSize);
    // A size that is not a number, or beyond what a font can have, gives the smallest title size.
    if (!std::isfinite(whole) || whole < 11 || whole > 100000) {
        // A finite size above the limit is capped, so 150000 gives 100000. NaN, both infinities
        // and anything below 11 give 10.
        return whole > 100000 && std::isfinite(whole) ? 100000 : 10;
    }
    return whole;
}

// The id of the returned template is the key for the store lookups in this file. For subtitles the
// template selected in the model is ignored but not changed.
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
    // In the form shortKey gives, since callers test each parameter's shortKey against this set.
    return {kSubtitleFont, kSubtitleSize, kSubtitleColor};
}

TextStyleSettings subtitleDefaultTextStyle(const TemplatePublishedParamsStore& store) {
    const auto settings = store.settingsFor(kSubtitleID);
    // A copy, empty without stored settings, so the lookups below simply find nothing and the
    // defaults stay. The pointers they return refer into this vector.
    const std::vector<PublishedParameter> params = settings ? settings->allParams : std::vector<PublishedParameter>{};
    TextStyleSettings style;
    style.textWidthPercent = 100;
    style.textYPosition = 50;
    style.textFont = "HelveticaNeue";
    style.textSize = 100;
    if (const auto* font = findByShortKey(params, kSubtitleFont)) {
        const auto value = store.value(font->id(), kSubtitleID);
        // The user's font comes first, then the parameter's own default, then the fixed name.
        style.textFont = value.customFont.value_or(font->defaultFont.value_or("HelveticaNeue"));
    }
    if (const auto* size = findByShortKey(params, kSubtitleSize)) {
        style.textSize = store.value(size->id(), kSubtitleID).sliderValue;
    }
    // Opaque white is set first. A stored colour parameter then replaces all four components
    // together, alpha included.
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

// Walks the stored parameters in order and writes each value as text, a point as two entries, then
// adds the text size last. Unlike templateEffectValues, it leaves out fonts and the toggles that
// enable a filter.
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
        // The stored text size is skipped because the size entry is added after the loop, and
        // parameters with filterEnableFlags because outlineAndShadowAttributes turns them into
        // style attributes. Children of such a group, such as its colour, are not skipped for that
        // reason and still get entries.
        if (param.kind == Kind::off || param.kind == Kind::animation || param.kind == Kind::font ||
            param.isTextSizeStored == true || excluded.contains(shortKey(param)) || param.filterEnableFlags) {
            continue;
        }
        const auto value = store.value(param.id(), active.id);
        // A stored style key wins over the path worked out from the parameter.
        // templateEffectValues chooses in the same way, so both outputs address a parameter by the
        // same key.
        const std::string key = param.styleKey.value_or(param.fcpParameterPath());
        switch (param.kind) {
            case Kind::color:
                entries.push_back({param.name, key,
                                   shortestText(value.r) + " " + shortestText(value.g) + " " + shortestText(value.b) +
                                       " " + shortestText(value.a)});
                break;
            case Kind::slider:
            case Kind::rotation: {
                // With a half range of 2000, a value of 500 is written as 500 / 4000 + 0.5 =
                // 0.625. Rotation takes the same route here, whereas templateEffectValues converts
                // it to radians.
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
                // The two axes are separate entries under sub-keys "/1" and "/2", with the stored
                // coordinates unscaled.
                entries.push_back({param.name + " X", key + "/1", shortestText(value.pointX)});
                entries.push_back({param.name + " Y", key + "/2", shortestText(value.pointY)});
                break;
            case Kind::percent:
                // The stored value is out of 100, so 85 is written as 0.85.
                entries.push_back({param.name, key, shortestText(value.sliderValue / 100)});
                break;
            case Kind::off:
            case Kind::animation:
            case Kind::font:
                break;
        }
    }
    // Subtitles get no size entry, as their size is part of the text style. Otherwise the
    // template's textSizeKey is used, or else the style key of the first parameter marked as the
    // stored text size. The search stops at that parameter even if it has no style key, and then
    // no size is written.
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

// Looks for switched-on toggles that carry filterEnableFlags and treats each as the head of a
// group. The group's colours and numbers are the parameters one level below the toggle's channel
// path, and fixed values stand in for missing ones.
std::vector<FCPXMLBuilder::TextStyleAttribute> outlineAndShadowAttributes(const AudioModel& model,
                                                                          const TemplatePublishedParamsStore& store) {
    const CaptionTemplate active = activeTitleTemplate(model);
    const auto settings = store.settingsFor(active.id);
    if (!settings) {
        return {};
    }
    const auto& params = settings->allParams;
    std::vector<FCPXMLBuilder::TextStyleAttribute> attributes;
    for (const auto& toggle : params) {
        if (!toggle.filterEnableFlags || !store.value(toggle.id(), active.id).toggleValue) {
            continue;
        }
        // A toggle on channel path "21" has its children at "21/23", "21/26" and so on. The lookup
        // compares channel paths without the object id and takes the first match in list order.
        const std::string group = shortChannel(toggle);
        const auto child = [&](const char* number) -> const PublishedParameter* {
            for (const auto& param : params) {
                if (shortChannel(param) == group + "/" + number) {
                    return &param;
                }
            }
            return nullptr;
        };
        // Returns red, green and blue without alpha, which the callers append. The text in missing
        // is used when the group has no such child.
        const auto colour = [&](const char* number, const char* missing) -> std::string {
            const auto* found = child(number);
            if (found == nullptr) {
                return missing;
            }
            if (found->kind == Kind::color) {
                // Asks for the session value, so a colour without one falls to the parsed defaults
                // below, where a missing component counts as 0.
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
        // The last path component tells the groups apart: "30" gives stroke attributes and "21"
        // shadow attributes. A group with another number adds nothing.
        const std::string id = toggle.lastChannelComponent();
        if (id == "30") {
            attributes.push_back({"strokeColor", colour("32", "1 0 0") + " 1"});
            // The width is written negated, so the fallback of 13 comes out as "-13".
            attributes.push_back({"strokeWidth", shortestText(-number("36").value_or(13))});
        } else if (id == "21") {
            // The fourth colour component is child 26 divided by 100: its fallback of 75 is
            // written as 0.75.
            attributes.push_back(
                {"shadowColor", colour("23", "0 0 0") + " " + shortestText(number("26").value_or(75) / 100)});
            // Two numbers separated by a space. With neither child giving a value the text is "5
            // 315".
            attributes.push_back(
                {"shadowOffset", shortestText(number("27").value_or(5)) + " " + shortestText(number("29").value_or(315))});
            // The radius is written at twice the stored value, so 4 becomes "8". With no value, or
            // with zero or less, the attribute is left out.
            if (const auto blur = number("75"); blur && *blur > 0) {
                attributes.push_back({"shadowBlurRadius", shortestText(*blur * 2)});
            }
        }
    }
    return attributes;
}

// Follows the same stored list as publishedParamEntries but builds Motion snippets, and keeps
// filter toggles and fonts. Units differ between the two for rotations and points, so a change to
// one conversion does not carry over to the other.
std::vector<FCPNativePasteboardBuilder::EffectValueEntry> templateEffectValues(
    const AudioModel& model, const TemplatePublishedParamsStore& store) {
    using FCPNativePasteboardBuilder::EffectValueEntry;
    const CaptionTemplate active = activeTitleTemplate(model);
    const auto settings = store.settingsFor(active.id);
    if (!settings) {
        return {};
    }
    const auto excluded = excludedParamKeys(model);
    std::vector<EffectValueEntry> values;
    for (const auto& param : settings->allParams) {
        if (param.isTextSizeStored == true || excluded.contains(shortKey(param))) {
            continue;
        }
        const auto value = store.value(param.id(), active.id);
        const std::string key = param.styleKey.value_or(param.fcpParameterPath());
        const std::string channel = shortChannel(param);
        const std::string id = param.lastChannelComponent();
        const std::int64_t flags = snippetFlags(param.nativeFlags);
        switch (param.kind) {
            case Kind::color:
                // Red, green and blue go out as three channels under sub-keys 1 to 3. The alpha
                // value is not written here.
                values.push_back({key + "/1", OzmlSnippet::constantChannel("Red", 1, value.r)});
                values.push_back({key + "/2", OzmlSnippet::constantChannel("Green", 2, value.g)});
                values.push_back({key + "/3", OzmlSnippet::constantChannel("Blue", 3, value.b)});
                break;
            case Kind::slider:
                // The leading slash in the suffix test matters: "5/21/75" matches, but "121/75"
                // does not. The blur value is passed on unscaled, without the half range
                // conversion used for other sliders.
                if (channel == "21/75" || channel.ends_with("/21/75")) {
                    // A blur pair: both axes take the one value.
                    values.push_back(
                        {key + "/1", OzmlSnippet::scalarChannel("X", "1", OzmlSnippet::kDefaultFlags, value.sliderValue)});
                    values.push_back(
                        {key + "/2", OzmlSnippet::scalarChannel("Y", "2", OzmlSnippet::kDefaultFlags, value.sliderValue)});
                } else {
                    values.push_back(
                        {key, OzmlSnippet::scalarChannel(param.name, id, flags, normalised(param, value.sliderValue))});
                }
                break;
            case Kind::toggle:
                // An ordinary toggle is written whether on or off. A filter toggle is written when
                // on, with the disabled bit cleared from its flags, and an off one adds no value.
                if (!param.filterEnableFlags) {
                    values.push_back({key, OzmlSnippet::checkBox(param.name, id, value.toggleValue)});
                } else if (value.toggleValue) {
                    values.push_back({key, OzmlSnippet::filterEnable(param.name, id,
                                                                     *param.filterEnableFlags &
                                                                         ~OzmlSnippet::kFilterDisabledBit)});
                }
                break;
            case Kind::dropdown:
                // The vertical alignment travels with the template information instead.
                if (channel != kVerticalAlignmentChannel) {
                    const auto& options = param.options.value_or(std::vector<PublishedParameter::DropdownOption>{});
                    // Without a default of its own the menu takes the tag of its first option, or
                    // 0 when it has no options.
                    const std::int64_t defaultTag = param.defaultTag.value_or(options.empty() ? 0 : options.front().tag);
                    values.push_back(
                        {key, OzmlSnippet::popUpMenu(param.name, id, flags, defaultTag, value.enumValue, options)});
                }
                break;
            case Kind::rotation:
                // Degrees become radians, so 90 is written as about 1.5708. A half range is not
                // applied here.
                values.push_back({key, OzmlSnippet::scalarChannel(param.name, id, flags,
                                                                  value.sliderValue * 3.141592653589793 / 180)});
                break;
            case Kind::point:
                // Both coordinates are divided by 0.046, so 0.46 becomes 10. publishedParamEntries
                // writes the same coordinates undivided.
                values.push_back(
                    {key + "/1", OzmlSnippet::scalarChannel("X", "1", OzmlSnippet::kDefaultFlags, value.pointX / 0.046)});
                values.push_back(
                    {key + "/2", OzmlSnippet::scalarChannel("Y", "2", OzmlSnippet::kDefaultFlags, value.pointY / 0.046)});
                break;
            case Kind::percent:
                values.push_back({key, OzmlSnippet::scalarChannel(param.name, id, flags, value.sliderValue / 100)});
                break;
            case Kind::font:
            case Kind::off:
            case Kind::animation:
                // These kinds share one rule: a parameter with a default font gets a font snippet
                // and one without gets nothing. The user's custom font counts for kind font alone.
                // The other two kinds, and a font without a custom choice, take the model's text
                // font.
                if (param.defaultFont) {
                    const std::string font = param.kind == Kind::font && value.customFont ? *value.customFont
                                                                                         : model.textFont.get();
                    values.push_back({key, OzmlSnippet::font(param.name, id, font, *param.defaultFont)});
                }
                break;
        }
    }
    if (model.captionImportType.get() == CaptionImportType::subtitles) {
        return values;
    }
    const PublishedParameter* sizeParam = nullptr;
    for (const auto& param : settings->allParams) {
        if (param.isTextSizeStored == true) {
            sizeParam = &param;
            break;
        }
    }
    // The template's own size key comes first, then the style key of the parameter marked as the
    // stored text size. With neither there is no place to write the size, so the values so far are
    // returned.
    const auto sizeKey = settings->textSizeKey ? settings->textSizeKey : (sizeParam ? sizeParam->styleKey : std::nullopt);
    if (!sizeKey) {
        return values;
    }
    // The flags are chosen separately from the key: the template's size flags, then those of the
    // marked parameter, then the default. The key may therefore come from the settings while the
    // flags come from the parameter.
    const std::int64_t sizeFlags = settings->textSizeFlags ? (*settings->textSizeFlags | OzmlSnippet::kNativeFlagsBit)
                                   : sizeParam             ? snippetFlags(sizeParam->nativeFlags)
                                                           : OzmlSnippet::kDefaultFlags;
    values.push_back({*sizeKey, OzmlSnippet::scalarChannel("Size", "3", sizeFlags, titleFontSize(model.textSize))});
    return values;
}

// Supplies the menu value that templateEffectValues leaves out. For the built-in Subtitle title
// the tags are 0 for Top, 1 for Center and 2 for Bottom.
std::optional<std::int64_t> verticalAlignmentTag(const AudioModel& model, const TemplatePublishedParamsStore& store) {
    const CaptionTemplate active = activeTitleTemplate(model);
    const auto settings = store.settingsFor(active.id);
    if (!settings) {
        return std::nullopt;
    }
    for (const auto& param : settings->allParams) {
        if (param.kind == Kind::dropdown && shortChannel(param) == kVerticalAlignmentChannel) {
            return store.value(param.id(), active.id).enumValue;
        }
    }
    return std::nullopt;
}

namespace {
// One change laid over a parameter parsed from the Subtitle title, which is found by shortKey. The
// kind always replaces the parsed one.
struct RegistrationRow {
    const char* shortKey;
    Kind kind;
    std::optional<double> defaultNumber;  // nothing: keep the parsed one
    std::optional<const char*> styleKey;  // nothing: keep the parsed one
    // Unlike the two fields above, nothing here does not keep the parsed value: it clears the half
    // range, and the number is then written without normalising.
    std::optional<double> halfRange;
};

// The row order is the order in which the parameters are stored, and so the order of the lists
// built from them.
const RegistrationRow kSubtitleRegistration[] = {
    {"3336692171/2/100", Kind::dropdown, std::nullopt, "9999/3336678691/100/3336692171/2/100", std::nullopt},
    {"3336679301/2/100", Kind::dropdown, std::nullopt, "9999/3336678691/100/3336679301/2/100", std::nullopt},
    {"3336674848/83", Kind::font, std::nullopt, std::nullopt, std::nullopt},
    {"3336674848/3", Kind::slider, 100, std::nullopt, std::nullopt},
    {"3336674848/14/16", Kind::color, std::nullopt, std::nullopt, std::nullopt},
    {"3337240802/2/353/113/111", Kind::color, std::nullopt, "9999/3336674837/3337240802/2/353/113/111", std::nullopt},
    {"3336678548/2/353/113/111", Kind::color, std::nullopt, "9999/3336674837/3336685305/3336678548/2/353/113/111",
     std::nullopt},
    {"3336678548/1/200/202", Kind::percent, 85, "9999/3336674837/3336685305/3336678548/1/200/202", std::nullopt},
    {"3336678548/2/353/144", Kind::slider, 20, "9999/3336674837/3336685305/3336678548/2/353/144", std::nullopt},
    {"3336678692/2/100", Kind::slider, 0, "9999/3336678691/100/3336678692/2/100", 100},
    {"3336678786/2/100", Kind::slider, 0, "9999/3336678691/100/3336678786/2/100", 100},
    {"3337241478/2/100", Kind::slider, 0, "9999/3336678691/100/3337241478/2/100", 2000},
    {"3337241559/2/100", Kind::slider, 0, "9999/3336678691/100/3337241559/2/100", 2000},
    {"3337013104/2/100", Kind::toggle, std::nullopt, "9999/3336678691/100/3337013104/2/100", std::nullopt},
};

// Built by hand instead of being taken from the parsed title. Its channel must agree with
// kVerticalAlignmentChannel, or verticalAlignmentTag would not find it.
PublishedParameter verticalAlignmentParameter() {
    PublishedParameter param;
    param.name = "Vertical Alignment";
    param.objectID = "3336674846";
    param.channel = "./2/373/2";
    param.kind = Kind::dropdown;
    param.isProjectRoot = false;
    param.options = std::vector<PublishedParameter::DropdownOption>{{"Top", 0}, {"Center", 1}, {"Bottom", 2}};
    param.defaultTag = 2;
    param.styleKey = "9999/3336674837/3336674846/2/373/2";
    param.nativeFlags = 8606777360;  // 0x201010010
    return param;
}
}  // namespace

// Parses the title file, picks the parameters named in kSubtitleRegistration, lays each row over
// its parsed copy and stores the result under kSubtitleID. If the title is unavailable or has no
// file, it returns before touching the store.
void registerBuiltinSubtitleParameters(TemplatePublishedParamsStore& store, const TemplateFolders& folders) {
    if (!FinalCutProLocator::isSubtitleTemplateAvailable()) {
        return;
    }
    const auto url = CaptionTemplate::builtinSubtitle().motiURL(folders);
    if (!url) {
        return;
    }
    const auto parsed = PublishedParameter::parse(*url);
    std::map<std::string, const PublishedParameter*> byShortKey;
    for (const auto& param : parsed.customParams) {
        // The map holds pointers into parsed.customParams, so that list must not change while the
        // map is in use. For duplicate keys emplace keeps the first parameter.
        byShortKey.emplace(shortKey(param), &param);
    }
    std::vector<PublishedParameter> list;
    for (const auto& row : kSubtitleRegistration) {
        const auto found = byShortKey.find(row.shortKey);
        // A row whose key the parsed title does not have is skipped, so the stored list can be
        // shorter than the table.
        if (found == byShortKey.end()) {
            continue;
        }
        PublishedParameter param = *found->second;
        param.kind = row.kind;
        if (row.defaultNumber) {
            param.defaultNumber = row.defaultNumber;
        }
        if (row.styleKey) {
            param.styleKey = std::string(*row.styleKey);
        }
        param.normalizedHalfRange = row.halfRange;
        // Cleared so that no listed parameter is taken for the stored text size. The subtitle size
        // is kept out of the outputs by its key in excludedParamKeys instead.
        param.isTextSizeStored = false;
        list.push_back(std::move(param));
    }
    const auto sizeAt = std::find_if(list.begin(), list.end(), [](const PublishedParameter& param) {
        return param.objectID == "3336674848" && shortChannel(param) == "3";
    });
    // The alignment menu goes right after the size, or to the end when the title gave no size
    // parameter.
    list.insert(sizeAt == list.end() ? list.end() : sizeAt + 1, verticalAlignmentParameter());
    store.updateSettings(kSubtitleID, list, parsed.hasPerWordAnimation, parsed.textOzml);
}

std::vector<FCPXMLBuilder::TextStyleAttribute> titleTextStyleAttributes(const AudioModel& model,
                                                                        const TemplatePublishedParamsStore& store) {
    auto attributes = outlineAndShadowAttributes(model, store);
    if (model.captionImportType.get() == CaptionImportType::subtitles) {
        // Added after the group attributes, and present even when the Subtitle title has no stored
        // settings, since the call above then returns an empty list.
        attributes.push_back({"bold", "1"});
        attributes.push_back({"lineSpacing", "22"});
    }
    return attributes;
}

}  // namespace vantrel::TitleParameters
