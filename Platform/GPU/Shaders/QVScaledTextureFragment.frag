#version 450
// The texture times a weight; with additive blending it sums weighted samples.
layout(location = 0) in vec2 uv;
layout(location = 0) out vec4 color;
layout(binding = 0) uniform sampler2D source;
layout(std140, binding = 1) uniform Weight { float weight; };
void main() { color = texture(source, uv) * weight; }
