#version 450
// The texture's display-encoded (sRGB) colour as linear light, times a weight: with additive
// blending it sums weighted samples in linear light. Alpha is not encoded and is only weighted.
layout(location = 0) in vec2 uv;
layout(location = 0) out vec4 color;
layout(binding = 0) uniform sampler2D source;
layout(std140, binding = 1) uniform Weight { float weight; };
vec3 sRGBToLinear(vec3 c) {
    c = clamp(c, 0.0, 1.0);
    return mix(pow((c + 0.055) / 1.055, vec3(2.4)), c / 12.92, lessThanEqual(c, vec3(0.04045)));
}
void main() {
    vec4 c = texture(source, uv);
    color = vec4(sRGBToLinear(c.rgb), c.a) * weight;
}
