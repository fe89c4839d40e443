#pragma once

#include "Platform/Text/RegularExpression.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

// One "#slots" group of a shader's Image section: the controls between «// #slots name=... max=N»
// and the next «// #slots-end» that the user can repeat from `min` to `max` instances. Ranges are
// UTF-16 code units of the section text. A group's index in the parsed list is its group index
// everywhere (lane keys, uniform pool, the uniform map). Plain value; any thread.
struct LumethSlotsGroup {
    char name[48] = {};  // trimmed, at most 47 bytes of UTF-8
    std::int32_t max = 0;
    std::int32_t defaultCount = 0;  // "default"; instances a new use starts with
    std::int32_t min = 0;
    // From the first character of the "#slots" line (indentation included) to the end of the
    // "#slots-end" line (its line feed excluded).
    TextRange blockRange;
    // From the end of the "#slots" line (its line feed first) to the start of the "#slots-end" line.
    TextRange bodyRange;
};

// The functions below are pure functions of the source; any thread. Their shared patterns are
// compiled once per process.

// What is wrong with a source's "#slots" structure; the first error met is reported.
enum class LumethSlotsError : int {
    none = 0,
    unclosed = 1,
    closerWithoutOpener = 2,
    nested = 3,
    invalidName = 4,
    duplicateName = 5,
    invalidMax = 6,
    invalidMinOrDefault = 7,
    missingInstancePlaceholder = 8,
    missingPuckName = 9,
    placeholderOutsideGroup = 10,
};

// The groups of `source` in source order. All or nothing: on any error the result is empty and
// the out-parameters (each optional) hold the first error's code and name (the name is absent
// where the error has none). An empty source gives no groups and no error.
std::vector<LumethSlotsGroup> LumethParseSlotsGroups(std::u16string_view source,
                                                     LumethSlotsError* errorOut = nullptr,
                                                     std::optional<std::u16string>* errorNameOut = nullptr);

// Uniform name (UTF-8) to the index of the group whose body declares it; a later group wins.
std::map<std::string, std::size_t> LumethSlotGroupIndexByUniform(std::u16string_view source);

// The checks below also come in a form that takes the groups already parsed from the same source
// (a shader model keeps them), so that one source is parsed once.
std::map<std::string, std::size_t> LumethSlotGroupIndexByUniform(std::u16string_view source,
                                                                 const std::vector<LumethSlotsGroup>& groups);

// Why a control inside a group may not repeat.
enum class LumethSlotRepeatableKind : int { none = 0, gradient = 1, audio = 2, colorArray = 3 };
// The display name of the first control inside a group that may not repeat, or nothing.
std::optional<std::u16string> LumethSlotRepeatableViolation(std::u16string_view source,
                                                            LumethSlotRepeatableKind* kindOut = nullptr);
std::optional<std::u16string> LumethSlotRepeatableViolation(std::u16string_view source,
                                                            const std::vector<LumethSlotsGroup>& groups,
                                                            LumethSlotRepeatableKind* kindOut = nullptr);

// How many controls and colours the source asks for with every group full.
enum class LumethSlotCapacity : int { withinLimits = 0, tooManyControls = 1, tooManyColors = 2 };
LumethSlotCapacity LumethSlotCapacityCheck(std::u16string_view source, int* controlCountOut = nullptr,
                                           int* colorCountOut = nullptr);
LumethSlotCapacity LumethSlotCapacityCheck(std::u16string_view source, const std::vector<LumethSlotsGroup>& groups,
                                           int* controlCountOut = nullptr, int* colorCountOut = nullptr);

}  // namespace vantrel
