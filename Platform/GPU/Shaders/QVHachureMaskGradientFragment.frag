#version 450
#extension GL_GOOGLE_include_directive : require
#include "QVGradient.glsl"
// Hatch lines over a picture, gradient coloured and masked by the picture's alpha.
layout(location = 0) in vec2 position;
layout(std140, set = 1, binding = 0) uniform Ramp { vec4 ramp[QV_RAMP_SIZE]; };
layout(std140, set = 1, binding = 1) uniform Gradient {
    vec2 centre;
    vec2 direction;
    float halfLength;
    float span;
    int type;
    float opacity;
};
layout(std140, set = 1, binding = 2) uniform Mask {
    vec2 imageSize;
    vec2 rectMin;
    vec2 rectMax;
};
layout(set = 2, binding = 0) uniform sampler2D picture;
layout(location = 0) out vec4 fragColor;
void main() {
    float t = qvGradientCoordinate(position - centre, direction, halfLength, span, type);
    vec4 c = QV_RAMP_COLOUR(ramp, t);
    float alpha = c.a * opacity * qvPictureAlphaAt(picture, position, imageSize, rectMin, rectMax);
    fragColor = vec4(c.rgb * alpha, alpha);
}
