#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vantrel {

// Classification and rewriting of one shader section's text before it is wrapped and compiled.
//
// The classifiers read the `// #template`, `// #alpha` and `// #motionblur` directive lines; the
// shims let sections written for other conventions (plain GLSL with `void main()` and
// `gl_FragColor`, or `vec4 transition(vec2 uv)` transitions) run in the `mainImage` convention;
// the renamer keeps user identifiers clear of words the Metal translation reserves.
//
// All functions are pure (UTF-8 in, UTF-8 or a value out), never fail and may run on any thread.
// An empty text gives false, 0 or -1 and comes back unchanged from the rewriters.

// The `#template` kind: -1 none, unknown or more than one line; 0 generator; 1 filter;
// 2 layout; 3 transition; 4 color-transform.
enum class QVTemplateKind : int {
    none = -1,
    generator = 0,
    filter = 1,
    layout = 2,
    transition = 3,
    colorTransform = 4,
};
QVTemplateKind QVTemplateKindForSource(std::string_view source);

// Motion-blur modes: 0 accumulate (the plug-in averages renders across the shutter), 1 native
// (the shader blurs itself), 2 off.
enum class LumethMotionBlurMode : int { accumulate = 0, native = 1, off = 2 };

std::string QVShimRawGLSL(std::string_view source);
std::string QVShimGLTransition(std::string_view source);
bool QVLooksLikeGLTransition(std::string_view source);
bool QVWantsAlphaOutput(std::string_view source);
bool QVLooksLikeTransitionShader(std::string_view source);
bool QVLooksLikeColorTransformShader(std::string_view source);
LumethMotionBlurMode LumethMotionBlurModeForSource(std::string_view source);
bool LumethMotionBlurDefaultsOnForSource(std::string_view source);

// Prefixes "qv_" to every whole-word use of a word the Metal translation reserves (`new`,
// `this`, `and`, ...), including uses inside macros and block members.
std::string QVRenameReservedIdentifiers(std::string_view code);

// `channelBits` with bit 0 added for the Image pass (`isBuffer` false), which always reads the clip.
std::uint64_t QVDeclaredChannelMask(std::uint64_t channelBits, bool isBuffer);

// The hint the first-error text gets when a shimmed raw-GLSL section names an unknown uniform.
inline constexpr std::string_view kQVRawGLUndeclaredHint =
    " - looks like a uniform from another shader host; rename it to iChannel0 / iResolution / iTime";

}  // namespace vantrel
