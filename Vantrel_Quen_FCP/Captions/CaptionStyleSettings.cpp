/*
 * Converts caption and text style settings to and from JSON and keeps one shared default set of
 * each. Reading is all or nothing: a missing or mistyped member rejects the whole object, while a
 * number out of range is pulled back into it. The shared objects load their file when first used
 * and fall back to the built-in settings if it cannot be decoded. Later changes reach the file
 * only through save().
 */
#include "Vantrel_Quen_FCP/Captions/CaptionStyleSettings.hpp"

#include "Vantrel_Quen_FCP/Templates/JSONFileStore.hpp"

#include <algorithm>
#include <cmath>
#include <tuple>

namespace vantrel {

namespace {

using nlohmann::json;

// Reads a required member of the given kind; nothing when it is missing or of another type.
const json* member(const json& object, const char* key, json::value_t kind) {
    // The returned pointer refers into the object, so it is valid only as long as the object lives
    // and is not changed.
    auto found = object.find(key);
    if (found == object.end()) {
        return nullptr;
    }
    // The floating-point kind stands for numbers in general, so an integer such as 8 is accepted
    // as well as 8.0.
    const bool number = kind == json::value_t::number_float;
    if (number ? !found->is_number() : found->type() != kind) {
        return nullptr;
    }
    return &*found;
}

}  // namespace

// NaN is caught first because std::clamp would return it unchanged. Infinities end at the nearest
// bound.
double StyleRange::clamped(double value, double fallback) const {
    return std::isnan(value) ? fallback : std::clamp(value, lowest, highest);
}

// The limit is stored as a double and used as a whole number: an in-range 7.9 counts as 7.
// Clamping comes before the cast, so the conversion gets a bounded value.
int wordsPerLineLimit(const CaptionStyleSettings& style) {
    return static_cast<int>(
        std::trunc(StyleRanges::maxWordsPerLine.clamped(style.maxWordsPerLine, CaptionStyleSettings{}.maxWordsPerLine)));
}

std::string rawValue(CaptionLineCount count) { return count == CaptionLineCount::two ? "two" : "one"; }

std::optional<CaptionLineCount> captionLineCount(const std::string& raw) {
    if (raw == "one") return CaptionLineCount::one;
    if (raw == "two") return CaptionLineCount::two;
    return std::nullopt;
}

// The keys and the line count's text must match what captionStyleSettingsFromJSON reads; a renamed
// key would make it reject the whole object.
json toJSON(const CaptionStyleSettings& settings) {
    return json{{"maxWordsPerLine", settings.maxWordsPerLine}, {"captionLines", rawValue(settings.captionLines)},
                {"allCaps", settings.allCaps},                 {"censorProfanity", settings.censorProfanity},
                {"stripPunctuation", settings.stripPunctuation}, {"keepQuestionMarks", settings.keepQuestionMarks},
                {"noGaps", settings.noGaps}};
}

std::optional<CaptionStyleSettings> captionStyleSettingsFromJSON(const json& object) {
    if (!object.is_object()) {
        return std::nullopt;
    }
    const json* words = member(object, "maxWordsPerLine", json::value_t::number_float);
    const json* lines = member(object, "captionLines", json::value_t::string);
    const json* allCaps = member(object, "allCaps", json::value_t::boolean);
    const json* censor = member(object, "censorProfanity", json::value_t::boolean);
    const json* strip = member(object, "stripPunctuation", json::value_t::boolean);
    const json* keep = member(object, "keepQuestionMarks", json::value_t::boolean);
    const json* noGaps = member(object, "noGaps", json::value_t::boolean);
    if (!words || !lines || !allCaps || !censor || !strip || !keep || !noGaps) {
        return std::nullopt;
    }
    // An unknown line count also rejects the object, rather than falling back to one line.
    auto count = captionLineCount(lines->get<std::string>());
    if (!count) {
        return std::nullopt;
    }
    const double maxWords =
        StyleRanges::maxWordsPerLine.clamped(words->get<double>(), CaptionStyleSettings{}.maxWordsPerLine);
    // Initialised by position, so the order must follow the fields of the struct. Two swapped
    // booleans would still compile.
    return CaptionStyleSettings{maxWords,           *count,           allCaps->get<bool>(), censor->get<bool>(),
                                strip->get<bool>(), keep->get<bool>(), noGaps->get<bool>()};
}

json toJSON(const TextStyleSettings& settings) {
    return json{{"textWidthPercent", settings.textWidthPercent},
                {"textSize", settings.textSize},
                {"textYPosition", settings.textYPosition},
                {"textFont", settings.textFont},
                {"textColorR", settings.textColorR},
                {"textColorG", settings.textColorG},
                {"textColorB", settings.textColorB},
                {"textColorA", settings.textColorA}};
}

std::optional<TextStyleSettings> textStyleSettingsFromJSON(const json& object) {
    if (!object.is_object()) {
        return std::nullopt;
    }
    // Starts from the defaults, so in the loop below each field still holds its default when it
    // serves as the fallback for NaN.
    TextStyleSettings settings;
    // Pairs each key with the field it fills and its allowed range. A new numeric setting needs a
    // row here and a matching key in toJSON.
    const std::tuple<const char*, double*, StyleRange> numbers[] = {
        {"textWidthPercent", &settings.textWidthPercent, StyleRanges::textWidthPercent},
        {"textSize", &settings.textSize, StyleRanges::textSize},
        {"textYPosition", &settings.textYPosition, StyleRanges::textYPosition},
        {"textColorR", &settings.textColorR, StyleRanges::colorComponent},
        {"textColorG", &settings.textColorG, StyleRanges::colorComponent},
        {"textColorB", &settings.textColorB, StyleRanges::colorComponent},
        {"textColorA", &settings.textColorA, StyleRanges::colorComponent},
    };
    for (const auto& [key, field, range] : numbers) {
        const json* value = member(object, key, json::value_t::number_float);
        if (!value) {
            return std::nullopt;
        }
        *field = range.clamped(value->get<double>(), *field);
    }
    const json* font = member(object, "textFont", json::value_t::string);
    if (!font) {
        return std::nullopt;
    }
    settings.textFont = font->get<std::string>();
    return settings;
}

// Created on the first call and never deleted, so it stays usable for code that runs while the
// program shuts down.
CaptionStyleDefaults& CaptionStyleDefaults::shared() {
    static CaptionStyleDefaults* store = new CaptionStyleDefaults();
    return *store;
}

CaptionStyleDefaults::CaptionStyleDefaults() {
    // Without a stored document the settings keep their initial values; a document that fails to
    // decode gives the defaults as a whole, not a mixture.
    if (const auto stored = JSONFileStore::read(kFileName).document) {
        settings = captionStyleSettingsFromJSON(*stored).value_or(CaptionStyleSettings{});
    }
}

void CaptionStyleDefaults::save() const { JSONFileStore::save(toJSON(settings), kFileName); }

TextStyleDefaults& TextStyleDefaults::shared() {
    static TextStyleDefaults* store = new TextStyleDefaults();
    return *store;
}

// Loads like CaptionStyleDefaults, but through the text style decoder.
TextStyleDefaults::TextStyleDefaults() {
    if (const auto stored = JSONFileStore::read(kFileName).document) {
        settings = textStyleSettingsFromJSON(*stored).value_or(TextStyleSettings{});
    }
}

void TextStyleDefaults::save() const { JSONFileStore::save(toJSON(settings), kFileName); }

}  // namespace vantrel
