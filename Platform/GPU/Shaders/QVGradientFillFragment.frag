#version 450
#extension GL_GOOGLE_include_directive : require
#include "QVGradient.glsl"
// A gradient fill; the vertices carry their object-space position in their last two floats.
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
layout(location = 0) out vec4 fragColor;
void main() {
    float t = qvGradientCoordinate(position - centre, direction, halfLength, span, type);
    vec4 c = QV_RAMP_COLOUR(ramp, t);
    float alpha = c.a * opacity;
    fragColor = vec4(c.rgb * alpha, alpha);
}
