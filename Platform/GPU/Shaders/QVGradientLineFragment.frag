#version 450
// A gradient stroke: the colour comes from the 64-entry ramp at the vertex's gradient coordinate.
layout(location = 0) in vec2 attributes;
layout(std140, set = 1, binding = 0) uniform Ramp { vec4 ramp[64]; };
layout(std140, set = 1, binding = 1) uniform Opacity { float opacity; };
layout(location = 0) out vec4 fragColor;
void main() {
    vec4 c = ramp[int(clamp(attributes.x, 0.0, 1.0) * 63.0 + 0.5)];
    float toEdge = (1.0 - abs(attributes.y)) / max(fwidth(attributes.y), 1e-6);
    float alpha = c.a * opacity * clamp(toEdge / 1.5, 0.0, 1.0);
    fragColor = vec4(pow(c.rgb, vec3(2.2)) * alpha, alpha);
}
