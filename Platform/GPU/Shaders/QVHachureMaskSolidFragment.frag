#version 450
#extension GL_GOOGLE_include_directive : require
#include "QVGradient.glsl"
// Hatch lines over a picture, in a premultiplied colour masked by the picture's alpha.
layout(location = 0) in vec2 position;
layout(std140, set = 1, binding = 0) uniform Fill { vec4 premultipliedColour; };
layout(std140, set = 1, binding = 1) uniform Mask {
    vec2 imageSize;
    vec2 rectMin;
    vec2 rectMax;
};
layout(set = 2, binding = 0) uniform sampler2D picture;
layout(location = 0) out vec4 fragColor;
void main() { fragColor = premultipliedColour * qvPictureAlphaAt(picture, position, imageSize, rectMin, rectMax); }
