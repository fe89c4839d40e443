/*
 * Reads scalar control directives out of shader comments and pairs each with the uniform declared
 * after it, giving one flat record per control. The entry point at the end finds the pairs,
 * reserves pool entries, fills the common fields and non-zero defaults, then hands the record to
 * the readers above. Those readers rely on the kind flags, type and defaults being in place
 * already and overwrite a default only when the attribute is written. Text is searched in two
 * forms, the raw attributes and a copy without quoted runs, so that flag words inside a label are
 * not mistaken for flags.
 */
#include "Lumeth/Plugin/ShaderModel/LumethScalarProps.hpp"

#include "Lumeth/Plugin/ShaderModel/LumethControlAttributes.hpp"
#include "Lumeth/Plugin/ShaderModel/LumethDirectiveReaders.hpp"
#include "Lumeth/Plugin/ShaderModel/LumethTextSupport.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vantrel {

namespace {

// The index of a word is cast directly to the kind enum, so a word added or moved here without the
// same change there would give records the wrong kind.
constexpr std::u16string_view kKindWords[] = {u"float", u"percent", u"progress", u"random", u"point",
                                              u"int",   u"angle",   u"bool",     u"choice", u"multi"};

// The directive and declaration patterns are built once per process; the kind alternation follows
// the order of LumethScalarKind.
struct ScalarPatterns {
    RegularExpression directive;
    // Group 1 is the type and group 2 the name. The semicolon must follow the name, so arrays and
    // lists such as "uniform float a, b;" do not match.
    RegularExpression declaration{R"(\buniform\s+(float|int|vec2|vec3|vec4|bool)\s+(\w+)\s*;)"};

    // Group 1 is the kind and group 2 the rest of the line. The lookahead refuses a longer word,
    // so "#points", "#int-x" and "#float:" are not directives. The comment must be first on its
    // line, with nothing but blanks before it.
    static std::string directivePattern() {
        std::string kinds;
        for (std::u16string_view word : kKindWords) {
            if (!kinds.empty()) {
                kinds += '|';
            }
            kinds += utf8FromUTF16(word);
        }
        return R"((?m)^[ \t]*//[ \t]*#()" + kinds + R"()(?![-\w:])([^\n]*)$)";
    }
    ScalarPatterns() : directive(directivePattern()) {}
};

const ScalarPatterns& patterns() {
    static const ScalarPatterns shared;
    return shared;
}

// Does no stripping itself: the caller has to pass text whose quoted runs are already removed.
bool hasWordOutsideQuotes(std::u16string_view bare, const char* pattern) {
    return RegularExpression(pattern).firstMatch(bare).has_value();
}

bool hasWord(std::u16string_view text, const char* pattern) {
    return RegularExpression(pattern).firstMatch(text).has_value();
}

// Numbers of a «key={a, b, ...}» list that read wholly, at most 32.
int readValueList(std::u16string_view attributes, const char* pattern, double (&out)[32]) {
    const auto list = LumethFirstCapture(attributes, pattern);
    if (!list) {
        return 0;
    }
    int count = 0;
    for (std::u16string_view item : LumethSplit(*list, u',')) {
        // The cap must not exceed the 32 elements of "out". Items that are not numbers leave no
        // gap: "{1, x, 3}" stores 1 and 3 and returns 2.
        if (count >= kLumethMaxListValues) {
            break;
        }
        if (const auto number = LumethWholeDouble(item)) {
            out[count++] = *number;
        }
    }
    return count;
}

// Settles the handle kind in order of precedence: a braced axis list, then a word, then the
// record's own kind. A bare "osc" on a control that is neither point nor angle leaves the kind
// empty, and LumethMakeOSCBlocks makes no handle for that.
void readOnScreenControl(LumethScalarProp& record, std::u16string_view attributes, std::u16string_view bare) {
    if (!hasWord(attributes, R"(\bosc\b)")) {
        return;
    }
    std::u16string kind;
    if (const auto axesList = LumethFirstCapture(attributes, R"(\bosc\s*=\s*\{([^}]*)\})")) {
        std::string axes;
        // Keeps the first three axis letters and ignores separators: "{X, z}" gives "xz" with a
        // count of 2.
        for (char16_t c : lowercasedText(*axesList)) {
            if ((c == u'x' || c == u'y' || c == u'z') && axes.size() < 3) {
                axes.push_back(static_cast<char>(c));
            }
        }
        LumethCopyField(record.axes, std::string_view(axes));
        record.axisCount = static_cast<std::int32_t>(axes.size());
        kind = u"rotate";
    } else if (const auto word = LumethFirstCapture(attributes, R"(\bosc\s*=\s*(\w+))")) {
        // Lowercased because later comparisons are exact, so "osc=Ring" works. An unknown word is
        // stored as it is and finds no shape when blocks are made.
        kind = lowercasedText(*word);
    } else if (record.isPoint) {
        kind = u"position";
    } else if (record.isAngle) {
        kind = u"rotate";
    }
    LumethCopyField(record.oscKind, std::u16string_view(kind));

    // Searched outside quotes so that a label containing "arc" or "dot" does not set the style.
    if (const auto style = LumethFirstCapture(bare, R"(\b(dot|square|hollow|arc)\b)")) {
        LumethCopyField(record.oscStyle, std::u16string_view(*style));
    }
    record.skipSnapping = hasWord(attributes, R"(\bskipsnapping\b)") ? 1 : 0;
    if (const auto axis = LumethFirstCapture(attributes, R"(\baxis\s*=\s*([xyzXYZ]))")) {
        record.axis = static_cast<char>(lowercasedText(*axis)[0]);
    }
    // Covers a rotate handle without a usable axis list, so it has to follow the reading of
    // "axis": "osc=rotate axis=X" gives axes "x" and a count of 1, and without "axis" the caller's
    // default z is used.
    if (kind == u"rotate" && record.axisCount == 0) {
        record.axes[0] = record.axis;
        record.axes[1] = 0;
        record.axisCount = 1;
    }
    // The other kinds skip these attributes and keep the caller's centre of 0.5, 0.5.
    if (kind == u"ring" || kind == u"box" || kind == u"rotate") {
        static const RegularExpression center(R"re(\bcenter\s*=\s*"?(-?[0-9.]+)\s*,\s*(-?[0-9.]+)"?)re");
        if (const auto match = center.firstMatch(attributes)) {
            record.centerX = LumethLeadingDouble(match->group(1));
            record.centerY = LumethLeadingDouble(match->group(2));
        }
        if (const auto anchor = LumethFirstCapture(attributes, R"(\banchor\s*=\s*(\w+))")) {
            LumethCopyField(record.anchor, std::u16string_view(*anchor));
        }
        // The quoted form may hold a whole expression, the bare one a single word. An empty quoted
        // link counts as found but stores no text, so block making falls back to the centre.
        auto link = LumethFirstCapture(attributes, R"re(\blink\s*=\s*"([^"]*)")re");
        if (!link) {
            link = LumethFirstCapture(attributes, R"(\blink\s*=\s*(\w+))");
        }
        if (link) {
            LumethCopyField(record.link, std::u16string_view(*link));
        }
    }
}

// float, percent, progress and int: bounds, default and slider range.
void readRangedValues(LumethScalarProp& record, std::u16string_view attributes) {
    // The upper bound when none is written: 100 for percent and progress, 10 for int, 1 for float.
    const double top = (record.isPercent || record.isProgress) ? 100 : record.kind == LumethScalarKind::intKind ? 10 : 1;
    const auto readMin = LumethCaptureDouble(attributes, R"(\bmin\s*=\s*(-?[0-9.]+))");
    const auto readMax = LumethCaptureDouble(attributes, R"(\bmax\s*=\s*(-?[0-9.]+))");
    double lo = readMin.value_or(0);
    double hi = readMax.value_or(top);
    // These flags tell a written bound from an assumed one, and only written bounds limit the
    // default. A float with "default=3" and no "max" keeps 3 although its assumed maximum, and so
    // its slider end, is 1.
    record.hasMin = readMin ? 1 : 0;
    record.hasMax = readMax ? 1 : 0;
    // Progress always runs from 0 to 100; this overrides any written bounds and makes the default
    // clamp to them.
    if (record.isProgress) {
        record.hasMin = record.hasMax = 1;
        lo = 0;
        hi = 100;
    }
    record.min = lo;
    // A reversed range collapses onto its lower end: "min=5 max=2" gives 5 to 5, and a float with
    // just "min=3" gives 3 to 3.
    record.max = hi < lo ? lo : hi;
    // Without a default the control starts at its lower bound, not at 0: "min=2" alone gives 2.
    double value = LumethCaptureDouble(attributes, R"(\bdefault\s*=\s*(-?[0-9.]+))").value_or(lo);
    if (record.hasMin && value < record.min) {
        value = record.min;
    }
    if (record.hasMax && value > record.max) {
        value = record.max;
    }
    record.defaultValue = value;
    record.slidermin = record.min;
    record.slidermax = record.max;
    // The slider range may differ from the value range; each end left out follows the matching
    // bound.
    if (!record.isProgress) {
        record.slidermin = LumethCaptureDouble(attributes, R"(\bslidermin\s*=\s*(-?[0-9.]+))").value_or(record.min);
        record.slidermax = LumethCaptureDouble(attributes, R"(\bslidermax\s*=\s*(-?[0-9.]+))").value_or(record.max);
    }
}

// The quoted default is tried first, then the bare one. A missing or unreadable word leaves the
// default at 0.
void readBoolDefault(LumethScalarProp& record, std::u16string_view attributes, std::u16string_view bare) {
    auto text = LumethAttributeQuoted(attributes, u"default");
    if (!text) {
        text = LumethFirstCapture(bare, R"(\bdefault\s*=\s*([+-]?[A-Za-z0-9_][\w.-]*))");
    }
    double value = 0;
    if (text) {
        const std::u16string word = lowercasedText(LumethTrimBlanks(*text));
        if (word == u"1" || word == u"true" || word == u"yes" || word == u"on") {
            value = 1;
        } else if (word == u"0" || word == u"false" || word == u"no" || word == u"off") {
            value = 0;
        } else if (const auto integer = LumethWholeInteger(word)) {
            // Any other whole number follows the C rule, so "default=2" turns the control on.
            value = *integer != 0 ? 1 : 0;
        }
    }
    record.defaultValue = value;
}

// What "defaultOption" means depends on "multiple": an option index for a single choice, a bit
// mask with bit i for option i otherwise. Read "multiple" before using it.
void readChoice(LumethScalarProp& record, std::u16string_view attributes, std::u16string_view bare) {
    const std::u16string options = LumethFirstCapture(attributes, R"re(\boptions\s*=\s*"([^"]*)")re").value_or(u"");
    LumethCopyField(record.options, std::u16string_view(options));
    // Blank items do not count, so "A,,B" has two options and B has index 1. The "options" field
    // keeps the raw text, so these indexes agree only with a split that also drops blanks. The
    // views point into the local "options" string, which has to outlive them.
    std::vector<std::u16string_view> nonEmpty;
    for (std::u16string_view item : LumethSplit(options, u',')) {
        const std::u16string_view trimmed = LumethTrimBlanks(item);
        if (!trimmed.empty()) {
            nonEmpty.push_back(trimmed);
        }
    }
    record.optionCount = static_cast<std::int32_t>(nonEmpty.size());
    record.dropdown = hasWordOutsideQuotes(bare, R"(\bdropdown\b)") ? 1 : 0;
    record.multiple = hasWordOutsideQuotes(bare, R"(\bmultiple\b)") ? 1 : 0;
    const int integerDefault = LumethRegexIntValue(attributes, R"(\bdefault\s*=\s*(\d+))", 0);
    if (!record.multiple) {
        int option = integerDefault;
        // A default past the end selects the last option: 7 with three options gives 2. With no
        // options the number stays as read.
        if (record.optionCount >= 1 && option >= record.optionCount) {
            option = record.optionCount - 1;
        }
        record.defaultOption = option;
        return;
    }
    // Names become bits: options "A,B,C" with default "A,C" give 1 + 4 = 5. A name must match an
    // option exactly, including case; an unknown one adds no bit.
    if (const auto named = LumethAttributeQuoted(attributes, u"default")) {
        std::int32_t mask = 0;
        for (std::u16string_view item : LumethSplit(*named, u',')) {
            const std::u16string_view wanted = LumethTrimBlanks(item);
            // Bits stop at 24 options, matching the 0xFFFFFF mask below and keeping the shift
            // inside 32 bits. With duplicate option names the first one gets the bit.
            for (std::size_t i = 0; i < nonEmpty.size() && i < 24; ++i) {
                if (nonEmpty[i] == wanted) {
                    mask |= 1 << i;
                    break;
                }
            }
        }
        record.defaultOption = mask;
        return;
    }
    // Clears bits that have no option: three options give the mask 7, so "default=13" becomes 5.
    // The first branch also keeps large counts away from an overflowing shift.
    const std::int32_t allOptions = record.optionCount >= 24  ? 0xFFFFFF
                                    : record.optionCount <= 0 ? 0
                                                              : (1 << record.optionCount) - 1;
    record.defaultOption = integerDefault & allOptions;
}

// Needs "glslType" and the percent flag filled in beforehand. Each per-component value falls back
// to the shared one, so the shared bounds must be read first.
void readMulti(LumethScalarProp& record, std::u16string_view attributes) {
    const std::string_view type = LumethFieldText(record.glslType);
    const int typeSize = type == "vec2" ? 2 : type == "vec3" ? 3 : type == "vec4" ? 4 : 0;
    const std::u16string fields = LumethFirstCapture(attributes, R"(\bfields\s*=\s*\{([^}]*)\})").value_or(u"");
    LumethCopyField(record.fields, std::u16string_view(fields));
    int fieldCount = 0;
    if (!fields.empty()) {
        // Counts commas rather than names, so "w, h" gives 2 and a blank item counts as well.
        fieldCount = static_cast<int>(std::count(fields.begin(), fields.end(), u',')) + 1;
    } else {
        // Without a field list the vector type sets the count; a type that is not a vector gives
        // 2.
        fieldCount = typeSize != 0 ? typeSize : 2;
    }
    // Four is the size of the per-component arrays, so a higher count would send readers past
    // their end.
    record.fieldCount = std::min(fieldCount, 4);
    record.lockAspect = hasWord(attributes, R"(\blockaspect\b)") ? 1 : 0;

    const double top = record.isPercent ? 100 : 1;
    const auto readMin = LumethCaptureDouble(attributes, R"(\bmin\s*=\s*(-?[0-9.]+))");
    const auto readMax = LumethCaptureDouble(attributes, R"(\bmax\s*=\s*(-?[0-9.]+))");
    record.min = readMin.value_or(0);
    record.max = std::max(readMax.value_or(top), record.min);
    record.hasMin = readMin ? 1 : 0;
    record.hasMax = readMax ? 1 : 0;

    double listMin[4], listMax[4];
    std::int32_t hasListMin[4], hasListMax[4];
    LumethParseNumberQuad(attributes, u"min", listMin, hasListMin);
    LumethParseNumberQuad(attributes, u"max", listMax, hasListMax);
    // With "min={0, 10} max=50", the first two components start at 0 and 10, the others at the
    // shared 0, and all four end at 50. The has-flags follow the same choice, so a component
    // without its own bound reports whether the shared one was written.
    for (int i = 0; i < 4; ++i) {
        record.compMin[i] = hasListMin[i] ? listMin[i] : record.min;
        record.compMax[i] = hasListMax[i] ? listMax[i] : record.max;
        record.compHasMin[i] = hasListMin[i] ? 1 : record.hasMin;
        record.compHasMax[i] = hasListMax[i] ? 1 : record.hasMax;
    }

    std::memset(record.unitKind, 0, sizeof record.unitKind);
    std::memset(record.unitText, 0, sizeof record.unitText);
    // Units go to components by position, and items after the fourth are ignored.
    if (const auto units = LumethFirstCapture(attributes, R"(\bunits\s*=\s*\{([^}]*)\})")) {
        const auto items = LumethSplit(*units, u',');
        for (std::size_t i = 0; i < items.size() && i < 4; ++i) {
            LumethParseUnit(record, static_cast<int>(i), items[i]);
        }
    }
    record.slidermin = LumethCaptureDouble(attributes, R"(\bslidermin\s*=\s*(-?[0-9.]+))").value_or(record.min);
    record.slidermax = LumethCaptureDouble(attributes, R"(\bslidermax\s*=\s*(-?[0-9.]+))").value_or(record.max);

    // Set before the default is read, so components it does not reach start at the shared minimum.
    for (double& value : record.compDefault) {
        value = record.min;
    }
    if (const auto defaults =
            LumethFirstCapture(attributes, R"re(\bdefault\s*=\s*"?([-0-9.]+(?:\s*,\s*[-0-9.]+)*)"?)re")) {
        const auto items = LumethSplit(*defaults, u',');
        // One number spreads to all components. Several fill by position: "1, 2" sets the first
        // two and leaves the last two at the shared minimum.
        if (items.size() == 1) {
            const double value = LumethLeadingDouble(items[0]);
            for (double& component : record.compDefault) {
                component = value;
            }
        } else {
            for (std::size_t i = 0; i < items.size() && i < 4; ++i) {
                record.compDefault[i] = LumethLeadingDouble(items[i]);
            }
        }
    }
}

// One reader per kind; the shorter kinds are read in place. Fields that a kind does not set keep
// the zero or default given by LumethParseScalarProps.
void readKindValues(LumethScalarProp& record, std::u16string_view attributes, std::u16string_view bare) {
    switch (record.kind) {
        case LumethScalarKind::floatKind:
        case LumethScalarKind::percent:
        case LumethScalarKind::progress:
        case LumethScalarKind::intKind:
            readRangedValues(record, attributes);
            break;
        case LumethScalarKind::angle:
            // An angle gets no bounds: its minimum, maximum and has-flags stay 0, so a reader must
            // not take 0 to 0 as its range.
            record.defaultValue = LumethCaptureDouble(attributes, R"(\bdefault\s*=\s*(-?[0-9.]+))").value_or(0);
            break;
        case LumethScalarKind::random:
            // The seed range is fixed, so both bounds count as set.
            record.min = 0;
            record.max = 1000000;
            record.hasMin = record.hasMax = 1;
            record.slidermin = record.min;
            record.slidermax = record.max;
            // A seed past the range would be a keypose the seed field cannot show.
            record.defaultValue = std::min(LumethRegexIntValue(attributes, R"(\bdefault\s*=\s*(\d+))", 0), 1000000);
            break;
        case LumethScalarKind::point: {
            if (const auto text = LumethAttributeQuoted(attributes, u"default")) {
                const auto parts = LumethSplit(*text, u',');
                // With fewer than two parts the point keeps the caller's default of 0.5, 0.5; a
                // lone coordinate is not used.
                if (parts.size() >= 2) {
                    record.pointDefault[0] = LumethLeadingDouble(parts[0]);
                    record.pointDefault[1] = LumethLeadingDouble(parts[1]);
                }
            }
            break;
        }
        case LumethScalarKind::boolKind:
            readBoolDefault(record, attributes, bare);
            break;
        case LumethScalarKind::choice:
            readChoice(record, attributes, bare);
            break;
        case LumethScalarKind::multi:
            readMulti(record, attributes);
            break;
    }
}

// The flags overlap: progress also counts as percent, so code that treats the two differently must
// test "isProgress" first.
void setKindFlags(LumethScalarProp& record, LumethScalarKind kind, std::u16string_view bare) {
    record.kind = kind;
    record.isChoice = kind == LumethScalarKind::choice;
    record.isPercent = kind == LumethScalarKind::percent || kind == LumethScalarKind::progress;
    record.isProgress = kind == LumethScalarKind::progress;
    record.isRandom = kind == LumethScalarKind::random;
    record.isPoint = kind == LumethScalarKind::point;
    record.isInt = kind == LumethScalarKind::intKind;
    record.isAngle = kind == LumethScalarKind::angle;
    record.isBool = kind == LumethScalarKind::boolKind;
    record.isMulti = kind == LumethScalarKind::multi;
    if (record.isMulti) {
        // For a multi control, percent and int are extra words on the directive rather than kinds,
        // so the two flags are set again here from the text outside quotes.
        record.isPercent = hasWordOutsideQuotes(bare, R"(\bpercent\b)") ? 1 : 0;
        record.isInt = hasWordOutsideQuotes(bare, R"(\bint\b)") ? 1 : 0;
    }
}

}  // namespace

// Returns records in source order. Each takes a run of consecutive pool entries starting from
// "poolIndexStart". When a limit is reached, the scan ends with "truncated" set and the records
// made so far are kept.
LumethScalarParse LumethParseScalarProps(std::u16string_view source,
                                         const std::map<std::string, LumethSlotBinding>& bindings,
                                         int poolIndexStart) {
    LumethScalarParse result;
    int index = poolIndexStart;
    const ScalarPatterns& p = patterns();
    const auto directives = p.directive.matches(source);
    for (std::size_t i = 0; i < directives.size(); ++i) {
        // Tested before the declaration is looked for, so a leftover directive marks the result as
        // truncated even if no uniform follows it.
        if (static_cast<int>(result.records.size()) >= kLumethMaxScalarProps || index >= kLumethUniformPoolEntries) {
            result.truncated = true;
            break;
        }
        // The search covers the text from the end of this directive to the start of the next, or
        // to the end of the source. A directive therefore cannot claim a uniform that belongs to a
        // later one; without a match it is skipped and uses no pool entry.
        const std::size_t start = directives[i].range().end();
        const std::size_t end = i + 1 < directives.size() ? directives[i + 1].range().location : source.size();
        const auto declaration = p.declaration.firstMatch(source, TextRange{start, end - start});
        if (!declaration) {
            continue;
        }
        const std::u16string_view kindWord = directives[i].group(1);
        const std::u16string_view attributes = directives[i].group(2);
        const std::u16string bare = LumethRemoveQuotedRuns(attributes);
        const std::u16string_view name = declaration->group(2);
        const std::string nameUTF8 = utf8FromUTF16(name);

        // A uniform bound to a slot group reserves one entry per possible instance, and at least
        // one even if the binding's maximum is 0 or less.
        int entries = 1;
        const auto binding = bindings.find(nameUTF8);
        if (binding != bindings.end()) {
            entries = std::max(binding->second.max, 1);
        }
        // The run may end exactly at the pool's end, since index + entries equal to the pool size
        // still passes. Testing before the append keeps a control without room from leaving a
        // partial record.
        if (index + entries >= kLumethUniformPoolEntries + 1) {
            result.truncated = true;
            break;
        }

        // Zeroing gives the readers a known baseline, so they write just what they find. The
        // reference stays valid because nothing else is appended during this pass.
        LumethScalarProp& record = result.records.emplace_back();
        std::memset(&record, 0, sizeof record);
        std::size_t kindIndex = 0;
        while (kindIndex < std::size(kKindWords) && kKindWords[kindIndex] != kindWord) {
            ++kindIndex;
        }
        // The flags must be set before the two readers below, which branch on them. The loop above
        // finds the word, because the directive pattern is built from the same list.
        setKindFlags(record, static_cast<LumethScalarKind>(kindIndex), bare);
        LumethCopyField(record.name, std::string_view(nameUTF8));
        LumethCopyField(record.glslType, declaration->group(1));
        LumethCopyField(record.label, std::u16string_view(LumethControlLabel(attributes, name)));
        LumethReadQuotedPair(attributes, u"group", record.group, sizeof record.group, record.groupSymbol,
                             sizeof record.groupSymbol);
        // Multi controls read units per component in readMulti; the others put one unit into slot
        // 0, trying the quoted, braced and bare forms in turn.
        if (!record.isMulti) {
            auto units = LumethAttributeQuoted(attributes, u"units");
            if (!units || units->empty()) {
                units = LumethFirstCapture(attributes, R"(\bunits\s*=\s*\{([^}]*)\})");
            }
            if (!units) {
                // The bare form (units=px, units=%, units=dB/oct) runs to the next blank.
                units = LumethFirstCapture(bare, R"re(\bunits\s*=\s*([^\s"{},]+))re");
            }
            if (units) {
                LumethParseUnit(record, 0, *units);
            }
        }
        // Without a binding these slot fields stay zero. The copy takes the size of the record's
        // array, so the binding's array must be at least as large.
        if (binding != bindings.end()) {
            record.slotMax = binding->second.max;
            record.slotGroupIndex = binding->second.groupIndex;
            std::memcpy(record.slotGroupName, binding->second.groupName, sizeof record.slotGroupName);
        }
        // The first entry of this control's run: at index 5 with a slot maximum of 3 it holds
        // entries 5 to 7, and the next control starts at 8.
        record.poolBase = index;
        // These non-zero defaults must go in before the readers run; set afterwards, they would
        // wipe out values read from the attributes.
        record.axis = 'z';
        record.centerX = 0.5;
        record.centerY = 0.5;
        record.pointDefault[0] = 0.5;
        record.pointDefault[1] = 0.5;

        readOnScreenControl(record, attributes, bare);
        readKindValues(record, attributes, bare);
        // Stored by name without looking the control up, so a name that matches no record is kept
        // as written. The same holds for "visibleby" below.
        if (const auto maxBy = LumethFirstCapture(attributes, R"(\bmaxby\s*=\s*([A-Za-z_]\w*))")) {
            LumethCopyField(record.maxBy, std::u16string_view(*maxBy));
        }
        record.maxValueCount = readValueList(attributes, R"(\bmaxvalues\s*=\s*\{([^}]*)\})", record.maxValues);
        if (const auto visibleBy = LumethFirstCapture(attributes, R"(\bvisibleby\s*=\s*([A-Za-z_]\w*))")) {
            LumethCopyField(record.visibleBy, std::u16string_view(*visibleBy));
        }
        record.visibleValueCount =
            readValueList(attributes, R"(\bvisiblevalues\s*=\s*\{([^}]*)\})", record.visibleValues);
        index += entries;
    }
    // One past the last entry taken, or "poolIndexStart" itself when no record was made.
    result.poolIndexEnd = index;
    return result;
}

}  // namespace vantrel
