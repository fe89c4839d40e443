#pragma once

#include <string_view>

namespace vantrel {

// The shader texts the plug-in ships: ordinary sections in the `mainImage` convention with
// `// #` directives, compiled like user code. The default source ("Plasma") also stands in for
// any section without code; the error source is drawn in place of a section that fails to
// compile. "Frame" and "Magic Move" are multipass: each buffer section repeats, word for word
// and without groups, the Image section's control lines up to the last one it reads, so all
// passes share one uniform pool. Constant texts with static storage; any thread.

std::string_view LumethCustomDefaultShaderSource();
std::string_view LumethCustomErrorShaderSource();
std::string_view LumethColorTransformShaderSource();
std::string_view LumethMagicMoveShaderSource();
std::string_view LumethMagicMoveBufferBSource();
std::string_view LumethFrameShaderSource();
std::string_view LumethFrameCommonSource();
std::string_view LumethFrameBufferBSource();
std::string_view LumethFrameBufferCSource();
std::string_view LumethFrameBufferDSource();

}  // namespace vantrel
