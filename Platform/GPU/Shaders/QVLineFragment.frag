#version 450
// A solid stroke: the edge coordinate is +-1 on the stroke's outer edges (a 0.75-pixel fringe
// outside the true edge), so coverage ramps over 1.5 pixels across the true edge.
layout(location = 0) in vec2 attributes;
layout(std140, set = 1, binding = 0) uniform Colour { vec4 colour; };  // rgb in the surface's encoding, opacity
layout(location = 0) out vec4 fragColor;
void main() {
    float edge = abs(attributes.y);
    float toEdge = (1.0 - edge) / max(fwidth(attributes.y), 1e-6);
    float coverage = clamp(toEdge / 1.5, 0.0, 1.0);
    float alpha = colour.a * coverage;
    fragColor = vec4(colour.rgb * alpha, alpha);
}
