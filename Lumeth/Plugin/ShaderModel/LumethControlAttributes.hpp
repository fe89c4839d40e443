#pragma once

#include "Lumeth/Plugin/ShaderModel/LumethShaderRecords.hpp"

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vantrel {

// Readers of control attributes that fill the shader model's records. Pure; any thread.

// A label made from a uniform name: a leading "u_"/"i_" or a "u"/"i" before a capital is dropped,
// "_" becomes a blank, a blank goes before each capital that follows a non-capital, and the first
// letter is capitalised ("uEdgeSoftness" gives "Edge Softness"); an empty result gives "Color".
std::u16string LumethHumanizeUniformName(std::u16string_view name);
// The control's label: a non-empty «label="..."», else the humanized uniform name.
std::u16string LumethControlLabel(std::u16string_view attributes, std::u16string_view uniformName);

// Reads «key="A"» or «key={"A", "B"}» into two fixed fields (each first trimmed; empty texts are
// not stored). Does nothing for an empty text or key.
void LumethReadQuotedPair(std::u16string_view attributes, std::u16string_view key, char* first,
                          std::size_t firstSize, char* second, std::size_t secondSize);

// "#RGB", "#RRGGBB" or "#RRGGBBAA" (the "#" optional, blanks trimmed) as rgba in 0 to 1, the
// encoded values as written; nothing for any other text.
std::optional<std::array<float, 4>> LumethParseHexColor(std::u16string_view text);
// The colours of «default="#a,#b,..."» parsed in order into `out` until `capacity` or an item
// that does not read; returns how many were stored.
int LumethParseDefaultColors(std::u16string_view attributes, float (*out)[4], int capacity);

// Stores a unit text for field `index` of a scalar record: "%"/"percent" mark a percent unit,
// "px" a pixel unit; a text of 16 bytes or more is not stored.
void LumethParseUnit(LumethScalarProp& record, int index, std::u16string_view text);

// The first four items of «key={a, b, ...}»: values[i] and flags[i] = 1 for each item that reads
// wholly as a number; both arrays are cleared first.
void LumethParseNumberQuad(std::u16string_view attributes, std::u16string_view key, double values[4],
                           std::int32_t flags[4]);

}  // namespace vantrel
