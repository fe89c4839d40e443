#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

// Values an Image pass's output stage can be compiled with instead of reading them from the
// uniform block at every draw, so that the compiler drops the work they make useless: the grain's
// noise at amount 0, the other branch of the destination's encoding, the clip read of an opaque
// shader drawn over an 8-bit clip, and the test for a flipped fragCoord.y. A variant chosen for a
// draw's values writes exactly the bits the general shader writes for that draw.
struct QVGLSLOutputVariant {
    bool displayEncoded = true;       // the draw's qvExtra.w is not 0
    bool grain = true;                // the draw's grain amount may be above 0
    bool clipAlphaAtMostOne = false;  // channel 0 never holds an alpha above 1 (an 8-bit texture)
    bool flipsY = false;              // the draw's qvExtra.z is not 0
    bool operator==(const QVGLSLOutputVariant&) const = default;
};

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
// compiled. Any thread; reads the shared shader model cache. `variant`, for an Image pass, fixes
// the output stage's values as it says; without one they are read at every draw. Variants leave
// every line of the text in place, so the user's code starts at the same line in all of them.
std::string QVWrapGLSL(std::string_view section, std::uint64_t channelBits, std::int64_t* userLineOffset,
                       bool isBuffer, const QVGLSLOutputVariant* variant = nullptr);

// The `#frames offsets="..."` list of an Image section: at most 8 non-zero, distinct integers
// from exactly one `#frames` line; any bad element, a ninth element or a second line gives none.
std::vector<int> QVNeighborOffsetsForSource(std::string_view section);

}  // namespace vantrel
