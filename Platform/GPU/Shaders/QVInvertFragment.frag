#version 450
// Inverts colour, keeps alpha; works on premultiplied colour by inverting within the alpha.
layout(location = 0) in vec2 uv;
layout(location = 0) out vec4 color;
layout(binding = 0) uniform sampler2D source;
void main() {
    vec4 c = texture(source, uv);
    color = vec4(c.a - c.rgb, c.a);
}
