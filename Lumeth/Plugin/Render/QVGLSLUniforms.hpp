#pragma once

#include <cstddef>

namespace vantrel {

// The fixed head of every generated uniform block, as the CPU fills it: ten four-float values,
// each the twin of the block member of the same name. The directive pool follows it in the same
// block. What the shader reads from each component:
//   qvResTime     xyz = iResolution (pixels), w = iTime (seconds); y is also the flip height.
//   iMouse, iDate passed through unchanged.
//   qvExtra       x = iTimeDelta, y = iFrame, z != 0 flips fragCoord.y, w != 0 means the
//                 destination takes display-encoded (sRGB) values instead of linear light.
//   qvGrain       x = grain amount (below 0 counts as 0), y = grain cell in pixels (min 0.25).
//   qvChanRes     iChannelResolution.
//   qvTransition  x = iProgress, y = iMotionBlur, z = iMotionBlurSamples, w = iTransitionMode.
struct QVGLSLUniforms {
    float qvResTime[4];
    float iMouse[4];
    float iDate[4];
    float qvExtra[4];
    float qvGrain[4];
    float qvChanRes[4][4];
    float qvTransition[4];
};
static_assert(sizeof(QVGLSLUniforms) == 160, "the head is ten 16-byte vectors");
static_assert(offsetof(QVGLSLUniforms, qvTransition) == 144, "std140 places qvTransition after four qvChanRes");

}  // namespace vantrel
