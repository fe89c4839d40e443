#version 450
#extension GL_GOOGLE_include_directive : require
#include "QVGradient.glsl"
// A picture tinted by a gradient laid across its own rectangle: (u, v) with v counted from the
// bottom row; the gradient runs in picture coordinates with y down, as in the drawing.
layout(location = 0) in vec2 attributes;
layout(std140, set = 1, binding = 0) uniform Ramp { vec4 ramp[QV_RAMP_SIZE]; };
layout(std140, set = 1, binding = 1) uniform GradientTint {
    float sinAngle;
    float cosAngle;
    float halfExtent;
    int type;
    float amount;
    float opacity;
};
layout(set = 2, binding = 0) uniform sampler2D picture;
layout(location = 0) out vec4 fragColor;
void main() {
    vec4 c = texture(picture, attributes);
    vec2 d = vec2(attributes.x, 1.0 - attributes.y) - 0.5;
    float t = qvGradientCoordinate(d, vec2(sinAngle, cosAngle), halfExtent, 1.0, type);
    vec4 tint = QV_RAMP_COLOUR(ramp, t);
    fragColor = vec4(mix(c.rgb, tint.rgb * c.a, clamp(amount, 0.0, 1.0)), c.a) * opacity;
}
