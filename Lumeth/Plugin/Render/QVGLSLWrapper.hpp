#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

// Turns one shader section in the `mainImage` convention into a complete GLSL 4.50 fragment
// shader (without a version line): the channel and neighbour samplers, the helper functions, one
// std140 uniform block with the fixed head of QVGLSLUniforms followed by the directive pool, the
// controls' macros and globals, the user's code with its control declarations blanked (line breaks
// kept), and a `main` that calls `mainImage` and applies the output epilogue (grain, encoding,
// alpha). The wrapper's own code comes before anything named by the user, so any control name that
// compiles in the user's code compiles here (names starting "qv" belong to the wrapper).
//
// `section` is already shimmed. `channelBits` has bit N set when channel N is read.
// `userLineOffset`, when given, receives the number of line feeds before the user's code, so
// user line L is generated line L + offset. Never fails: mistakes surface when the text is
// compiled. Any thread; reads the shared shader model cache.
std::string QVWrapGLSL(std::string_view section, std::uint64_t channelBits, std::int64_t* userLineOffset,
                       bool isBuffer);

// The `#frames offsets="..."` list of an Image section: at most 8 non-zero, distinct integers
// from exactly one `#frames` line; any bad element, a ninth element or a second line gives none.
std::vector<int> QVNeighborOffsetsForSource(std::string_view section);

}  // namespace vantrel
