/*
 * Pairs the `#slots` and `#slots-end` comment lines of a shader source into groups and checks the
 * controls between them. Parsing stops at the first error and then gives no groups, so the error
 * output is what tells a broken source from one without groups. The other functions take the
 * parsed groups, or parse the source themselves, to map uniforms to groups, find controls that
 * cannot be repeated and count controls against the limits. The group ranges are offsets into the
 * source, so groups must be passed with the same text they were parsed from.
 */
#include "Lumeth/Plugin/ShaderModel/LumethSlotsGroup.hpp"

#include "Lumeth/Plugin/ShaderModel/LumethDirectiveReaders.hpp"
#include "Lumeth/Plugin/ShaderModel/LumethTextSupport.hpp"

#include <algorithm>
#include <climits>
#include <unordered_set>

namespace vantrel {

namespace {

// The lookahead after each directive name demands that the name ends there. Without it `opener`
// would also match a "#slots-end" line, and one line would count as both opener and closer.
// Because `(?m)` ties `^` and `$` to single lines, a directive must stand in a line comment of its
// own.
struct SlotPatterns {
    RegularExpression opener{R"((?m)^[ \t]*//[ \t]*#slots(?![-\w:])([^\n]*)$)"};
    RegularExpression closer{R"((?m)^[ \t]*//[ \t]*#slots-end(?![-\w:])[^\n]*$)"};
    RegularExpression name{R"(^[A-Za-z0-9][A-Za-z0-9 ._-]*$)"};
    RegularExpression anyDirective{R"((?m)^[ \t]*//[ \t]*#([A-Za-z_][\w-]*)(?![-\w:])([^\n]*)$)"};
    RegularExpression declaration{R"(\buniform\s+(?:float|int|vec2|vec3|vec4|bool)\s+(\w+))"};
    RegularExpression arrayDeclaration{R"(\buniform\s+vec4\s+\w+\s*\[)"};
};

const SlotPatterns& patterns() {
    // Compiled once on first use; C++ makes the initialisation of a local static thread-safe, and
    // the patterns are const afterwards.
    static const SlotPatterns shared;
    return shared;
}

constexpr std::u16string_view kScalarKinds[] = {u"float", u"percent", u"progress", u"random", u"point",
                                                u"int",   u"angle",   u"bool",     u"choice", u"multi"};

bool isScalarKind(std::u16string_view kind) {
    for (std::u16string_view scalar : kScalarKinds) {
        if (kind == scalar) {
            return true;
        }
    }
    return false;
}

bool hasPlaceholder(std::u16string_view text) {
    return text.find(u"{n}") != std::u16string_view::npos || text.find(u"{N}") != std::u16string_view::npos;
}

bool bodyContains(const LumethSlotsGroup& group, std::size_t location) {
    // The first test keeps the unsigned subtraction from wrapping. The end is exclusive: a body at
    // 20 with length 10 holds 20 to 29, so the closer line, which starts at 30, is outside.
    return location >= group.bodyRange.location && location - group.bodyRange.location < group.bodyRange.length;
}

// The groups lie in source order and never overlap, so the one whose body may hold `location` is
// the last that starts at or before it.
const LumethSlotsGroup* groupContaining(const std::vector<LumethSlotsGroup>& groups, std::size_t location) {
    // With bodies starting at 20 and 100, location 50 makes the search stop at the second group,
    // and the step back gives the first. The body check is still needed, since 50 may lie in the
    // gap after the first body ends.
    const auto after = std::upper_bound(
        groups.begin(), groups.end(), location,
        [](std::size_t at, const LumethSlotsGroup& group) { return at < group.bodyRange.location; });
    if (after == groups.begin()) {
        return nullptr;
    }
    const LumethSlotsGroup& group = *std::prev(after);
    return bodyContains(group, location) ? &group : nullptr;
}

// The stretch from the end of directive i to the start of the next one (or the end of the source).
std::pair<std::size_t, std::size_t> stretchAfter(const std::vector<RegularExpressionMatch>& directives, std::size_t i,
                                                 std::size_t sourceLength) {
    // The list holds directives of every kind, the group markers included, so a stretch never
    // reaches past a `#slots-end` line into code outside the group.
    const std::size_t start = directives[i].range().end();
    const std::size_t end = i + 1 < directives.size() ? directives[i + 1].range().location : sourceLength;
    return {start, end};
}

std::u16string displayName(std::u16string_view source, const std::vector<RegularExpressionMatch>& directives,
                           std::size_t i) {
    const auto [start, end] = stretchAfter(directives, i, source.size());
    return LumethControlDisplayName(source, directives[i].group(1), directives[i].group(2), start, end);
}

// What `name` holds depends on the code: a group name for errors in the group markers, "#" plus
// the kind for a placeholder outside a group, and the control's display name for a control inside
// one.
struct ParseError {
    LumethSlotsError code = LumethSlotsError::none;
    std::optional<std::u16string> name;
};

std::optional<std::u16string> quotedName(std::u16string_view attributes) {
    return LumethAttributeQuoted(attributes, u"name");
}

}  // namespace

// Works in two passes: the first walks openers and closers in source order and builds the groups,
// the second checks each directive against the finished groups. Marker errors are therefore
// reported before any control error, even one that stands earlier in the source. Both output
// pointers may be null.
std::vector<LumethSlotsGroup> LumethParseSlotsGroups(std::u16string_view source, LumethSlotsError* errorOut,
                                                     std::optional<std::u16string>* errorNameOut) {
    if (errorOut != nullptr) {
        *errorOut = LumethSlotsError::none;
    }
    if (errorNameOut != nullptr) {
        errorNameOut->reset();
    }
    if (source.empty()) {
        return {};
    }
    const SlotPatterns& p = patterns();
    const auto openers = p.opener.matches(source);
    const auto closers = p.closer.matches(source);
    // A source without markers still goes on when it holds a placeholder, because a placeholder in
    // a directive outside every group is an error of its own.
    if (openers.empty() && closers.empty() && !hasPlaceholder(source)) {
        return {};
    }

    auto failed = [&](ParseError error) {
        if (errorOut != nullptr) {
            *errorOut = error.code;
        }
        if (errorNameOut != nullptr) {
            *errorNameOut = std::move(error.name);
        }
        return std::vector<LumethSlotsGroup>{};
    };

    std::vector<LumethSlotsGroup> groups;
    std::unordered_set<std::u16string> acceptedNames;  // lower-cased
    // Index of the opener still waiting for its closer; one index is enough because groups cannot
    // nest.
    std::optional<std::size_t> open;
    std::size_t nextOpener = 0;
    std::size_t nextCloser = 0;
    while (nextOpener < openers.size() || nextCloser < closers.size()) {
        // Merges the two sorted lists by location. No line can match both patterns, so two
        // locations are never equal.
        const bool takeOpener = nextCloser >= closers.size() ||
                                (nextOpener < openers.size() &&
                                 openers[nextOpener].range().location < closers[nextCloser].range().location);
        if (takeOpener) {
            if (open) {
                // The name here is that of the inner opener, exactly as written, since it has not
                // been trimmed or checked yet.
                return failed({LumethSlotsError::nested, quotedName(openers[nextOpener].group(1))});
            }
            open = nextOpener++;
            continue;
        }
        const RegularExpressionMatch& closer = closers[nextCloser++];
        if (!open) {
            return failed({LumethSlotsError::closerWithoutOpener, std::nullopt});
        }
        const RegularExpressionMatch& opener = openers[*open];
        open.reset();

        LumethSlotsGroup group;
        // The block includes both marker lines, the body neither. An opener at 10 to 40 and a
        // closer at 100 to 115 give a block of {10, 105} and a body of {40, 60}. The body begins
        // with the line feed that ends the opener line.
        group.blockRange = TextRange{opener.range().location, closer.range().end() - opener.range().location};
        group.bodyRange = TextRange{opener.range().end(), closer.range().location - opener.range().end()};

        const std::u16string_view attributes = opener.group(1);
        const auto rawName = quotedName(attributes);
        const std::optional<std::u16string> name =
            rawName ? std::optional<std::u16string>(LumethTrimBlanks(*rawName)) : std::nullopt;
        // The pattern admits ASCII characters only, so the limit of 40 units is also a limit of 40
        // bytes once the name is stored as UTF-8.
        if (!name || name->empty() || name->size() >= 41 || !p.name.firstMatch(*name)) {
            return failed({LumethSlotsError::invalidName, name});
        }
        LumethCopyField(group.name, std::u16string_view(*name));

        // `max` is mandatory: the fallback INT_MIN makes a missing one fail the range check below.
        group.max = LumethRegexIntValue(attributes, R"(\bmax\s*=\s*([-+]?\d+))", INT_MIN);
        if (group.max < 1 || group.max > 16) {
            return failed({LumethSlotsError::invalidMax, name});
        }
        group.min = LumethRegexIntValue(attributes, R"(\bmin\s*=\s*([-+]?\d+))", 0);
        group.defaultCount = LumethRegexIntValue(attributes, R"(\bdefault\s*=\s*([-+]?\d+))", 1);
        // The fallbacks go through the same check as written values. With max=4 and min=2 but no
        // default, the default of 1 is below min and the group is refused, so a min above 1 needs
        // a written default.
        if (group.min < 0 || group.min > group.max || group.defaultCount > group.max ||
            group.defaultCount < group.min) {
            return failed({LumethSlotsError::invalidMinOrDefault, name});
        }
        // The stored name is the whole trimmed name: names of 41 characters or more were refused.
        if (!acceptedNames.insert(lowercasedText(*name)).second) {
            // Names are compared lower-cased, so "Glow" and "glow" clash; the error carries the
            // spelling of the second one.
            return failed({LumethSlotsError::duplicateName, name});
        }
        // Groups are added as their closers come, which without nesting is source order. The
        // binary search in groupContaining depends on that order.
        groups.push_back(group);
    }
    if (open) {
        return failed({LumethSlotsError::unclosed, quotedName(openers[*open].group(1))});
    }

    const auto directives = p.anyDirective.matches(source);
    for (std::size_t i = 0; i < directives.size(); ++i) {
        const std::u16string_view kind = directives[i].group(1);
        // An opener line lies before its own body, so without this skip a placeholder in its
        // attributes would be reported as outside a group.
        if (kind == u"slots" || kind == u"slots-end") {
            continue;
        }
        const std::u16string_view attributes = directives[i].group(2);
        if (groupContaining(groups, directives[i].range().location) == nullptr) {
            // Outside the groups directives of every kind are checked, unknown ones too, but only
            // in their attributes; a placeholder elsewhere in the source is ignored.
            if (hasPlaceholder(attributes)) {
                std::u16string name(u"#");
                name.append(kind);
                return failed({LumethSlotsError::placeholderOutsideGroup, std::move(name)});
            }
            continue;
        }
        if (!isScalarKind(kind) && kind != u"color" && kind != u"gradient" && kind != u"audio") {
            continue;
        }
        const auto label = LumethAttributeQuoted(attributes, u"label");
        // Inside a group each control needs a label with a placeholder, so that its repeated
        // instances can be told apart.
        const bool labelPasses = label && !label->empty() && hasPlaceholder(*label);
        const bool puckPresent = LumethAttributeKeyPresent(attributes, u"puck");
        char firstPuck[kLumethPuckNameSize] = {};
        char secondPuck[kLumethPuckNameSize] = {};
        // Starts as true so that a control without a `puck` key is judged by its label alone. With
        // the key, the first puck name needs a placeholder too; the second is not checked.
        bool puckPasses = true;
        if (puckPresent) {
            LumethParsePuckNames(attributes, firstPuck, secondPuck);
            const std::string_view first = LumethFieldText(firstPuck);
            puckPasses = !first.empty() && (first.find("{n}") != std::string_view::npos ||
                                            first.find("{N}") != std::string_view::npos);
        }
        if (!labelPasses || !puckPasses) {
            const bool firstPuckEmpty = LumethFieldText(firstPuck).empty();
            // The puck code is chosen only when the label is fine and the first puck name is
            // empty. A failing label, or a puck name that lacks the placeholder, gives the
            // placeholder code.
            const LumethSlotsError code = labelPasses && puckPresent && firstPuckEmpty
                                              ? LumethSlotsError::missingPuckName
                                              : LumethSlotsError::missingInstancePlaceholder;
            return failed({code, displayName(source, directives, i)});
        }
    }
    return groups;
}

// On a parse error the group list is empty, and so is the map.
std::map<std::string, std::size_t> LumethSlotGroupIndexByUniform(std::u16string_view source) {
    return LumethSlotGroupIndexByUniform(source, LumethParseSlotsGroups(source));
}

std::map<std::string, std::size_t> LumethSlotGroupIndexByUniform(std::u16string_view source,
                                                                 const std::vector<LumethSlotsGroup>& groups) {
    std::map<std::string, std::size_t> result;
    for (std::size_t g = 0; g < groups.size(); ++g) {
        for (const auto& match : patterns().declaration.matches(source, groups[g].bodyRange)) {
            // A uniform name declared in two bodies ends up with the index of the later group.
            result[utf8FromUTF16(match.group(1))] = g;
        }
    }
    return result;
}

std::optional<std::u16string> LumethSlotRepeatableViolation(std::u16string_view source,
                                                            LumethSlotRepeatableKind* kindOut) {
    return LumethSlotRepeatableViolation(source, LumethParseSlotsGroups(source), kindOut);
}

// Gives the display name of the first control in source order that sits in a group but cannot be
// repeated: a gradient, an audio control or a colour array. Nothing means that no such control was
// found.
std::optional<std::u16string> LumethSlotRepeatableViolation(std::u16string_view source,
                                                            const std::vector<LumethSlotsGroup>& groups,
                                                            LumethSlotRepeatableKind* kindOut) {
    if (kindOut != nullptr) {
        *kindOut = LumethSlotRepeatableKind::none;
    }
    if (source.empty() || groups.empty()) {
        return std::nullopt;
    }
    const auto directives = patterns().anyDirective.matches(source);
    for (std::size_t i = 0; i < directives.size(); ++i) {
        if (groupContaining(groups, directives[i].range().location) == nullptr) {
            continue;
        }
        const std::u16string_view kind = directives[i].group(1);
        const std::u16string_view attributes = directives[i].group(2);
        LumethSlotRepeatableKind found = LumethSlotRepeatableKind::none;
        if (kind == u"gradient") {
            found = LumethSlotRepeatableKind::gradient;
        } else if (kind == u"audio") {
            found = LumethSlotRepeatableKind::audio;
        } else if (kind == u"color") {
            const auto [start, end] = stretchAfter(directives, i, source.size());
            const auto optionsBy = LumethAttributeQuoted(attributes, u"optionsby");
            // One of three signs makes a colour an array: a `uniform vec4 name[` before the next
            // directive, a non-empty `optionsby`, or a `count` with digits. The fallback -1 marks
            // a missing count, so even count=0 is a sign.
            if (patterns().arrayDeclaration.firstMatch(source, TextRange{start, end - start}) ||
                (optionsBy && !optionsBy->empty()) ||
                LumethRegexIntValue(attributes, R"(\bcount\s*=\s*(\d+))", -1) >= 0) {
                found = LumethSlotRepeatableKind::colorArray;
            }
        }
        if (found != LumethSlotRepeatableKind::none) {
            if (kindOut != nullptr) {
                *kindOut = found;
            }
            return displayName(source, directives, i);
        }
    }
    return std::nullopt;
}

LumethSlotCapacity LumethSlotCapacityCheck(std::u16string_view source, int* controlCountOut, int* colorCountOut) {
    return LumethSlotCapacityCheck(source, LumethParseSlotsGroups(source), controlCountOut, colorCountOut);
}

// Counts each control in a group `max` times, the most instances it can have, whatever the group's
// default. With 60 scalars outside and 2 in a group of max 4 the count is 60 + 8 = 68, over the
// limit of 64. Gradients and audio controls are not counted.
LumethSlotCapacity LumethSlotCapacityCheck(std::u16string_view source, const std::vector<LumethSlotsGroup>& groups,
                                           int* controlCountOut, int* colorCountOut) {
    int controls = 0;
    int colors = 0;
    auto answer = [&](LumethSlotCapacity capacity) {
        if (controlCountOut != nullptr) {
            *controlCountOut = controls;
        }
        if (colorCountOut != nullptr) {
            *colorCountOut = colors;
        }
        return capacity;
    };
    // Without groups nothing is counted: both outputs become 0 even when the source has plain
    // controls.
    if (source.empty() || groups.empty()) {
        return answer(LumethSlotCapacity::withinLimits);
    }
    for (const auto& directive : patterns().anyDirective.matches(source)) {
        const LumethSlotsGroup* group = groupContaining(groups, directive.range().location);
        const int multiplier = group != nullptr ? group->max : 1;
        const std::u16string_view kind = directive.group(1);
        if (isScalarKind(kind)) {
            controls += multiplier;
        } else if (kind == u"color") {
            colors += multiplier;
        }
    }
    // The limits equal kLumethMaxScalarProps and kLumethMaxColorProps, and exactly 64 or 8 still
    // fits. When both are exceeded the controls are reported, but both outputs hold full counts.
    if (controls > 64) {
        return answer(LumethSlotCapacity::tooManyControls);
    }
    return answer(colors > 8 ? LumethSlotCapacity::tooManyColors : LumethSlotCapacity::withinLimits);
}

}  // namespace vantrel
