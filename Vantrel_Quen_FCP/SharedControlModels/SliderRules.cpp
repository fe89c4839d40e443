/*
 * Computes a slider row's geometry, drag values and text, and wraps the text rules in a small
 * editing state. A value becomes text by dropping its fraction, each change is filtered, and a
 * commit parses the kept text and clamps it. Drags take a separate path, where the step applies.
 */
#include "Vantrel_Quen_FCP/SharedControlModels/SliderRules.hpp"

#include "Platform/Text/UnicodeCharacters.hpp"
#include "Platform/Text/UnicodeScalars.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>

namespace vantrel {

namespace SliderRules {

namespace {

std::int64_t wholePart(double value) {
    // NaN fails both limit tests below and would reach the integer cast, which is undefined for
    // it.
    if (std::isnan(value)) {
        return 0;
    }
    // 2^63 is exactly representable; anything at or beyond it saturates instead of overflowing.
    constexpr double kLimit = 9223372036854775808.0;
    if (value >= kLimit) {
        return std::numeric_limits<std::int64_t>::max();
    }
    // Strict, unlike the upper test, because -2^63 itself fits in 64 bits.
    if (value < -kLimit) {
        return std::numeric_limits<std::int64_t>::min();
    }
    return static_cast<std::int64_t>(std::trunc(value));
}

bool isUsableStep(std::optional<double> step) {
    return step && std::isfinite(*step) && *step > 0;
}

}  // namespace

std::string readout(double value, std::string_view suffix) {
    return editingText(value) + std::string(suffix);
}

std::string editingText(double value) {
    return std::to_string(wholePart(value));
}

std::string filteredEditText(std::string_view text) {
    std::string kept;
    // Goes by grapheme cluster, so a digit carrying a combining mark is dropped together with its
    // mark.
    for (const std::string& character : graphemeClusters(text)) {
        const std::u32string scalars = unicodeScalars(character);
        if (scalars.size() == 1 && hasWholeNumberValue(scalars.front())) {
            kept += character;
        }
    }
    return kept;
}

std::optional<double> committedValue(std::string_view text, SliderRange range) {
    double parsed = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed);
    // Parsing must reach the end of the text, so "12a" is refused rather than read as 12.
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || std::isnan(parsed)) {
        return std::nullopt;
    }
    // The upper bound is applied last, so it wins if the bounds are reversed.
    return std::min(parsed <= range.lower ? range.lower : parsed, range.upper);
}

double thumbCentreX(double value, SliderRange range, double width, double thumbSize) {
    const double span = range.upper - range.lower;
    const double fraction = span > 0 ? (value - range.lower) / span : 0;
    // The centre stays half a thumb from each end: width 100 and thumb 20 give 10 to 90.
    return fraction * (width - thumbSize) + thumbSize / 2;
}

double valueForDrag(double locationX, SliderRange range, std::optional<double> step, double width, double thumbSize) {
    const double usable = width - thumbSize;
    if (!(usable > 0)) {
        return range.lower;
    }
    double fraction = std::min(1.0, (locationX - thumbSize / 2) / usable);
    if (!(fraction > 0)) {
        fraction = 0;
    }
    double value = range.lower + (range.upper - range.lower) * fraction;
    if (isUsableStep(step)) {
        // Steps count from zero, so rounding can land past either bound; the drag stays in range.
        value = std::round(value / *step) * *step;
        // With range 5 to 98 and step 10, a drag to the end rounds to 100 and comes back to 98.
        // The bounds are ordered first because std::clamp requires low not above high.
        value = std::clamp(value, std::min(range.lower, range.upper), std::max(range.lower, range.upper));
    }
    return value;
}

int tickDotCount(SliderRange range, std::optional<double> step) {
    if (!isUsableStep(step)) {
        return 0;
    }
    const double steps = std::trunc((range.upper - range.lower) / *step);
    // Tested before the cast, so a huge or NaN quotient never reaches int. Range 0 to 10 with step
    // 2 has 5 steps and shows 6 dots.
    if (!(steps >= 1 && steps <= 19)) {
        return 0;
    }
    return static_cast<int>(steps) + 1;
}

}  // namespace SliderRules

void LabeledSliderModel::beginEditing(double value) {
    editText_ = SliderRules::editingText(value);
    isEditing_ = true;
}

const std::string& LabeledSliderModel::userEdited(std::string_view fieldText) {
    editText_ = SliderRules::filteredEditText(fieldText);
    return editText_;
}

std::optional<double> LabeledSliderModel::commitEditing() {
    // Cancelling leaves the typed text in editText_, so this flag is what keeps a later commit
    // from writing it.
    if (!isEditing_) {
        return std::nullopt;
    }
    isEditing_ = false;
    return SliderRules::committedValue(editText_, range_);
}

}  // namespace vantrel
