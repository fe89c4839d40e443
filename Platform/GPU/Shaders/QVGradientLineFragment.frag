#version 450
#extension GL_GOOGLE_include_directive : require
#include "QVGradient.glsl"
// A gradient stroke: the colour comes from the 64-entry ramp (in the encoding of the surface drawn
// on) at the vertex's gradient coordinate.
layout(location = 0) in vec2 attributes;
layout(std140, set = 1, binding = 0) uniform Ramp { vec4 ramp[QV_RAMP_SIZE]; };
layout(std140, set = 1, binding = 1) uniform Opacity { float opacity; };
layout(location = 0) out vec4 fragColor;
void main() {
    vec4 c = QV_RAMP_COLOUR(ramp, attributes.x);
    float toEdge = (1.0 - abs(attributes.y)) / max(fwidth(attributes.y), 1e-6);
    float alpha = c.a * opacity * clamp(toEdge / 1.5, 0.0, 1.0);
    fragColor = vec4(c.rgb * alpha, alpha);
}
