#version 450
#extension GL_GOOGLE_include_directive : require
#include "QVGradient.glsl"
// A dashed stroke: dashes of `dashLength` every `dashPeriod` pixels of arc distance, shifted by
// the phase, with antialiased dash ends; solid or gradient coloured.
layout(location = 0) in vec2 attributes;
layout(location = 1) in float arcDistance;
layout(std140, set = 1, binding = 0) uniform Dash {
    vec4 colour;  // rgb in the encoding of the surface drawn on, opacity
    float dashPeriod;
    float dashLength;
    float dashPhase;
    float opacity;
    uint gradient;
    float visibleLength;
    float endTrail;
    float startTrail;
};
layout(std140, set = 1, binding = 1) uniform Ramp { vec4 ramp[QV_RAMP_SIZE]; };
layout(location = 0) out vec4 fragColor;
void main() {
    float position = mod(arcDistance + dashPhase, dashPeriod);
    float alongWidth = max(fwidth(arcDistance), 1e-6);
    float inDash = clamp(min(position, dashLength - position) / alongWidth + 0.5, 0.0, 1.0);
    float toEdge = (1.0 - abs(attributes.y)) / max(fwidth(attributes.y), 1e-6);
    float coverage = clamp(toEdge / 1.5, 0.0, 1.0) * inDash;
    vec3 rgb = colour.rgb;
    float a = colour.a;
    if (gradient != 0u) {
        vec4 c = QV_RAMP_COLOUR(ramp, attributes.x);
        rgb = c.rgb;
        a = c.a * opacity;
    }
    float alpha = a * coverage;
    fragColor = vec4(rgb * alpha, alpha);
}
