#pragma once

#include "Lumeth/Plugin/ShaderLanguage/LumethDirectiveVocabulary.hpp"
#include "VantrelKit/QVLane.hpp"

#include <cstdint>
#include <string_view>

namespace vantrel {

// The completion source of the shader code editor: works out what the caret stands in (a member
// after a dot, GLSL code, a directive kind, an attribute key or value, a group name or symbol, an
// `@osc` field, value or expression) and returns the items that fit what has been typed.
//
// `caret` counts UTF-16 code units and is clamped to the text. `replaceRange` (optional) is set to
// {kQVNotFound, 0} first and to the span the chosen item's insert replaces when the list is not
// empty. Pure apart from `replaceRange`; any thread (the model cache guards itself).
LumethCompletionItems LumethDirectiveCompletions(std::string_view source, std::int64_t caret,
                                                 QVTextRange* replaceRange);

// The items whose name begins with `typed` (case ignored), in order; all of them for an empty
// text, and none when the only one left is exactly what was typed.
LumethCompletionItems LumethFilterItems(const LumethCompletionItems& items, std::u16string_view typed);

// One item per uniform the source declares (first occurrence of each name).
LumethCompletionItems LumethUniformItems(std::u16string_view source);
// One item per group name the source already uses in `group=`.
LumethCompletionItems LumethUsedGroupItems(std::u16string_view source);

}  // namespace vantrel
